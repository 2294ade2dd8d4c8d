// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sets/map_set.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/encoding.h"
#include "core/notes/map_notes.h"
#include "core/text.h"

namespace vexim {

namespace {

// Fields in the order the file gives them, as a player reads it.
using Json = nlohmann::ordered_json;

// Both the mark that tells a set from other JSON and the key of its format number: MapSetText
// writes it first, and ParseMapSet checks it before reading any other field.
constexpr std::string_view kFormatField = "vexim-set";
// Where a set is written whole before it takes its name among the others.
constexpr std::string_view kWritingFolder = ".writing";
// Counted in bytes and without the extension: a name of 200 bytes makes a file name of 207 with
// ".vexset".
constexpr std::size_t kMaxSetNameBytes = 200;
// How much of a name a message quotes.
constexpr std::size_t kQuotedBytes = 60;

// Writes exactly one of the two fields, since NameOf refuses an object that has both. Bytes that
// are not UTF-8 would be replaced when the text is dumped, so only the hex form brings them back
// unchanged.
void PutName(Json& object, const std::string& name) {
  if (IsUtf8(name)) {
    object["name"] = name;
  } else {
    object["name_hex"] = Hex(name);
  }
}

// A name for a message: cut where it is long, never inside a UTF-8 sequence.
std::string Quoted(const std::string& name) {
  if (name.size() <= kQuotedBytes) {
    return "\"" + name + "\"";
  }
  std::size_t cut = kQuotedBytes;
  // name[cut] is the first byte left out. While it is a continuation byte (10xxxxxx), cutting
  // there would split a character, so the cut moves back: with a two-byte character at bytes 59
  // and 60 it goes from 60 to 59, and the character is left out whole.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return "\"" + name.substr(0, cut) + "...\"";
}

// Takes its argument by value, so the caller's name keeps its letter case; the result serves only
// for comparing.
std::string Folded(std::string name) {
  return UpperCaseInPlace(name);
}

// The name an object gives, by "name" or "name_hex"; or what is wrong, after `where`.
std::variant<std::string, std::string> NameOf(const Json& object, const std::string& where) {
  const auto text = object.find("name");
  const auto hex = object.find("name_hex");
  if (text != object.end() && hex != object.end()) {
    // Both alternatives are std::string, so the type cannot tell a name from a message. Index 0 is
    // a name and index 1 a message, and callers must test index() before they take either.
    return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                  where + " has both \"name\" and \"name_hex\".");
  }
  if (text != object.end() && text->is_string()) {
    return std::variant<std::string, std::string>(std::in_place_index<0>, text->get<std::string>());
  }
  if (hex != object.end() && hex->is_string()) {
    std::string digits = hex->get<std::string>();
    LowerCaseInPlace(digits);
    if (auto bytes = FromHex(digits)) {
      return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(*bytes));
    }
    return std::variant<std::string, std::string>(
        std::in_place_index<1>, where + ": \"name_hex\" is not a name written in hex.");
  }
  // Reached also where a field is there but holds no string, such as "name": 5.
  return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                where + " has no \"name\" text.");
}

// Why a file name from a set could reach past the one folder a map lies in, or name no file
// there; nothing when it is a plain name.
std::optional<std::string> UnsafeFileNameReason(const std::string& name) {
  // Each reason ends a sentence that ReadMap begins, as in: Map 1 ("Dust Bowl"), file 2 has an
  // empty name. This test goes first because front() below needs at least one byte.
  if (name.empty()) {
    return "has an empty name";
  }
  // A NUL would end the name early wherever it is passed on as a C string, and ContentFingerprint
  // counts on there being none, as it parts its fields with NULs.
  if (name.find('\0') != std::string::npos) {
    return "has a name with a NUL byte in it";
  }
  if (name.front() == '/' || name.front() == '\\') {
    return "has an absolute path, " + Quoted(name) + ", for its name";
  }
  // Both separators are refused on every platform: a backslash is an ordinary character on Linux,
  // but the same set may be read on Windows.
  if (name.find_first_of("/\\") != std::string::npos) {
    return "has a folder separator in its name, " + Quoted(name);
  }
  if (name == "." || name == "..") {
    return "is named " + Quoted(name) + ", which names a folder";
  }
  // "C:dustbowl.lab" holds no separator, yet on Windows it means a file in the current folder of
  // drive C.
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    return "has a drive letter in its name, " + Quoted(name);
  }
  return std::nullopt;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::variant<MapSet, std::string> Refused(std::string reason) {
  return std::variant<MapSet, std::string>(std::in_place_index<1>, std::move(reason));
}

// The player's tags and star on a map, where the map gives them as this format writes them;
// anything else in their place is passed over, as the set's maps are whole without them.
void ReadNotes(const Json& value, MapSet::Map& map) {
  if (const auto favourite = value.find("favourite");
      favourite != value.end() && favourite->is_boolean()) {
    map.favourite = favourite->get<bool>();
  }
  const auto tags = value.find("tags");
  if (tags == value.end() || !tags->is_array()) {
    return;
  }
  // Gathered apart from the map, so that a list given up halfway leaves map.tags untouched.
  std::vector<std::string> given;
  // The list's length comes from the file, so the memory set aside ahead is capped; the vector
  // still grows if more tags follow.
  given.reserve(std::min(tags->size(), kMapSetMaxTags));
  for (const Json& tag : *tags) {
    if (!tag.is_string()) {
      // One entry that is not text drops the whole list: ["lan", 5] leaves the map without tags,
      // not with "lan".
      return;
    }
    given.push_back(tag.get<std::string>());
  }
  map.tags = CleanSetTags(given);
}

// Reads one map of the set; `where` names it in messages.
std::optional<std::string> ReadMap(const Json& value, std::size_t number, MapSet::Map& map) {
  const std::string position = "Map " + std::to_string(number);
  if (!value.is_object()) {
    return position + " is not a JSON object.";
  }
  auto name = NameOf(value, position);
  if (name.index() == 1) {
    return std::get<1>(std::move(name));
  }
  // The map is filled in as its fields are read, so after a refusal it is half done; ParseMapSet
  // then drops it with the whole set.
  map.name = std::get<0>(std::move(name));
  const std::string where = position + " (" + Quoted(map.name) + ")";
  const auto files = value.find("files");
  if (files == value.end() || !files->is_array() || files->empty()) {
    return where + " has no \"files\" list, or an empty one.";
  }
  std::optional<MapKey> key;
  std::unordered_set<std::string> folded;
  bool hasDescriptor = false;
  for (std::size_t i = 0; i < files->size(); ++i) {
    const Json& entry = (*files)[i];
    const std::string fileWhere = where + ", file " + std::to_string(i + 1);
    if (!entry.is_object()) {
      return fileWhere + " is not a JSON object.";
    }
    auto fileName = NameOf(entry, fileWhere);
    if (fileName.index() == 1) {
      return std::get<1>(std::move(fileName));
    }
    MapSet::File file;
    file.name = std::get<0>(std::move(fileName));
    if (const auto unsafe = UnsafeFileNameReason(file.name)) {
      return fileWhere + " " + *unsafe + ".";
    }
    const auto fileKey = KeyOfEntry(file.name);
    if (!fileKey) {
      return fileWhere + ", " + Quoted(file.name) + ", has no extension: it is no map's file.";
    }
    if (HasStockMarker(*fileKey)) {
      return fileWhere + ", " + Quoted(file.name) + ", is named as the game's own levels are.";
    }
    // With no key yet this is the first file, which has nothing to agree with. Each later file is
    // held against the one before it, which is enough for all of them to share one key.
    if (key && *key != *fileKey) {
      return fileWhere + ", " + Quoted(file.name) +
             ", does not share the base name of the map's other files.";
    }
    key = fileKey;
    // insert gives false for a name already in the set. "A.lab" and "a.LAB" fold to the same text
    // and would be one file where the file system ignores letter case.
    if (!folded.insert(Folded(file.name)).second) {
      return fileWhere + ", " + Quoted(file.name) + ", is listed twice.";
    }
    hasDescriptor = hasDescriptor || HasDescriptorExtension(file.name);
    const auto size = entry.find("size");
    // The parser keeps whole numbers from zero up as unsigned, so this refuses -1, 12.0 and a
    // number too large for 64 bits, which it keeps as floating point.
    if (size == entry.end() || !size->is_number_unsigned()) {
      return fileWhere + ", " + Quoted(file.name) + ": \"size\" is not a whole number of bytes.";
    }
    file.size = size->get<std::uint64_t>();
    const auto sha256 = entry.find("sha256");
    // The order matters: get_ref throws on a value that is not a string, so is_string must be
    // tested before it.
    if (sha256 == entry.end() || !sha256->is_string() ||
        sha256->get_ref<const std::string&>().size() != 64 ||
        !std::all_of(sha256->get_ref<const std::string&>().begin(),
                     sha256->get_ref<const std::string&>().end(), IsHexDigit)) {
      return fileWhere + ", " + Quoted(file.name) + ": \"sha256\" is not 64 hex digits.";
    }
    file.sha256 = sha256->get<std::string>();
    // The export compares hashes as text with what Hex gives, so the letter case used in the file
    // must not be kept.
    LowerCaseInPlace(file.sha256);
    map.files.push_back(std::move(file));
  }
  if (!hasDescriptor) {
    return where + " has no .rcm file, which every map has.";
  }
  ReadNotes(value, map);
  return std::nullopt;
}

}  // namespace

// Takes the first file that gives a key, which stands for all the files in a set that ParseMapSet
// accepted. A map with no such file gets a default-made key, so two maps of that kind would seem
// to share one.
MapKey KeyOfSetMap(const MapSet::Map& map) {
  for (const MapSet::File& file : map.files) {
    if (auto key = KeyOfEntry(file.name)) {
      return *key;
    }
  }
  return {};
}

std::vector<std::string> CleanSetTags(const std::vector<std::string>& tags) {
  std::vector<std::string> clean;
  for (const std::string& given : tags) {
    // Tested before splitting, so one bad byte drops the whole given text, including any good tags
    // between its commas.
    if (!IsUtf8(given)) {
      continue;
    }
    for (std::string& tag : SplitTags(given)) {
      // The limit counts tags kept, not tags given, so duplicates and dropped texts use up none of
      // it.
      if (clean.size() == kMapSetMaxTags) {
        return clean;
      }
      // A plain scan will do, as the list it searches never passes kMapSetMaxTags. The first
      // spelling is the one kept: {"lan,2v2", "LAN"} gives "lan" and "2v2".
      const bool known = std::any_of(clean.begin(), clean.end(),
                                     [&](const std::string& other) { return SameTag(tag, other); });
      if (!known) {
        clean.push_back(std::move(tag));
      }
    }
  }
  return clean;
}

std::string ContentFingerprint(const MapSet::Map& map) {
  std::vector<std::tuple<std::string, std::uint64_t, std::string>> files;
  files.reserve(map.files.size());
  for (const MapSet::File& file : map.files) {
    // Only what follows the last dot, and the dot itself, is used: "dustbowl.lab" counts as
    // ".LAB". The base name is left out, which is why a renamed map keeps its fingerprint.
    const std::size_t dot = file.name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : file.name.substr(dot);
    std::string sha256 = file.sha256;
    files.emplace_back(UpperCaseInPlace(extension), file.size, LowerCaseInPlace(sha256));
  }
  // Sorting by extension, then size, then hash makes the result independent of the order in which
  // the map lists its files.
  std::sort(files.begin(), files.end());
  // No file name holds a NUL, so the fields cannot run into each other.
  std::string listed;
  for (const auto& [extension, size, sha256] : files) {
    listed += extension;
    listed += '\0';
    listed += std::to_string(size);
    listed += '\0';
    listed += sha256;
    listed += '\0';
  }
  platform::Sha256 hasher;
  hasher.Update(listed.data(), listed.size());
  const std::optional<platform::Sha256::Digest> digest = hasher.Finish();
  // Callers must not take the empty text for a fingerprint, or two maps that could not be hashed
  // would seem to be the same.
  if (!digest) {
    return {};
  }
  return Hex(std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()));
}

std::string MapSetText(const MapSet& set) {
  Json text = Json::object();
  text[std::string(kFormatField)] = kMapSetFormat;
  PutName(text, set.name);
  Json maps = Json::array();
  for (const MapSet::Map& map : set.maps) {
    Json entry = Json::object();
    PutName(entry, map.name);
    if (map.favourite) {
      entry["favourite"] = true;
    }
    // Cleaned here as well as on reading, since a set built in memory need not have come through
    // ReadNotes.
    if (std::vector<std::string> tags = CleanSetTags(map.tags); !tags.empty()) {
      entry["tags"] = std::move(tags);
    }
    Json files = Json::array();
    for (const MapSet::File& file : map.files) {
      Json item = Json::object();
      PutName(item, file.name);
      item["size"] = file.size;
      // Written as it stands, with no check that it is 64 hex digits; SaveMapSet finds a bad one
      // by parsing the text again before it writes.
      item["sha256"] = file.sha256;
      files.push_back(std::move(item));
    }
    entry["files"] = std::move(files);
    maps.push_back(std::move(entry));
  }
  text["maps"] = std::move(maps);
  // Every name was told UTF-8 or put in hex; the handler only keeps a hash that is not hex from
  // stopping the program.
  return text.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::variant<MapSet, std::string> ParseMapSet(std::string_view text) {
  if (text.size() > kMapSetMaxBytes) {
    return Refused("The file is larger than 16 MiB, which no map set is.");
  }
  // The null pointer means no callback and false means no exceptions, so broken JSON comes back as
  // a discarded value.
  const Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    return Refused("This is not a map set: the file is not JSON text, or is cut short.");
  }
  if (!value.is_object()) {
    return Refused("This is not a map set: the file holds no JSON object.");
  }
  const auto format = value.find(kFormatField);
  if (format == value.end()) {
    return Refused("This is not a map set: it has no \"vexim-set\" number.");
  }
  // Tested before the general check below, so that a later format gets a message of its own rather
  // than being called no map set.
  if (format->is_number_unsigned() && format->get<std::uint64_t>() > kMapSetFormat) {
    return Refused("This map set was made by a newer Vexim (format " +
                   std::to_string(format->get<std::uint64_t>()) + "); this Vexim reads format " +
                   std::to_string(kMapSetFormat) + ".");
  }
  // Numbers of 2 and up have returned above, so this refuses 0, negative numbers, 1.0 and anything
  // that is not a number.
  if (!format->is_number_integer() || format->get<std::int64_t>() != kMapSetFormat) {
    return Refused("This is not a map set: its \"vexim-set\" is not a format Vexim knows.");
  }
  MapSet set;
  auto name = NameOf(value, "The set");
  if (name.index() == 1) {
    return Refused(std::get<1>(std::move(name)));
  }
  set.name = std::get<0>(std::move(name));
  const auto maps = value.find("maps");
  if (maps == value.end() || !maps->is_array()) {
    return Refused("The set has no \"maps\" list.");
  }
  if (maps->size() > kMapSetMaxMaps) {
    return Refused("The set lists " + std::to_string(maps->size()) +
                   " maps; a map set holds at most " + std::to_string(kMapSetMaxMaps) + ".");
  }
  // Each key with the number, counted from 1, of the map that has it.
  std::unordered_map<MapKey, std::size_t> keys;
  set.maps.reserve(maps->size());
  for (std::size_t i = 0; i < maps->size(); ++i) {
    MapSet::Map map;
    if (auto wrong = ReadMap((*maps)[i], i + 1, map)) {
      return Refused(std::move(*wrong));
    }
    // try_emplace leaves an entry that is already there as it was, so on a clash first->second is
    // still the number of the earlier map, which the message names.
    const auto [first, added] = keys.try_emplace(KeyOfSetMap(map), i + 1);
    if (!added) {
      return Refused("Map " + std::to_string(i + 1) + " (" + Quoted(map.name) +
                     ") has the file names of map " + std::to_string(first->second) +
                     ": a folder can hold only one of them.");
    }
    set.maps.push_back(std::move(map));
  }
  return set;
}

std::variant<MapSet, std::string> ReadMapSetFile(platform::System& system,
                                                 const std::string& path) {
  auto file = system.OpenFile(path);
  if (!file) {
    return Refused("The map set file cannot be opened.");
  }
  std::string text;
  std::vector<char> buffer(65536);
  // Read may give fewer bytes than asked for, so only a result of 0 counts as the end of the file.
  for (;;) {
    const std::ptrdiff_t read = file->Read(buffer.data(), buffer.size());
    if (read < 0) {
      return Refused("The map set file cannot be read.");
    }
    if (read == 0) {
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(read));
    // Tested after every piece, so a huge file is given up at most one buffer (64 KiB) past the
    // limit rather than read whole.
    if (text.size() > kMapSetMaxBytes) {
      return Refused("The file is larger than 16 MiB, which no map set is.");
    }
  }
  return ParseMapSet(text);
}

// The first check that fails gives the message. SaveMapSet refuses the set for it, while
// MapSetFileNameInZip uses a fixed name instead. The test for an empty name must stay ahead of
// front() and back().
std::optional<std::string> UnsafeSetNameReason(std::string_view name) {
  if (name.empty()) {
    return "A map set needs a name.";
  }
  if (name.size() > kMaxSetNameBytes) {
    return "A set name can be at most " + std::to_string(kMaxSetNameBytes) + " bytes long.";
  }
  if (!IsUtf8(name)) {
    return std::string("A set name must be UTF-8 text.");
  }
  for (const char c : name) {
    // Without the cast, the bytes of non-ASCII letters would be negative where char is signed, and
    // would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return std::string("A set name cannot hold control characters.");
    }
    // These are the characters Windows forbids in file names. Looking byte by byte is sound,
    // because no byte of a longer UTF-8 sequence equals an ASCII character.
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return std::string("A set name cannot hold \"") + c + "\".";
    }
  }
  if (name.front() == '.') {
    return std::string("A set name cannot begin with a dot.");
  }
  if (name.back() == '.' || name.back() == ' ') {
    return std::string("A set name cannot end with a dot or a blank.");
  }
  // Windows keeps these for devices, whatever extension follows.
  if (IsWindowsDeviceName(name)) {
    return "\"" + DeviceStem(name) + "\" is a name Windows keeps for a device.";
  }
  return std::nullopt;
}

MapSetSaved SaveMapSet(platform::System& system, const std::string& folder, const MapSet& set,
                       bool replace) {
  const std::string fileName = set.name + std::string(kMapSetExtension);
  MapSetSaved saved;
  saved.path = platform::JoinPath(folder, fileName);
  // Captures by reference and leaves saved.path set, so a failed save still tells which file was
  // meant.
  const auto fail = [&](std::string message) {
    saved.outcome = MapSetSaved::Outcome::kFailed;
    saved.message = std::move(message);
    return saved;
  };
  // Comes before anything touches the disk, as the path above was joined from a name not yet
  // checked.
  if (auto unsafe = UnsafeSetNameReason(set.name)) {
    return fail(std::move(*unsafe));
  }
  const std::string text = MapSetText(set);
  // Never a file this program or a friend's could not read back.
  if (auto read = ParseMapSet(text); read.index() == 1) {
    return fail("The set cannot be saved: " + std::get<1>(read));
  }
  if (folder.empty() || !platform::MakeDirectories(system, folder)) {
    return fail("The folder for map sets cannot be made: " + folder);
  }
  if (replace) {
    if (!system.ReplaceFile(saved.path, text)) {
      return fail("The set cannot be written into " + folder + ".");
    }
    saved.outcome = MapSetSaved::Outcome::kSaved;
    return saved;
  }
  // Whole in a folder of its own first, then moved beside the others, which never replaces one.
  const std::string writing = platform::JoinPath(folder, kWritingFolder);
  auto target = system.OpenDirectory(folder);
  auto draft = platform::MakeDirectories(system, writing) ? system.OpenDirectory(writing) : nullptr;
  if (!target || !draft) {
    return fail("The set cannot be written into " + folder + ".");
  }
  // Spares the writing when the name is plainly taken. It does not settle the matter, since
  // another program may add the file before the move below.
  if (target->Contains(fileName)) {
    saved.outcome = MapSetSaved::Outcome::kNameTaken;
    saved.message = "A map set named " + Quoted(set.name) + " is already there.";
    return saved;
  }
  draft->DeleteEntry(fileName);  // left by a save that was stopped dead
  auto file = draft->CreateFile(fileName);
  if (!file) {
    return fail("The set cannot be written into " + folder + ".");
  }
  // The bytes are synced before the move, so that the final name does not come to stand for a file
  // whose content could still be lost.
  const bool written = file->Write(text.data(), text.size()) && file->Sync();
  // Taken before Close, so that it tells of the write or the sync. It may be empty when only Close
  // fails, and the message then gives no reason.
  const std::string error = file->LastError();
  // Closed even after a failed write, because Windows may refuse to delete a file that is still
  // open.
  const bool closed = file->Close();
  if (!written || !closed) {
    draft->DeleteEntry(fileName);
    return fail("The set cannot be written" + (error.empty() ? "." : ": " + error + "."));
  }
  if (!draft->MoveEntryTo(fileName, *target)) {
    draft->DeleteEntry(fileName);
    // The move can fail because the name was taken since the first look, or for some other reason;
    // looking again tells which outcome to report.
    if (target->Contains(fileName)) {
      saved.outcome = MapSetSaved::Outcome::kNameTaken;
      saved.message = "A map set named " + Quoted(set.name) + " is already there.";
      return saved;
    }
    return fail("The set cannot be written into " + folder + ".");
  }
  // The file's own bytes were synced earlier; this is for the folder's new entry, which exists
  // only once the move is done.
  system.SyncDirectory(folder);
  saved.outcome = MapSetSaved::Outcome::kSaved;
  return saved;
}

}  // namespace vexim
