// SPDX-License-Identifier: GPL-3.0-or-later
// "Refresh" on the real main window, on the offscreen platform, until both lists are shown.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "bench_support.h"
#include "core/platform/platform.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/session.h"

namespace vexim::bench {

namespace {

constexpr std::size_t kStockRows = 11;

// Lets the window lay out and paint everything the refresh changed, as the user would see it.
void ShowLists(Session& session) {
  QCoreApplication::processEvents();
  session.mainWindow->repaint();
  QCoreApplication::processEvents();
}

// Runs the window in a folder of our own: the start-up sequence reads and writes the settings
// file in the working directory, and that must never be the user's.
class InScratchFolder {
 public:
  InScratchFolder() {
    std::string here(4096, '\0');
    if (::getcwd(here.data(), here.size()) != nullptr) {
      previous_ = here.c_str();
    }
    entered_ = ::chdir(ScratchFolder().c_str()) == 0;
  }
  ~InScratchFolder() {
    if (!previous_.empty()) {
      (void)::chdir(previous_.c_str());
    }
  }
  InScratchFolder(const InScratchFolder&) = delete;
  InScratchFolder& operator=(const InScratchFolder&) = delete;
  bool entered() const { return entered_; }

 private:
  std::string previous_;
  bool entered_ = false;
};

}  // namespace

void BM_WindowRefresh(benchmark::State& state) {
  const MapFolders* folders = FoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  InScratchFolder scratch;
  if (!scratch.entered()) {
    state.SkipWithError("cannot enter the scratch folder");
    return;
  }
  Session session(platform::NativeSystem());
  // The folders are set here, not by the start-up sequence.
  if (auto* timer = session.mainWindow->findChild<QTimer*>(QStringLiteral("Timer1"))) {
    timer->stop();
  }
  session.library.settings.gameDirectory = folders->game;
  session.library.settings.backupDirectory = folders->backup;
  session.library.settings.sortByFile = true;
  session.library.settings.stockLevelsListed = true;
  auto* refresh = session.mainWindow->findChild<QPushButton*>(QStringLiteral("Button7"));
  if (refresh == nullptr) {
    state.SkipWithError("the main window has no Button7");
    return;
  }
  ShowLists(session);

  for (auto _ : state) {
    refresh->click();
    ShowLists(session);
  }
  if (session.mainWindow->ListBox(GameSide).Count() != folders->maps + kStockRows ||
      session.mainWindow->ListBox(BackupSide).Count() != folders->maps / 10) {
    state.SkipWithError("the window does not list every map");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(folders->maps));
}

}  // namespace vexim::bench
