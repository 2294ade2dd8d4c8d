// SPDX-License-Identifier: GPL-3.0-or-later
#include "map_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "core/platform/platform.h"

namespace vexim::bench {

namespace {

// Every folder the benchmarks make lives under this one, made with mkdtemp in $TMPDIR; empty
// until the first folder is asked for. Made before main, as the map below.
std::string root;

const std::string& Root() {
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vexim-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    root = pattern;
  }
  return root;
}

std::string MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot make " + path);
  }
  return path;
}

bool WriteNew(const std::string& path, std::string_view contents) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  bool written =
      ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
  return ::close(fd) == 0 && written;
}

// Made before main, so that they outlive the removal that main registers with atexit.
std::map<std::size_t, MapFolders> allFolders;

std::map<std::size_t, MapFolders>& AllFolders() {
  return allFolders;
}

}  // namespace

std::vector<std::size_t> MapFolders::EveryTenthGameMap() const {
  std::vector<std::size_t> chosen;
  for (std::size_t k = 0; k < maps; k += 10) {
    chosen.push_back(k);
  }
  return chosen;
}

std::vector<std::string> MapFolders::FilesOfEveryTenthGameMap() const {
  std::vector<std::string> files;
  for (std::size_t k : EveryTenthGameMap()) {
    for (const char* extension : kMapExtensions) {
      files.push_back(MapBaseName(k) + extension);
    }
  }
  return files;
}

std::string MapBaseName(std::size_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "map%05zu", k);
  return name;
}

std::string MapKeyOf(std::size_t k) {
  char key[32];
  std::snprintf(key, sizeof key, "MAP%05zu", k);
  return key;
}

long MapNumberOfKey(const std::string& key) {
  if (key.size() < 4 || key.compare(0, 3, "MAP") != 0) {
    return -1;
  }
  char* end = nullptr;
  long number = std::strtol(key.c_str() + 3, &end, 10);
  return *end == '\0' ? number : -1;
}

bool WriteMap(const std::string& folder, std::size_t k) {
  const std::string base = folder + "/" + MapBaseName(k);
  const std::string descriptor = "[level]\r\nNAME: Level " + std::to_string(k) + "\r\n";
  const std::string filler(64, 'x');
  return WriteNew(base + ".rcm", descriptor) && WriteNew(base + ".lab", filler) &&
         WriteNew(base + ".itm", filler);
}

bool RenewEveryTenthGameMap(const MapFolders& folders) {
  bool renewed = true;
  for (std::size_t k : folders.EveryTenthGameMap()) {
    const std::string base = folders.game + "/" + MapBaseName(k);
    for (const char* extension : kMapExtensions) {
      renewed = ::unlink((base + extension).c_str()) == 0 && renewed;
    }
    renewed = WriteMap(folders.game, k) && renewed;
  }
  return renewed;
}

const MapFolders& FoldersFor(std::size_t maps) {
  auto found = AllFolders().find(maps);
  if (found != AllFolders().end()) {
    return found->second;
  }
  MapFolders folders;
  folders.maps = maps;
  const std::string home = MakeFolder(Root() + "/maps-" + std::to_string(maps));
  folders.game = MakeFolder(home + "/game");
  folders.backup = MakeFolder(home + "/backup");
  for (std::size_t k = 0; k < maps; ++k) {
    if (!WriteMap(folders.game, k)) {
      throw std::runtime_error("cannot write map " + std::to_string(k) + " in " + folders.game);
    }
  }
  for (std::size_t k = maps; k < maps + maps / 10; ++k) {
    if (!WriteMap(folders.backup, k)) {
      throw std::runtime_error("cannot write map " + std::to_string(k) + " in " + folders.backup);
    }
  }
  return AllFolders().emplace(maps, std::move(folders)).first->second;
}

std::string LargeMapBytes(std::size_t k, std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (k + 1);
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
  return bytes;
}

bool WriteLargeMap(const std::string& folder, std::size_t k) {
  const std::string base = folder + "/" + MapBaseName(k);
  const std::string descriptor = "[level]\r\nNAME: Level " + std::to_string(k) + "\r\n";
  return WriteNew(base + ".rcm", descriptor) &&
         WriteNew(base + ".lab", LargeMapBytes(k, 1000000)) &&
         WriteNew(base + ".itm", LargeMapBytes(k + 1000000, 48576));
}

const SetFolders& SetFoldersFor(std::size_t maps) {
  static std::map<std::size_t, SetFolders> made;
  if (auto found = made.find(maps); found != made.end()) {
    return found->second;
  }
  SetFolders folders;
  const std::string home = MakeFolder(Root() + "/set-" + std::to_string(maps));
  folders.game = MakeFolder(home + "/game");
  folders.backup = MakeFolder(home + "/backup");
  for (std::size_t k = 0; k < maps; ++k) {
    const bool large = k < 2 * kSwitchedMaps;
    const std::string& folder = k < kSwitchedMaps ? folders.game : folders.backup;
    if (!(large ? WriteLargeMap(folder, k) : WriteMap(folder, k))) {
      throw std::runtime_error("cannot write map " + std::to_string(k) + " in " + folder);
    }
    if (large) {
      for (const char* extension : kMapExtensions) {
        (k < kSwitchedMaps ? folders.gameFiles : folders.backupFiles)
            .push_back(MapBaseName(k) + extension);
      }
    }
  }
  return made.emplace(maps, std::move(folders)).first->second;
}

namespace {

std::uint64_t Mixed(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A size between `low` and `high`, as many of each doubling as of the next: a player's files are
// mostly small, and the larger ever fewer.
std::size_t SpreadSize(std::uint64_t random, std::size_t low, std::size_t high) {
  const double at = static_cast<double>(random >> 11) / static_cast<double>(1ull << 53);
  return static_cast<std::size_t>(static_cast<double>(low) *
                                  std::pow(static_cast<double>(high) / low, at));
}

// What one map of the duplicates' folders holds: the level its descriptor names, the seed of
// its sizes and bytes, and where it differs from the map of the same seed.
struct MapContent {
  std::size_t level = 0;
  std::uint64_t seed = 0;
  enum class Change { kNone, kMiddleOfLab, kEndOfLab } change = Change::kNone;
};

std::string Descriptor(const MapContent& content) {
  const std::uint64_t random = Mixed(content.seed * 3);
  std::string text = "[level]\r\nNAME: Level " + std::to_string(content.level) +
                     "\r\nAUTHOR: Player " + std::to_string(random % 997) + "\r\nABOUT: ";
  const std::size_t size = 160 + static_cast<std::size_t>((random >> 16) % 480);
  for (std::uint64_t letter = random; text.size() + 2 < size;
       letter = letter * 6364136223846793005ull + 1) {
    text.push_back(static_cast<char>('a' + (letter >> 59) % 26));
  }
  return text + "\r\n";
}

void FillBytes(std::string& bytes, std::size_t size, std::uint64_t seed) {
  bytes.resize(size);
  std::uint64_t state = Mixed(seed) | 1;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes.data() + at, &state, 8);
  }
  for (; at < size; ++at) {
    bytes[at] = static_cast<char>(Mixed(seed + at));
  }
}

bool WriteContent(const std::string& folder, const std::string& stem, const MapContent& content,
                  std::string& bytes, std::uint64_t& written) {
  const std::string base = folder + "/" + stem;
  const std::string descriptor = Descriptor(content);
  const std::uint64_t random = Mixed(content.seed * 3 + 1);
  std::size_t lab = SpreadSize(random, 8 << 10, 64 << 10);
  if (random % 37 == 0) {
    lab = Mixed(random) % 10 == 0 ? SpreadSize(Mixed(random + 1), 1 << 20, 4 << 20)
                                  : SpreadSize(Mixed(random + 1), 64 << 10, 1 << 20);
  }
  const std::size_t itm = SpreadSize(Mixed(content.seed * 3 + 2), 1 << 10, 16 << 10);
  if (!WriteNew(base + ".rcm", descriptor)) {
    return false;
  }
  FillBytes(bytes, lab, content.seed * 5 + 1);
  if (content.change == MapContent::Change::kMiddleOfLab) {
    bytes[lab / 2] = static_cast<char>(~bytes[lab / 2]);
  } else if (content.change == MapContent::Change::kEndOfLab) {
    bytes[lab - 1] = static_cast<char>(~bytes[lab - 1]);
  }
  if (!WriteNew(base + ".lab", bytes)) {
    return false;
  }
  FillBytes(bytes, itm, content.seed * 5 + 2);
  written += descriptor.size() + lab + itm;
  return WriteNew(base + ".itm", bytes);
}

}  // namespace

// The maps that are someone's duplicate or version, in a run of 50,000 or more (N) game maps:
// - backup maps N to N+149: copies of game maps 7, 207, 407 ... under their own names;
// - backup maps N+150 to N+249: under the names of game maps 30000, 30150 ...; a quarter are
//   copies of them, a quarter other maps of the same level (other sizes), a quarter differ from
//   them in a byte in the middle of the .lab, a quarter in its last byte;
// - game maps N-100 to N-51: copies of game maps 107, 307, 507 ...;
// - game maps N-50 to N-1: maps of their own naming the levels of game maps 45000, 45010 ...
const DuplicateFolders& DuplicateFoldersFor(std::size_t maps) {
  static std::map<std::size_t, DuplicateFolders> made;
  if (auto found = made.find(maps); found != made.end()) {
    return found->second;
  }
  if (maps < 50000) {
    throw std::runtime_error("the duplicates' folders are made for 50,000 maps or more");
  }
  DuplicateFolders folders;
  folders.maps = maps;
  folders.duplicateGroups = 150 + 25 + 50;
  folders.versionGroups = 75 + 50;
  // Kept between runs where VEXIM_BENCH_CACHE names a folder: the folders are made there once,
  // and a file written last says they are whole and how many bytes they hold. The name carries
  // the layout's version, so that folders made by an older layout are never taken for these.
  const char* cache = std::getenv("VEXIM_BENCH_CACHE");
  std::string home;
  std::string whole;
  if (cache != nullptr && *cache != '\0') {
    std::error_code error;
    std::filesystem::create_directories(cache, error);
    home = std::string(cache) + "/duplicates-1-" + std::to_string(maps);
    whole = home + "/whole";
    if (FILE* in = std::fopen(whole.c_str(), "r")) {
      unsigned long long bytes = 0;
      const bool read = std::fscanf(in, "%llu", &bytes) == 1;
      std::fclose(in);
      if (read) {
        folders.bytes = bytes;
        folders.game = home + "/game";
        folders.backup = home + "/backup";
        return made.emplace(maps, std::move(folders)).first->second;
      }
    }
    // Left half made by a run that was stopped.
    std::filesystem::remove_all(home, error);
    MakeFolder(home);
  } else {
    home = MakeFolder(Root() + "/duplicates-" + std::to_string(maps));
  }
  folders.game = MakeFolder(home + "/game");
  folders.backup = MakeFolder(home + "/backup");
  std::string bytes;
  const auto write = [&](const std::string& folder, std::size_t k, const MapContent& content) {
    if (!WriteContent(folder, MapBaseName(k), content, bytes, folders.bytes)) {
      throw std::runtime_error("cannot write map " + std::to_string(k) + " in " + folder);
    }
  };
  const auto own = [](std::size_t k) { return MapContent{k, k, MapContent::Change::kNone}; };
  for (std::size_t k = 0; k < maps; ++k) {
    if (k >= maps - 50) {
      write(folders.game, k, {45000 + 10 * (k - (maps - 50)), k, MapContent::Change::kNone});
    } else if (k >= maps - 100) {
      write(folders.game, k, own(107 + 200 * (k - (maps - 100))));
    } else {
      write(folders.game, k, own(k));
    }
  }
  for (std::size_t k = maps; k < maps + maps / 10; ++k) {
    const std::size_t i = k - maps;
    if (i < 150) {
      write(folders.backup, k, own(7 + 200 * i));
    } else if (i < 250) {
      const std::size_t of = 30000 + 150 * (i - 150);
      static constexpr MapContent::Change kChanges[] = {
          MapContent::Change::kNone, MapContent::Change::kNone, MapContent::Change::kMiddleOfLab,
          MapContent::Change::kEndOfLab};
      const std::size_t variant = (i - 150) % 4;
      write(folders.backup, of, {of, variant == 1 ? k : of, kChanges[variant]});
    } else {
      write(folders.backup, k, own(k));
    }
  }
  if (!whole.empty() &&
      !WriteNew(whole, std::to_string(static_cast<unsigned long long>(folders.bytes)) + "\n")) {
    throw std::runtime_error("cannot write " + whole);
  }
  return made.emplace(maps, std::move(folders)).first->second;
}

const std::string& ScratchFolder() {
  static const std::string folder = MakeFolder(Root() + "/scratch");
  return folder;
}

const std::string& StateFolder() {
  static const std::string folder = MakeFolder(Root() + "/state");
  return folder;
}

std::string NewDataFolder() {
  static std::size_t made = 0;
  return MakeFolder(Root() + "/data-" + std::to_string(made++));
}

void RemoveBenchmarkFolders() {
  if (root.empty()) {
    return;
  }
  // Only the folder mkdtemp gave us, and nothing outside it: remove_all does not follow links.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  root.clear();
  AllFolders().clear();
}

bool WaitForSettledFolders(const std::string& game, const std::string& backup) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const std::string* path : {&game, &backup}) {
    auto folder = platform::NativeSystem().OpenDirectory(*path);
    while (folder && !folder->EntriesMark()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!folder) {
      return false;
    }
  }
  return true;
}

}  // namespace vexim::bench
