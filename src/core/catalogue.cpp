// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "library.h"
#include "text.h"
#include "text_reader.h"
#include "user_interface.h"

namespace vexim {

namespace {

// The longest piece of a descriptor line searched at once; a longer line is searched in
// pieces of this size, as the game's own tools read it.
constexpr std::size_t kDescriptorPiece = 254;
constexpr std::string_view kNameLabel = "NAME:";

// How many directory entries a scan reads between two signs of life to the windows: a fraction
// of a millisecond's work.
constexpr std::size_t kEntriesBetweenProgress = 256;

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A form of a name in which two spellings that differ only in case by the user's locale are
// equal. ASCII stays one byte; other characters are folded through the C library's wide
// character mapping; bytes that are not valid in the locale's encoding are kept as they are,
// behind a marker that no folded character begins with.
// The form goes into `out`, which is cleared first.
void FoldCaseForLookup(std::string_view name, std::string& out) {
  out.clear();
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < name.size()) {
    auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      out.push_back(AsciiLower(name[i]));
      ++i;
      continue;
    }
    wchar_t wide = 0;
    std::size_t used = std::mbrtowc(&wide, name.data() + i, name.size() - i, &state);
    if (used == 0 || used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      out.push_back('\xFE');
      out.push_back(name[i]);
      state = {};
      ++i;
      continue;
    }
    auto lower = static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(wide)));
    if (lower < 0x80) {
      out.push_back(static_cast<char>(lower));
    } else {
      out.push_back('\xFF');
      for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((lower >> shift) & 0xFF));
      }
    }
    i += used;
  }
}

// The folded base names a scan has listed so far: a hash set with open addressing whose names
// lie one after another in one block of characters, so that adding a name costs no
// allocation of its own and the table stays small.
class FoldedNameSet {
 public:
  // Adds the name; false when it was there already.
  bool Insert(std::string_view name) {
    if (starts_.size() >= kEmpty) {
      throw std::length_error("too many maps in one folder");
    }
    if (starts_.size() * 2 >= slots_.size()) {
      Grow();
    }
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.name == kEmpty) {
        slot = {hash, static_cast<std::uint32_t>(starts_.size())};
        starts_.push_back(chars_.size());
        chars_.append(name);
        return true;
      }
      if (slot.hash == hash && Name(slot.name) == name) {
        return false;
      }
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t name = kEmpty;  // index into starts_
  };

  std::string_view Name(std::uint32_t index) const {
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : chars_.size();
    return std::string_view(chars_).substr(starts_[index], end - starts_[index]);
  }

  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(slots_.size() * 2, 1024));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.name == kEmpty) {
        continue;
      }
      std::size_t i = slot.hash & mask;
      while (slots_[i].name != kEmpty) {
        i = (i + 1) & mask;
      }
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::size_t> starts_;
  std::string chars_;
};

}  // namespace

bool HasDescriptorExtension(std::string_view name) {
  if (name.size() < kDescriptorExtension.size()) {
    return false;
  }
  const std::string_view extension = name.substr(name.size() - kDescriptorExtension.size());
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (AsciiUpper(extension[i]) != kDescriptorExtension[i]) {
      return false;
    }
  }
  return true;
}

bool HasStockMarker(std::string_view key) {
  return key.ends_with(kStockMarker);
}

std::string& AppendPathPart(std::string& path, std::string_view name) {
  path = platform::JoinPath(path, name);
  return path;
}

std::optional<MapKey> KeyOfEntry(std::string_view entryName) {
  std::size_t dot = entryName.rfind('.');
  if (dot == std::string_view::npos) {
    return std::nullopt;
  }
  MapKey key(entryName.substr(0, dot));
  return UpperCaseInPlace(key);
}

std::optional<std::string> ReadLevelName(platform::InputFile& file) {
  TextReader reader(file);
  std::string piece;
  while (reader.ReadPiece(piece, kDescriptorPiece)) {
    // A zero byte ends the piece, as it would end the line in a C string.
    std::string_view line(piece.c_str());
    std::size_t label = line.find(kNameLabel);
    if (label == std::string_view::npos) {
      continue;
    }
    std::size_t start = label + kNameLabel.size();
    while (start < line.size() && IsWhiteSpace(line[start])) {
      ++start;
    }
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
    }
    return std::string(line.substr(std::min(start, line.size())));
  }
  return std::nullopt;
}

std::optional<std::string> ReadLevelName(platform::System& system, const std::string& path) {
  auto file = system.OpenFile(path);
  if (!file) {
    return std::nullopt;
  }
  return ReadLevelName(*file);
}

std::vector<DescriptorRead> ListMapDirectory(Library& library, MapSide side) {
  SideCatalogue& catalogue = library.Side(side);
  std::vector<DescriptorRead> reads;
  if (catalogue.handle) {
    FoldedNameSet listed;
    std::string folded;
    platform::ListedEntry entry;
    std::size_t seen = 0;
    while (catalogue.handle->NextListed(entry)) {
      if (++seen % kEntriesBetweenProgress == 0) {
        library.windows.StillWorking();
      }
      if (!HasDescriptorExtension(entry.name)) {
        continue;
      }
      const std::size_t dot = entry.name.size() - kDescriptorExtension.size();
      std::string base = entry.name.substr(0, dot);
      FoldCaseForLookup(base, folded);
      if (!listed.Insert(folded)) {
        continue;  // another spelling of a map already listed
      }
      reads.push_back({side, catalogue.keys.size(), entry});
      catalogue.keys.push_back(std::move(UpperCaseInPlace(base)));
      catalogue.names.emplace_back();
    }
  }
  if (side == GameSide && library.settings.stockLevelsListed) {
    for (const StockLevel& level : StockLevels) {
      catalogue.keys.emplace_back(level.key);
      catalogue.names.emplace_back(level.displayName);
    }
  }
  return reads;
}

std::size_t ScanMapDirectory(Library& library, MapSide side) {
  const std::size_t before = library.Side(side).keys.size();
  std::vector<DescriptorRead> reads = ListMapDirectory(library, side);
  ReadLevelNames(library, reads);
  return library.Side(side).keys.size() - before;
}

}  // namespace vexim
