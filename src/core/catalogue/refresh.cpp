// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/refresh.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/operations/journal.h"
#include "core/operations/library.h"
#include "core/catalogue/scan.h"
#include "core/text.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

constexpr int kGameMapLimit = 100;

// The order the rows take: new row i is old row order[i]. Ascending by the upper-cased sort
// key, and rows with equal keys in the reverse of their old order, which is where the
// program's long-standing selection sort puts them; users see that order, so it stays.
// `keepMark` tells the one row that sort leaves where it stands, which keeps its selection.
std::vector<std::size_t> SortOrder(const SideCatalogue& catalogue, bool byFile, std::size_t n,
                                   std::optional<std::size_t>& keepMark) {
  const std::vector<std::string>& source = byFile ? catalogue.keys : catalogue.names;
  std::vector<std::string> sortKeys(source.begin(), source.begin() + static_cast<long>(n));
  for (std::string& key : sortKeys) {
    UpperCaseInPlace(key);
  }
  std::vector<std::size_t> order(catalogue.keys.size());
  std::iota(order.begin(), order.end(), 0);
  const auto before = [&sortKeys](std::size_t a, std::size_t b) {
    int compared = sortKeys[a].compare(sortKeys[b]);
    return compared != 0 ? compared < 0 : a > b;
  };
  // A move or an install appends its rows to a list in order: the rows before them only need
  // each run of equal keys turned round, and the new ones sorting and merging in. The order is
  // the same as a sort of all n would give, as `before` orders every two rows, but a move into
  // a folder of 50,000 maps costs a pass over them instead of a sort.
  std::size_t inOrder = std::min<std::size_t>(n, 1);
  while (inOrder < n && sortKeys[inOrder - 1] <= sortKeys[inOrder]) {
    ++inOrder;
  }
  for (std::size_t run = 0; run < inOrder;) {
    std::size_t end = run + 1;
    while (end < inOrder && sortKeys[end] == sortKeys[run]) {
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
  if (n == 1 ||
      (n > 1 && std::none_of(sortKeys.begin() + 1, sortKeys.end(),
                             [&](const std::string& key) { return sortKeys[0] < key; }))) {
    keepMark = 0;
  }
  return order;
}

template <typename T>
void ApplyOrder(std::vector<T>& rows, const std::vector<std::size_t>& order) {
  std::vector<T> sorted;
  sorted.reserve(rows.size());
  for (std::size_t from : order) {
    sorted.push_back(std::move(rows[from]));
  }
  rows = std::move(sorted);
}

// Sorts the side's key and name lists; the caller brings the display list along.
std::vector<std::size_t> SortCatalogue(Library& library, MapSide side, std::size_t n,
                                       std::optional<std::size_t>& keepMark) {
  SideCatalogue& catalogue = library.Side(side);
  n = std::min(n, catalogue.keys.size());
  auto order = SortOrder(catalogue, library.settings.sortByFile, n, keepMark);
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
void ShowSide(Library& library, MapSide side, std::vector<std::string> files) {
  const std::size_t added = library.Side(side).keys.size();
  files.resize(added);
  if (added > 0) {
    library.userInterface.StillWorking();
    std::optional<std::size_t> keepMark;
    ApplyOrder(files, SortCatalogue(library, side, added, keepMark));
    library.userInterface.StillWorking();
  }
  DisplayList& display = library.userInterface.List(side);
  display.Append(library.Side(side).names);
  display.SetRowFiles(files, 0);
  UpdateMapCounts(library);
}

// Lists the sides' freshly opened folders, then reads the descriptors of all of them together,
// then puts each side in order and shows it.
void ScanBothSides(Library& library, const std::vector<MapSide>& sides) {
  std::vector<DescriptorRead> reads;
  for (MapSide side : sides) {
    std::vector<DescriptorRead> listed = ListMapDirectory(library, side);
    reads.insert(reads.end(), std::make_move_iterator(listed.begin()),
                 std::make_move_iterator(listed.end()));
  }
  ReadLevelNames(library, reads);
  std::array<std::vector<std::string>, 2> files;
  for (MapSide side : sides) {
    files[static_cast<int>(side)].resize(library.Side(side).keys.size());
  }
  for (DescriptorRead& read : reads) {
    files[static_cast<int>(read.side)][read.row] = std::move(read.entry.name);
  }
  for (MapSide side : sides) {
    ShowSide(library, side, std::move(files[static_cast<int>(side)]));
  }
}

}  // namespace

int MapLimit(bool stockLevelsListed) {
  return stockLevelsListed ? kGameMapLimit : kGameMapLimit - static_cast<int>(StockLevels.size());
}

void RecoverInterruptedWork(Library& library) {
  OwnFolderWork ownWork(library);
  const RecoveryReport report = RecoverUnfinishedWork(
      library.system, {library.system.AbsolutePath(library.settings.gameDirectory),
                       library.system.AbsolutePath(library.settings.backupDirectory)});
  if (!report.Empty()) {
    library.userInterface.ShowRecovery(RecoveryText(report));
  }
}

RefreshResult RefreshCatalogue(Library& library) {
  OwnFolderWork ownWork(library);
  LongWork longWork(library.userInterface);
  library.userInterface.List(GameSide).Clear();
  library.userInterface.List(BackupSide).Clear();
  for (MapSide side : {GameSide, BackupSide}) {
    library.Side(side).keys.clear();
    library.Side(side).names.clear();
  }

  // The game folder first: when it cannot be opened, the backup folder is not even looked at.
  for (MapSide side : {GameSide, BackupSide}) {
    // A relative setting is resolved once, here: the handle reopens that same folder at every
    // rewind, wherever the working directory goes meanwhile.
    SideCatalogue& catalogue = library.Side(side);
    catalogue.handle.reset();
    catalogue.directory = library.system.AbsolutePath(library.Directory(side));
    catalogue.handle = library.system.OpenDirectory(catalogue.directory);
    if (!catalogue.handle) {
      // The counts say what the emptied lists show, never what the last good refresh found.
      UpdateMapCounts(library);
      return side == GameSide ? RefreshResult::kNoGameDirectory : RefreshResult::kNoBackupDirectory;
    }
  }

  ScanBothSides(library, {GameSide, BackupSide});
  return RefreshResult::kDone;
}

void FollowFolders(Library& library) {
  OwnFolderWork ownWork(library);
  LongWork longWork(library.userInterface);
  std::vector<MapSide> readable;
  for (MapSide side : {GameSide, BackupSide}) {
    SideCatalogue& catalogue = library.Side(side);
    library.userInterface.List(side).Clear();
    catalogue.keys.clear();
    catalogue.names.clear();
    catalogue.handle.reset();
    if (!catalogue.directory.empty()) {
      catalogue.handle = library.system.OpenDirectory(catalogue.directory);
    }
    if (catalogue.handle) {
      readable.push_back(side);
    }
  }
  ScanBothSides(library, readable);
  UpdateMapCounts(library);
}

bool MakeBackupDirectory(Library& library) {
  OwnFolderWork ownWork(library);
  return library.system.MakeDirectory(library.settings.backupDirectory);
}

void SortSide(Library& library, MapSide side, std::size_t n) {
  DisplayList& display = library.userInterface.List(side);
  if (display.Count() == 0) {
    return;
  }
  std::optional<std::size_t> keepMark;
  auto order = SortCatalogue(library, side, n, keepMark);
  display.Reorder(order, keepMark);
}

void UpdateMapCounts(Library& library) {
  const auto gameRows = static_cast<long long>(library.Side(GameSide).keys.size());
  const auto backupRows = static_cast<long long>(library.Side(BackupSide).keys.size());
  library.userInterface.ShowGameCount(std::to_string(gameRows));
  const long long excess = gameRows - MapLimit(library.settings.stockLevelsListed);
  if (excess > 0) {
    library.userInterface.ShowWarning(excess == 1 ? std::string("1 Map Over Limit")
                                                  : std::to_string(excess) + " Maps Over Limit");
  } else {
    library.userInterface.HideWarning();
  }
  library.userInterface.ShowBackupCount(std::to_string(backupRows));
}

}  // namespace vexim
