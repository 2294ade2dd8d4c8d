// SPDX-License-Identifier: GPL-3.0-or-later
// The install's plan on any bytes taken for a downloaded archive: libarchive reads them from
// memory, the archives inside them one level deep, and the plan groups and checks what it finds
// against two empty folders; nothing is written. Whatever the bytes, a plan either names why it
// refuses or is whole: each map has its descriptor and a key of its own, each file a name of its
// own that can only land directly in the target and belongs to its map's key, every entry read
// from an archive inside follows that archive's own entry, which lies directly in the download,
// and no more is to be written than the bounds allow.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "archive/archive_source.h"
#include "core/install/map_install.h"
#include "core/text.h"
#include "fuzz_support.h"

namespace {

// A game folder and a backup folder, empty, made once for the run and removed at its end.
class EmptyFolders {
 public:
  EmptyFolders() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vexim-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    root_ = pattern;
    folders.game = root_ + "/game";
    folders.backup = root_ + "/backup";
    FUZZ_CHECK(::mkdir(folders.game.c_str(), 0700) == 0);
    FUZZ_CHECK(::mkdir(folders.backup.c_str(), 0700) == 0);
  }
  ~EmptyFolders() {
    ::rmdir(folders.game.c_str());
    ::rmdir(folders.backup.c_str());
    ::rmdir(root_.c_str());
  }

  vexim::InstallFolders folders;

 private:
  std::string root_;
};

bool StaysInTheTarget(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
         name.size() <= 255;
}

std::string UpperCased(std::string text) {
  return vexim::UpperCaseInPlace(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static EmptyFolders empty;
  // Small bounds, so that no one input runs long; the ratio is the product's.
  vexim::InstallLimits limits;
  limits.maxUnpackedBytes = 16 << 20;
  limits.maxEntries = 2000;

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto source = vexim::OpenArchiveBytes(bytes, "download.zip");
  auto plan =
      vexim::PlanInstall(vexim::platform::NativeSystem(), *source, empty.folders, {}, limits);
  if (!plan.ok()) {
    FUZZ_CHECK(!vexim::DescribeInstallError(plan.error()).empty());
    return 0;
  }

  const vexim::InstallPlan& whole = plan.value();
  FUZZ_CHECK(whole.entries.size() <= limits.maxEntries);
  FUZZ_CHECK(whole.bytesToWrite <= limits.maxUnpackedBytes);
  std::set<vexim::MapKey> keys;
  std::set<std::string> names;
  std::uint64_t bytesToWrite = 0;
  for (const vexim::PlannedMap& map : whole.maps) {
    FUZZ_CHECK(keys.insert(map.key).second);
    FUZZ_CHECK(vexim::KeyOfEntry(map.descriptor) == map.key);
    bool descriptorAmongFiles = false;
    for (const std::string& file : map.files) {
      FUZZ_CHECK(StaysInTheTarget(file));
      FUZZ_CHECK(vexim::KeyOfEntry(file) == map.key);
      FUZZ_CHECK(names.insert(UpperCased(file)).second);
      descriptorAmongFiles = descriptorAmongFiles || file == map.descriptor;
    }
    FUZZ_CHECK(descriptorAmongFiles);
    bytesToWrite += map.bytes;
  }
  FUZZ_CHECK(bytesToWrite == whole.bytesToWrite);
  for (std::size_t i = 0; i < whole.entries.size(); ++i) {
    const vexim::PlannedEntry& entry = whole.entries[i];
    if (entry.container) {
      FUZZ_CHECK(*entry.container < i);
      const vexim::PlannedEntry& archive = whole.entries[*entry.container];
      FUZZ_CHECK(archive.content == vexim::EntryContent::kArchive && !archive.container);
    }
    // The map set carried is read from the download's own entries only, and is no map's file.
    if (entry.mapSet) {
      FUZZ_CHECK(!entry.map && !entry.container && entry.kind == vexim::EntryKind::kFile);
    }
    if (entry.map) {
      FUZZ_CHECK(*entry.map < whole.maps.size());
      FUZZ_CHECK(entry.kind == vexim::EntryKind::kFile);
      FUZZ_CHECK(vexim::KeyOfEntry(entry.name) == whole.maps[*entry.map].key);
    }
  }
  for (const vexim::LeftOut& left : whole.leftOut) {
    FUZZ_CHECK(!vexim::LeftOutText(left).empty());
  }
  // A set offered is sound: it reads back as itself; one that is not is said why.
  FUZZ_CHECK(!(whole.mapSet && !whole.mapSetProblem.empty()));
  if (whole.mapSet) {
    const auto again = vexim::ParseMapSet(vexim::MapSetText(*whole.mapSet));
    FUZZ_CHECK(again.index() == 0 && std::get<0>(again) == *whole.mapSet);
  }
  return 0;
}
