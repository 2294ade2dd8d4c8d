#include "catalogue.h"

#include <cwchar>
#include <cwctype>
#include <unordered_set>

#include "library.h"
#include "text_reader.h"
#include "windows.h"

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
std::string FoldCaseForLookup(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < name.size()) {
    auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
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
  return out;
}

}  // namespace

bool HasStockMarker(std::string_view key) {
  return key.ends_with(kStockMarker);
}

std::string& UpperCaseInPlace(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - ('a' - 'A'));
    }
  }
  return text;
}

std::string& AppendPathPart(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != platform::kPathSeparator) {
    path.push_back(platform::kPathSeparator);
  }
  path.append(name);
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

std::size_t ScanMapDirectory(Library& library, MapSide side) {
  SideCatalogue& catalogue = library.Side(side);
  std::size_t added = 0;
  if (catalogue.handle) {
    std::unordered_set<std::string> listed;
    std::string name;
    platform::ListedKind kind;
    std::size_t seen = 0;
    while (catalogue.handle->NextListed(name, kind)) {
      if (++seen % kEntriesBetweenProgress == 0) {
        library.windows.StillWorking();
      }
      std::size_t dot = name.rfind('.');
      if (dot == std::string::npos || name.size() - dot != kDescriptorExtension.size()) {
        continue;
      }
      std::string extension = name.substr(dot);
      if (UpperCaseInPlace(extension) != kDescriptorExtension) {
        continue;
      }
      std::string base = name.substr(0, dot);
      if (!listed.insert(FoldCaseForLookup(base)).second) {
        continue;  // another spelling of a map already listed
      }
      ++added;
      catalogue.keys.push_back(std::move(UpperCaseInPlace(base)));
      std::optional<std::string> levelName;
      if (auto file = catalogue.handle->OpenListedFile(name, kind)) {
        levelName = ReadLevelName(*file);
      }
      catalogue.names.push_back(levelName.value_or(std::string()));
    }
  }
  if (side == GameSide && library.settings.TVK_IN_LIST) {
    for (const StockLevel& level : StockLevels) {
      catalogue.keys.emplace_back(level.key);
      catalogue.names.emplace_back(level.displayName);
      ++added;
    }
  }
  return added;
}

}  // namespace vexim
