// SPDX-License-Identifier: GPL-3.0-or-later
// "Refresh" on the real main window, on the offscreen platform, until both lists are shown;
// a keystroke in its filter over the same lists, on the level names and on the player's notes;
// and tags given to every map at once. The window keeps the player's notes as the program
// does: in a library of notes of its own (a data folder made for the run), which knows every
// map listed, with tags on a tenth of them and a star on a hundredth.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/platform/platform.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/player_notes.h"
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

// A library of notes of its own, new and empty, for the session made next.
void UseNewLibrary() {
  ::setenv("XDG_DATA_HOME", NewDataFolder().c_str(), 1);
}

// A long-standing player's notes on the maps among `keys` (which the library knows): every
// tenth map tagged "lan" and "2v2", every hundredth a favourite. False where the library did
// not take them.
bool GiveNotes(PlayerNotes& notes, const std::vector<std::string>& keys) {
  std::vector<std::string> tagged;
  std::vector<std::string> favourites;
  for (const std::string& key : keys) {
    const long number = MapNumberOfKey(key);
    if (number >= 0 && number % 10 == 0) {
      tagged.push_back(key);
    }
    if (number >= 0 && number % 100 == 0) {
      favourites.push_back(key);
    }
  }
  return notes.Available() &&
         notes.ChangeTags(tagged, {QStringLiteral("lan"), QStringLiteral("2v2")}, {}) &&
         notes.SetFavourite(favourites, true);
}

// A session on the benchmark's folders, the lists shown once and the notes given to every map
// listed; nothing after reporting why it could not be had.
struct RefreshedWindow {
  std::unique_ptr<Session> session;
  QPushButton* refresh = nullptr;
  std::vector<std::string> keys;  // both sides' maps, stock levels aside
};

std::optional<RefreshedWindow> OpenRefreshed(benchmark::State& state, const MapFolders& folders) {
  UseNewLibrary();
  RefreshedWindow window;
  window.session = std::make_unique<Session>(platform::NativeSystem());
  Session& session = *window.session;
  // The folders are set here, not by the start-up sequence.
  if (auto* timer = session.mainWindow->findChild<QTimer*>(QStringLiteral("Timer1"))) {
    timer->stop();
  }
  session.library.settings.gameDirectory = folders.game;
  session.library.settings.backupDirectory = folders.backup;
  session.library.settings.sortByFile = true;
  session.library.settings.stockLevelsListed = true;
  window.refresh = session.mainWindow->findChild<QPushButton*>(QStringLiteral("Button7"));
  if (window.refresh == nullptr) {
    state.SkipWithError("the main window has no Button7");
    return std::nullopt;
  }
  ShowLists(session);
  // The first listing: the library comes to know every map, as the program notes them.
  window.refresh->click();
  ShowLists(session);
  session.notes.NoteListedMaps();
  for (const MapSide side : {GameSide, BackupSide}) {
    for (const MapKey& key : session.library.Side(side).keys) {
      if (MapNumberOfKey(key) >= 0) {
        window.keys.push_back(key);
      }
    }
  }
  if (window.keys.size() != folders.maps + folders.maps / 10 ||
      !GiveNotes(session.notes, window.keys)) {
    state.SkipWithError("the library of notes does not know every map");
    return std::nullopt;
  }
  ShowLists(session);
  return window;
}

// Whether the library knows every map of `keys`.
bool KnowsEvery(const PlayerNotes& notes, const std::vector<std::string>& keys) {
  return std::all_of(keys.begin(), keys.end(),
                     [&](const std::string& key) { return notes.Find(key) != nullptr; });
}

}  // namespace

// Each refresh is followed, as in the program, by the join of the listing with the notes
// (PlayerNotes::NoteListedMaps, from a zero timer once the counts are shown), which runs
// while the lists are shown.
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
  std::optional<RefreshedWindow> window = OpenRefreshed(state, *folders);
  if (!window) {
    return;
  }
  Session& session = *window->session;

  for (auto _ : state) {
    window->refresh->click();
    ShowLists(session);
  }
  if (session.mainWindow->ListBox(GameSide).Count() != folders->maps + kStockRows ||
      session.mainWindow->ListBox(BackupSide).Count() != folders->maps / 10) {
    state.SkipWithError("the window does not list every map");
  }
  if (!KnowsEvery(session.notes, window->keys)) {
    state.SkipWithError("the notes lost maps");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(folders->maps));
}

namespace {

// Map k's level name: "Level k", and with `someDust` every third "Dust Bowl k".
std::string LevelName(std::size_t k, bool someDust) {
  return (someDust && k % 3 == 0 ? "Dust Bowl " : "Level ") + std::to_string(k);
}

// The rows of maps `first` to `first + count - 1` as a refresh hands them to a list: the level
// names and the descriptors' file names of the benchmark's folders.
void FillList(MapListBox& list, std::size_t first, std::size_t count, bool someDust) {
  std::vector<std::string> names;
  std::vector<std::string> files;
  names.reserve(count);
  files.reserve(count);
  for (std::size_t k = first; k < first + count; ++k) {
    names.push_back(LevelName(k, someDust));
    files.push_back(MapBaseName(k) + ".rcm");
  }
  list.Clear();
  list.Append(names);
  list.SetRowFiles(files, 0);
}

// What a filter benchmark types, and which of the game maps its whole query shows.
struct Typed {
  const char* query;
  bool withNotes;  // the maps carry the player's notes, and every third is a "Dust Bowl"
  bool (*shows)(std::size_t k);
};

// One keystroke in the filter, with N game maps and N/10 parked listed: the query typed letter
// by letter and taken back again, each step timed from the field's new text until the lists
// are laid out and painted. Broad steps and narrow ones take turns, as they do for the user.
// The lists come straight from memory; no folder is read.
void TypeInFilter(benchmark::State& state, const Typed& typed) {
  const auto maps = static_cast<std::size_t>(state.range(0));
  InScratchFolder scratch;
  if (!scratch.entered()) {
    state.SkipWithError("cannot enter the scratch folder");
    return;
  }
  UseNewLibrary();
  Session session(platform::NativeSystem());
  if (auto* timer = session.mainWindow->findChild<QTimer*>(QStringLiteral("Timer1"))) {
    timer->stop();
  }
  MainWindow& window = *session.mainWindow;
  FillList(window.ListBox(GameSide), 0, maps, typed.withNotes);
  FillList(window.ListBox(BackupSide), maps, maps / 10, typed.withNotes);
  if (typed.withNotes) {
    std::vector<std::string> keys;
    for (std::size_t k = 0; k < maps + maps / 10; ++k) {
      keys.push_back(MapKeyOf(k));
    }
    session.notes.NoteInstalled(keys);
    if (!KnowsEvery(session.notes, keys) || !GiveNotes(session.notes, keys)) {
      state.SkipWithError("the library of notes does not know every map");
      return;
    }
  }
  window.OpenFilter();
  auto* field = window.findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
  if (field == nullptr) {
    state.SkipWithError("the main window has no FilterEdit");
    return;
  }
  ShowLists(session);

  const QString query = QString::fromUtf8(typed.query);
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
  field->setText(query);
  std::size_t shown = 0;
  for (std::size_t k = 0; k < maps; ++k) {
    shown += typed.shows(k) ? 1 : 0;
  }
  const MapListBox& game = window.ListBox(GameSide);
  if (game.Count() != maps || game.ShownCount() != shown || shown == 0 || shown == maps) {
    state.SkipWithError("the filter does not show what it should");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(maps + maps / 10));
}

}  // namespace

// "level 12" over the level names ("l" shows every map; the whole query shows Level 12,
// Level 120 to 129, Level 312 and so on).
void BM_Filter(benchmark::State& state) {
  TypeInFilter(state, {"level 12", false, [](std::size_t k) {
                         return std::to_string(k).find("12") != std::string::npos;
                       }});
}

// A tag: every tenth map has it.
void BM_FilterTag(benchmark::State& state) {
  TypeInFilter(state, {"tag:lan", true, [](std::size_t k) { return k % 10 == 0; }});
}

// A tag, a word of the level names and the favourites left out.
void BM_FilterTagWordFav(benchmark::State& state) {
  TypeInFilter(state, {"tag:lan dust -fav", true,
                       [](std::size_t k) { return k % 10 == 0 && k % 3 == 0 && k % 100 != 0; }});
}

// Tags given to every game map at once (one step of the history), as from the Tags... command
// on all of them selected: written to the library, read back from it, and the lists shown
// again. The tag is taken away again between the runs, untimed.
void BM_TagMaps(benchmark::State& state) {
  const MapFolders* folders = FoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  InScratchFolder scratch;
  if (!scratch.entered()) {
    state.SkipWithError("cannot enter the scratch folder");
    return;
  }
  std::optional<RefreshedWindow> window = OpenRefreshed(state, *folders);
  if (!window) {
    return;
  }
  Session& session = *window->session;
  std::vector<std::string> keys;
  for (const MapKey& key : session.library.Side(GameSide).keys) {
    if (MapNumberOfKey(key) >= 0) {
      keys.push_back(key);
    }
  }
  const QStringList tag{QStringLiteral("ctf")};

  for (auto _ : state) {
    if (!session.notes.ChangeTags(keys, tag, {})) {
      state.SkipWithError("the library did not take the tags");
      break;
    }
    ShowLists(session);
    state.PauseTiming();
    const bool given = std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
      return session.notes.Find(key)->tags.contains(QStringLiteral("ctf"));
    });
    const bool takenAway = session.notes.ChangeTags(keys, {}, tag);
    ShowLists(session);
    state.ResumeTiming();
    if (!given || !takenAway) {
      state.SkipWithError("the tags did not come, or would not go");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(keys.size()));
}

}  // namespace vexim::bench
