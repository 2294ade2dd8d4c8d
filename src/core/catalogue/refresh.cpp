// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/refresh.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue/map_folders.h"
#include "core/catalogue/scan.h"
#include "core/text.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

constexpr int kGameMapLimit = 100;

// How many of the first n rows are already in order, by `keyOf(row)`.
template <typename KeyOf>
std::size_t InOrderPrefix(std::size_t n, const KeyOf& keyOf) {
  std::size_t inOrder = std::min<std::size_t>(n, 1);
  while (inOrder < n && keyOf(inOrder - 1) <= keyOf(inOrder)) {
    ++inOrder;
  }
  return inOrder;
}

// The order the rows take: new row i is old row order[i]. Ascending by the sort keys of rows 0
// to n-1 (`keyOf(row)`), the first `inOrder` of which are in order already, and rows with equal
// keys in the reverse of their old order, which is where the program's long-standing selection
// sort puts them; users see that order, so it stays. `keepMark` tells the one row that sort
// leaves where it stands, which keeps its selection. A key is the upper-cased text the settings
// sort by, or that text behind the date a map came (DatedKey).
template <typename KeyOf>
std::vector<std::size_t> SortOrder(std::size_t n, const KeyOf& keyOf, std::size_t inOrder,
                                   std::size_t rows, std::optional<std::size_t>& keepMark) {
  std::vector<std::size_t> order(rows);
  std::iota(order.begin(), order.end(), 0);
  const auto before = [&keyOf](std::size_t a, std::size_t b) {
    const auto compared = keyOf(a) <=> keyOf(b);
    return compared != 0 ? compared < 0 : a > b;
  };
  // A move or an install appends its rows to a list in order: the rows before them only need
  // each run of equal keys turned round, and the new ones sorting and merging in. The order is
  // the same as a sort of all n would give, as `before` orders every two rows, but a move into
  // a folder of 50,000 maps costs a pass over them instead of a sort.
  for (std::size_t run = 0; run < inOrder;) {
    std::size_t end = run + 1;
    while (end < inOrder && keyOf(end) == keyOf(run)) {
      ++end;
    }
    std::reverse(order.begin() + static_cast<long>(run), order.begin() + static_cast<long>(end));
    run = end;
  }
  std::sort(order.begin() + static_cast<long>(inOrder), order.begin() + static_cast<long>(n),
            before);
  std::inplace_merge(order.begin(), order.begin() + static_cast<long>(inOrder),
                     order.begin() + static_cast<long>(n), before);
  keepMark.reset();
  bool noneAfterFirst = n > 0;
  for (std::size_t row = 1; noneAfterFirst && row < n; ++row) {
    noneAfterFirst = !(keyOf(0) < keyOf(row));
  }
  if (noneAfterFirst) {
    keepMark = 0;
  }
  return order;
}

// A row's text as the lists sort it, read where it is: compares as its upper-cased copy would,
// byte by byte as unsigned bytes. Slower to compare than such a copy, but nothing is copied:
// what a pass over a list in order wants.
struct SortText {
  std::string_view text;

  std::strong_ordering operator<=>(const SortText& other) const {
    const std::size_t common = std::min(text.size(), other.text.size());
    for (std::size_t i = 0; i < common; ++i) {
      if (text[i] != other.text[i]) {
        const auto a = static_cast<unsigned char>(AsciiUpper(text[i]));
        const auto b = static_cast<unsigned char>(AsciiUpper(other.text[i]));
        if (a != b) {
          return a <=> b;
        }
      }
    }
    return text.size() <=> other.text.size();
  }
  bool operator==(const SortText& other) const { return (*this <=> other) == 0; }
};

// The upper-cased texts of rows 0 to n-1 that the settings sort by.
std::vector<std::string> TextKeys(const SideCatalogue& catalogue, bool byFile, std::size_t n) {
  const std::vector<std::string>& source = byFile ? catalogue.keys : catalogue.names;
  std::vector<std::string> sortKeys(source.begin(), source.begin() + static_cast<long>(n));
  for (std::string& key : sortKeys) {
    UpperCaseInPlace(key);
  }
  return sortKeys;
}

// A row's place when the lists go by the date each map came: known dates before unknown
// ones, the later date first, then the settings' text.
struct DatedKey {
  bool known = false;
  std::int64_t added = 0;
  std::string text;

  std::strong_ordering operator<=>(const DatedKey& other) const {
    if (known != other.known) {
      return known ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (added != other.added) {
      return other.added <=> added;
    }
    return text <=> other.text;
  }
  bool operator==(const DatedKey& other) const = default;
};

std::vector<DatedKey> DatedKeys(const MapFolders& folders, const SideCatalogue& catalogue,
                                std::size_t n) {
  std::vector<std::string> texts = TextKeys(catalogue, folders.settings.sortByFile, n);
  std::vector<DatedKey> sortKeys(n);
  for (std::size_t row = 0; row < n; ++row) {
    const MapKey& key = catalogue.keys[row];
    sortKeys[row].added = HasStockMarker(key) ? 0 : folders.addedOf(key);
    sortKeys[row].known = sortKeys[row].added != 0;
    sortKeys[row].text = std::move(texts[row]);
  }
  return sortKeys;
}

// Puts the rows in the order given (new row i is old row order[i]) where they are, one cycle of
// the order at a time: no second list of 50,000 strings is made, whose every page would be new.
template <typename T>
void ApplyOrder(std::vector<T>& rows, const std::vector<std::size_t>& order) {
  std::vector<bool> placed(rows.size(), false);
  for (std::size_t start = 0; start < rows.size(); ++start) {
    if (placed[start] || order[start] == start) {
      continue;
    }
    T first = std::move(rows[start]);
    std::size_t at = start;
    while (order[at] != start) {
      rows[at] = std::move(rows[order[at]]);
      placed[at] = true;
      at = order[at];
    }
    rows[at] = std::move(first);
    placed[at] = true;
  }
}

// Sorts the side's key and name lists; the caller brings the display list along.
std::vector<std::size_t> SortCatalogue(MapFolders& folders, MapSide side, std::size_t n,
                                       std::optional<std::size_t>& keepMark) {
  SideCatalogue& catalogue = folders.Side(side);
  n = std::min(n, catalogue.keys.size());
  const std::size_t rows = catalogue.keys.size();
  std::vector<std::size_t> order;
  if (folders.addedOf) {
    const std::vector<DatedKey> keys = DatedKeys(folders, catalogue, n);
    const auto keyOf = [&keys](std::size_t row) -> const DatedKey& { return keys[row]; };
    order = SortOrder(n, keyOf, InOrderPrefix(n, keyOf), rows, keepMark);
  } else {
    // A list in order with a few rows added (a move, an install) is merged from the texts where
    // they are; a list out of order (a scan) is sorted by upper-cased copies, quicker to compare.
    const std::vector<std::string>& source =
        folders.settings.sortByFile ? catalogue.keys : catalogue.names;
    const auto inPlace = [&source](std::size_t row) { return SortText{source[row]}; };
    const std::size_t inOrder = InOrderPrefix(n, inPlace);
    if (n - inOrder <= n / 8) {
      order = SortOrder(n, inPlace, inOrder, rows, keepMark);
    } else {
      const std::vector<std::string> keys = TextKeys(catalogue, folders.settings.sortByFile, n);
      const auto keyOf = [&keys](std::size_t row) -> const std::string& { return keys[row]; };
      order = SortOrder(n, keyOf, inOrder, rows, keepMark);
    }
  }
  ApplyOrder(catalogue.keys, order);
  ApplyOrder(catalogue.names, order);
  return order;
}

// Tells the user interface that a refresh runs, for as long as it runs, however it ends.
class LongWork {
 public:
  explicit LongWork(UserInterface& userInterface) : userInterface_(userInterface) {
    userInterface_.BeginLongWork();
  }
  ~LongWork() { userInterface_.EndLongWork(); }
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

 private:
  UserInterface& userInterface_;
};

// Puts a freshly scanned side in order and shows it, each row with its descriptor's name on
// disk (`files`, by row as listed).
void ShowSide(MapFolders& folders, MapSide side, std::vector<std::string> files) {
  const std::size_t added = folders.Side(side).keys.size();
  files.resize(added);
  if (added > 0) {
    folders.userInterface.StillWorking();
    std::optional<std::size_t> keepMark;
    ApplyOrder(files, SortCatalogue(folders, side, added, keepMark));
    folders.userInterface.StillWorking();
  }
  DisplayList& display = folders.userInterface.List(side);
  display.Append(folders.Side(side).names);
  display.SetRowFiles(files, 0);
  UpdateMapCounts(folders);
}

// Lists the sides' freshly opened folders, then reads the descriptors of all of them together,
// then puts each side in order and shows it.
void ScanBothSides(MapFolders& folders, const std::vector<MapSide>& sides) {
  std::vector<DescriptorRead> reads;
  for (MapSide side : sides) {
    std::vector<DescriptorRead> listed = ListMapDirectory(folders, side);
    reads.insert(reads.end(), std::make_move_iterator(listed.begin()),
                 std::make_move_iterator(listed.end()));
  }
  ReadLevelNames(folders, reads);
  std::array<std::vector<std::string>, 2> files;
  for (MapSide side : sides) {
    files[static_cast<int>(side)].resize(folders.Side(side).keys.size());
  }
  for (DescriptorRead& read : reads) {
    files[static_cast<int>(read.side)][read.row] = std::move(read.entry.name);
  }
  for (MapSide side : sides) {
    ShowSide(folders, side, std::move(files[static_cast<int>(side)]));
  }
}

}  // namespace

int MapLimit(bool stockLevelsListed) {
  return stockLevelsListed ? kGameMapLimit : kGameMapLimit - static_cast<int>(StockLevels.size());
}

RefreshResult RefreshCatalogue(MapFolders& folders) {
  OwnFolderWork ownWork(folders);
  LongWork longWork(folders.userInterface);
  folders.userInterface.List(GameSide).Clear();
  folders.userInterface.List(BackupSide).Clear();
  for (MapSide side : {GameSide, BackupSide}) {
    folders.Side(side).keys.clear();
    folders.Side(side).names.clear();
    folders.Side(side).listing.Start(std::nullopt);
  }

  // The game folder first: when it cannot be opened, the backup folder is not even looked at.
  for (MapSide side : {GameSide, BackupSide}) {
    // A relative setting is resolved once, here: the handle reopens that same folder at every
    // rewind, wherever the working directory goes meanwhile.
    SideCatalogue& catalogue = folders.Side(side);
    catalogue.handle.reset();
    catalogue.directory = folders.system.AbsolutePath(folders.Directory(side));
    catalogue.handle = folders.system.OpenDirectory(catalogue.directory);
    if (!catalogue.handle) {
      // The counts say what the emptied lists show, never what the last good refresh found.
      UpdateMapCounts(folders);
      return side == GameSide ? RefreshResult::kNoGameDirectory : RefreshResult::kNoBackupDirectory;
    }
  }

  ScanBothSides(folders, {GameSide, BackupSide});
  return RefreshResult::kDone;
}

void FollowFolders(MapFolders& folders) {
  OwnFolderWork ownWork(folders);
  LongWork longWork(folders.userInterface);
  std::vector<MapSide> readable;
  for (MapSide side : {GameSide, BackupSide}) {
    SideCatalogue& catalogue = folders.Side(side);
    folders.userInterface.List(side).Clear();
    catalogue.keys.clear();
    catalogue.names.clear();
    catalogue.listing.Start(std::nullopt);
    catalogue.handle.reset();
    if (!catalogue.directory.empty()) {
      catalogue.handle = folders.system.OpenDirectory(catalogue.directory);
    }
    if (catalogue.handle) {
      readable.push_back(side);
    }
  }
  ScanBothSides(folders, readable);
  UpdateMapCounts(folders);
}

bool MakeBackupDirectory(MapFolders& folders) {
  OwnFolderWork ownWork(folders);
  return folders.system.MakeDirectory(folders.settings.backupDirectory);
}

void SortSide(MapFolders& folders, MapSide side, std::size_t n) {
  DisplayList& display = folders.userInterface.List(side);
  if (display.Count() == 0) {
    return;
  }
  std::optional<std::size_t> keepMark;
  auto order = SortCatalogue(folders, side, n, keepMark);
  display.Reorder(order, keepMark);
}

void UpdateMapCounts(MapFolders& folders) {
  const auto gameRows = static_cast<long long>(folders.Side(GameSide).keys.size());
  const auto backupRows = static_cast<long long>(folders.Side(BackupSide).keys.size());
  folders.userInterface.ShowGameCount(std::to_string(gameRows));
  const long long excess = gameRows - MapLimit(folders.settings.stockLevelsListed);
  if (excess > 0) {
    folders.userInterface.ShowWarning(excess == 1 ? std::string("1 Map Over Limit")
                                                  : std::to_string(excess) + " Maps Over Limit");
  } else {
    folders.userInterface.HideWarning();
  }
  folders.userInterface.ShowBackupCount(std::to_string(backupRows));
}

}  // namespace vexim
