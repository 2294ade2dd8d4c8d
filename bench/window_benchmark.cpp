// SPDX-License-Identifier: GPL-3.0-or-later
// "Refresh" on the real main window, on the offscreen platform, until both lists are shown;
// and a keystroke in its filter over the same lists.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <string>
#include <vector>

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

// The process's peak resident size so far, in KiB.
long PeakKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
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

namespace {

// The rows of maps `first` to `first + count - 1` as a refresh hands them to a list: the level
// names and the descriptors' file names of the benchmark's folders.
void FillList(MapListBox& list, std::size_t first, std::size_t count) {
  std::vector<std::string> names;
  std::vector<std::string> files;
  names.reserve(count);
  files.reserve(count);
  for (std::size_t k = first; k < first + count; ++k) {
    names.push_back("Level " + std::to_string(k));
    files.push_back(MapBaseName(k) + ".rcm");
  }
  list.Clear();
  list.Append(names);
  list.SetRowFiles(files, 0);
}

}  // namespace

// One keystroke in the filter, with N game maps and N/10 parked listed: the query typed letter
// by letter and taken back again, each step timed from the field's new text until the lists
// are laid out and painted. Broad steps ("l" shows every map) and narrow ones ("level 12")
// take turns, as they do for the user. The lists come straight from memory; no folder is read.
void BM_Filter(benchmark::State& state) {
  const auto maps = static_cast<std::size_t>(state.range(0));
  InScratchFolder scratch;
  if (!scratch.entered()) {
    state.SkipWithError("cannot enter the scratch folder");
    return;
  }
  Session session(platform::NativeSystem());
  if (auto* timer = session.mainWindow->findChild<QTimer*>(QStringLiteral("Timer1"))) {
    timer->stop();
  }
  MainWindow& window = *session.mainWindow;
  FillList(window.ListBox(GameSide), 0, maps);
  FillList(window.ListBox(BackupSide), maps, maps / 10);
  window.OpenFilter();
  auto* field = window.findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
  if (field == nullptr) {
    state.SkipWithError("the main window has no FilterEdit");
    return;
  }
  ShowLists(session);

  const QString query = QStringLiteral("level 12");
  QStringList steps;
  for (qsizetype length = 1; length <= query.size(); ++length) {
    steps.append(query.left(length));
  }
  for (qsizetype length = query.size() - 1; length >= 0; --length) {
    steps.append(query.left(length));
  }
  // One round of typing first, so that what the lists keep from one keystroke to the next has
  // its full size; the peak must not grow from there on ("peak_kib_added").
  for (const QString& text : steps) {
    field->setText(text);
    ShowLists(session);
  }
  const long peakBefore = PeakKib();
  qsizetype step = 0;
  for (auto _ : state) {
    field->setText(steps[step]);
    ShowLists(session);
    step = (step + 1) % steps.size();
  }
  state.counters["peak_kib_added"] = static_cast<double>(PeakKib() - peakBefore);
  // Level 12, Level 120 to 129, and so on: some maps of the game list, never all.
  field->setText(query);
  const MapListBox& game = window.ListBox(GameSide);
  if (game.Count() != maps || game.ShownCount() == 0 || game.ShownCount() >= maps) {
    state.SkipWithError("the filter does not show what it should");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(maps + maps / 10));
}

}  // namespace vexim::bench
