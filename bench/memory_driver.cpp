// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory with a catalogue listed: makes a game folder of N maps (and a backup folder of
// N/10), refreshes once, shows the lists and prints the process's peak resident size. Run it
// with 0 and with 50000 maps; the difference is what the catalogue costs.
//
//   vexim_bench_memory [--window] MAPS
//
// With --window the real main window does the refresh (offscreen), with the player's notes as
// a long-standing player has them: a library of notes of the run's own that knows every map,
// with tags on a tenth of them and a star on a hundredth, made beforehand in a process of its
// own so that making it is not counted. Without, the core does the refresh with the fake user
// interface.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "core/catalogue/refresh.h"
#include "core/operations/library.h"
#include "core/platform/platform.h"
#include "fake_user_interface.h"
#include "map_folders.h"

#ifdef VEXIM_BENCH_WINDOW
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "notes/notes_database.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/session.h"
#endif

namespace {

using namespace vexim;

long PeakResidentKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// Rows listed on both sides, or -1 when the refresh failed.
long RefreshWithCore(const bench::MapFolders& folders) {
  testing::FakeUserInterface userInterface;
  Library library(platform::NativeSystem(), userInterface);
  library.settings.gameDirectory = folders.game;
  library.settings.backupDirectory = folders.backup;
  if (RefreshCatalogue(library) != RefreshResult::kDone) {
    return -1;
  }
  return static_cast<long>(userInterface.game.Count() + userInterface.backup.Count());
}

#ifdef VEXIM_BENCH_WINDOW
bool WriteNotes(std::size_t maps) {
  platform::System& system = platform::NativeSystem();
  NotesDatabase::Opening opening;
  std::unique_ptr<NotesDatabase> notes =
      NotesDatabase::Open(system, NotesDatabase::DefaultPath(system), opening);
  if (notes == nullptr) {
    return false;
  }
  std::vector<std::pair<std::string, std::int64_t>> seen;
  std::vector<std::string> tagged;
  std::vector<std::string> favourites;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  for (std::size_t k = 0; k < maps + maps / 10; ++k) {
    seen.emplace_back(bench::MapKeyOf(k), now);
    if (k % 10 == 0) {
      tagged.push_back(bench::MapKeyOf(k));
    }
    if (k % 100 == 0) {
      favourites.push_back(bench::MapKeyOf(k));
    }
  }
  const std::vector<std::string> tags{"lan", "2v2"};
  return notes->NoteFirstSeen(seen) && notes->ChangeTags(tagged, tags, {}) &&
         notes->SetFavourite(favourites, true);
}

// The library of notes for `maps` maps, written by a child process: its memory is its own.
bool PrepareNotes(std::size_t maps) {
  const pid_t child = ::fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    ::_exit(WriteNotes(maps) ? 0 : 1);  // without the parent's handlers at exit
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long RefreshWithWindow(const bench::MapFolders& folders) {
  // The start-up sequence would read and write a settings file in the working directory.
  if (::chdir(bench::ScratchFolder().c_str()) != 0) {
    return -1;
  }
  Session session(platform::NativeSystem());
  session.mainWindow->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
  session.library.settings.gameDirectory = folders.game;
  session.library.settings.backupDirectory = folders.backup;
  QCoreApplication::processEvents();
  session.mainWindow->findChild<QPushButton*>(QStringLiteral("Button7"))->click();
  QCoreApplication::processEvents();
  session.mainWindow->repaint();
  QCoreApplication::processEvents();
  return static_cast<long>(session.mainWindow->ListBox(GameSide).Count() +
                           session.mainWindow->ListBox(BackupSide).Count());
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::atexit(bench::RemoveBenchmarkFolders);
  // The window's notes on maps go into a data folder of the run's own, never the user's.
  try {
    ::setenv("XDG_DATA_HOME", bench::NewDataFolder().c_str(), 1);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  bool window = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--window") == 0) {
    window = true;
    ++arg;
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: %s [--window] MAPS\n", argv[0]);
    return 2;
  }
  const auto maps = static_cast<std::size_t>(std::strtoul(argv[arg], nullptr, 10));

#ifdef VEXIM_BENCH_WINDOW
  // Before the application starts its threads: the child only writes the file.
  if (window && !PrepareNotes(maps)) {
    std::fprintf(stderr, "cannot write the library of notes\n");
    return 1;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
#else
  if (window) {
    std::fprintf(stderr, "built without the windows\n");
    return 2;
  }
#endif

  long rows = -1;
  try {
    const bench::MapFolders& folders = bench::FoldersFor(maps);
    if (!bench::WaitForSettledFolders(folders.game, folders.backup)) {
      std::fprintf(stderr, "the folders' entries never settled\n");
      return 1;
    }
    const long before = PeakResidentKiB();
#ifdef VEXIM_BENCH_WINDOW
    rows = window ? RefreshWithWindow(folders) : RefreshWithCore(folders);
#else
    rows = RefreshWithCore(folders);
#endif
    std::printf("maps %zu rows %ld peak_before_refresh_kib %ld peak_kib %ld\n", maps, rows, before,
                PeakResidentKiB());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return rows < 0 ? 1 : 0;
}
