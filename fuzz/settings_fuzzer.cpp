// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file reader on any bytes: it never crashes, reads the same whatever sizes the
// file comes in, takes only what can be written back, and a file it accepts is read back
// unchanged once saved.

#include <cstdint>

#include "core/catalogue/settings.h"
#include "fuzz_support.h"
#include "memory_file.h"
#include "settings_before_read.h"

namespace {

using vexim::Settings;
using vexim::testing::MemoryFile;
using vexim::testing::SettingsBeforeRead;

bool Same(const Settings& a, const Settings& b) {
  return a.gameDirectory == b.gameDirectory && a.backupDirectory == b.backupDirectory &&
         a.exitOnLaunch == b.exitOnLaunch && a.stockLevelsListed == b.stockLevelsListed &&
         a.sortByFile == b.sortByFile;
}

// A directory field goes back into the file as one line: it must not hold what ends a line or
// the text, and must fit the field.
bool FitsALine(const std::string& directory) {
  return directory.size() <= vexim::kMaxDirectoryLength &&
         directory.find_first_of(std::string("\n\r\x1a\0", 4)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<vexim::fuzz::FileInPieces> input = vexim::fuzz::FileInput(data, size);
  if (!input) {
    return 0;
  }
  const auto& [chunk, bytes] = *input;

  Settings whole = SettingsBeforeRead();
  MemoryFile wholeFile(bytes);
  const bool wholeRead = vexim::ReadSettings(wholeFile, whole);

  Settings pieces = SettingsBeforeRead();
  MemoryFile piecesFile(bytes, chunk);
  const bool piecesRead = vexim::ReadSettings(piecesFile, pieces);
  FUZZ_CHECK(wholeRead == piecesRead);
  FUZZ_CHECK(Same(whole, pieces));

  // Fields set before a failure are written back too, so they must fit as well.
  FUZZ_CHECK(FitsALine(whole.gameDirectory));
  FUZZ_CHECK(FitsALine(whole.backupDirectory));

  if (wholeRead) {
    Settings again = SettingsBeforeRead();
    again.exitOnLaunch = !whole.exitOnLaunch;
    again.stockLevelsListed = !whole.stockLevelsListed;
    again.sortByFile = !whole.sortByFile;
    MemoryFile saved(vexim::SaveSettings(whole), chunk);
    FUZZ_CHECK(vexim::ReadSettings(saved, again));
    FUZZ_CHECK(Same(again, whole));
  }
  return 0;
}
