// SPDX-License-Identifier: GPL-3.0-or-later
// A program of the tests' own that does one move the way the program does it, so that a test
// can kill a real process in the middle of it: given a game folder and a backup folder, it
// lists both, selects every map of the game folder and moves them all into the backup folder.
// Its journal goes where the state folder of its environment says (XDG_STATE_HOME).
//   vexim_move_helper GAME BACKUP
// Exits with 0 when every map moved, 1 when the move stopped with an error, 2 on a misuse or a
// folder that cannot be listed.

#include <cstdio>
#include <numeric>
#include <vector>

#include "core/catalogue/refresh.h"
#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/platform/platform.h"
#include "fake_user_interface.h"

int main(int argc, char** argv) {
  using namespace vexim;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s GAME BACKUP\n", argv[0]);
    return 2;
  }
  testing::FakeUserInterface userInterface;
  Library library(platform::NativeSystem(), userInterface);
  library.settings.gameDirectory = argv[1];
  library.settings.backupDirectory = argv[2];
  library.settings.stockLevelsListed = false;
  if (RefreshCatalogue(library) != RefreshResult::kDone) {
    std::fprintf(stderr, "%s: the folders cannot be listed\n", argv[0]);
    return 2;
  }
  std::vector<std::size_t> rows(library.Side(GameSide).keys.size());
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  userInterface.game.Select(rows);
  MoveMaps(library, GameSide);
  for (const std::string& error : userInterface.Errors()) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
  }
  return userInterface.Errors().empty() ? 0 : 1;
}
