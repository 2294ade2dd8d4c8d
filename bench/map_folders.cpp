// SPDX-License-Identifier: GPL-3.0-or-later
#include "map_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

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

}  // namespace vexim::bench
