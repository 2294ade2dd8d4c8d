// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Map sets as the windows run them: the game folder saved as a set, a set applied (from a file,
// or as a download carried it), and a saved set exported with its maps as a zip. The work that
// reads map files (hashing them for the set, for the plan of a switch or for the zip) runs on a
// worker thread while the main window is held, with progress after a short delay and a Cancel
// that stops it; the switch itself is the core's journaled moves, on the window thread, where
// the lists follow it.
//
// The player's notes go with the sets: a saved set carries each map's tags and star, and
// applying one offers to add those the player's copies lack. Each map's content, known from its
// files' hashes, is told to the notes on the way, so that a map that comes back under another
// name finds its notes.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/catalogue/hash_cache.h"
#include "core/notes/map_notes.h"
#include "core/sets/map_set.h"

class QFutureWatcherBase;
class QProgressBar;
class QProgressDialog;
class QWidget;

namespace vexim {

class ApplySetDialog;
class Library;
class PlayerNotes;
class SetNameDialog;
struct MapSetPlan;
struct PlannedSet;
struct MadeSet;
struct ExportedSet;

class MapSetFlow final : public QObject {
  Q_OBJECT

 public:
  // Works over `owner`, the main window, which it holds while a worker runs; the sets carry
  // `notes`.
  MapSetFlow(QWidget& owner, Library& library, PlayerNotes& notes);
  // Quitting while the worker runs stops it and waits for it; it only reads.
  ~MapSetFlow() override;

  // Asks for a name and saves the game folder's custom maps as a set of that name.
  void SaveGameFolder();
  // Set files to apply, one after the other: each waits until the start-up has run and no
  // dialog holds the main window.
  void Offer(const QStringList& paths);
  // A set a download carried, its maps just installed (or all here already): it is kept among
  // the player's sets (KeepMapSet), and its plan opens as a file's does, in turn with the files.
  void OfferSet(const vexim::MapSet& set);
  // Asks where to write the zip of the set saved in `setFile`, then writes it with the set's
  // maps found here. A file of the zip's name is never replaced: the player is told and asked
  // again.
  void ExportSet(const QString& setFile);

  SetNameDialog& SaveDialog() const { return *saveDialog_; }
  ApplySetDialog& ApplyDialog() const { return *applyDialog_; }
  // How long the worker runs before its progress shows, in milliseconds.
  void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }
  // The folder the first export's zip of the run is suggested in, in place of the home folder.
  void SetFirstZipFolder(const QString& folder) {
    if (zipFolder_.isEmpty()) {
      zipFolder_ = folder;
    }
  }

  // The main window's start-up has run: set files may be opened from now on.
  void onStartUpDone();

 signals:
  // A set was saved: a note for the main window that names the file written, in full, and what
  // its tooltip adds (nothing yet).
  void saved(const QString& note, const QString& detail);
  // A set was exported: a note for the main window that names the zip written, in full, and what
  // its tooltip adds (nothing yet).
  void exported(const QString& note, const QString& detail);
  // A set file was applied, cancelled or refused: the next one may open.
  void offerDone();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Stage {
    kIdle,
    kNaming,       // the save dialog asks for the set's name
    kHashing,      // the worker hashes the game folder's maps for the set
    kPlanning,     // the worker reads the set file and plans the switch
    kConfirming,   // the Apply Map Set window shows the plan
    kChoosingZip,  // the file dialog asks where the zip of a set goes
    kExporting,    // the worker checks the set's maps and writes them into the zip
    kReporting,    // a message says why a set was not saved, applied or exported
  };

  // A set to apply: from a file (`source` is its path), or as a download carried it.
  struct SetOffer {
    QString source;
    std::optional<MapSet> set;
    // For a set a download carried: how it was kept among the player's sets, in words.
    QString kept;
  };

  // What the worker and the window thread share while the worker runs.
  struct WorkerState {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> cancelled{false};
    std::atomic<int> phase{0};  // an ExportPhase, while an export runs
  };
  static HashProgress ReportTo(WorkerState& worker);

  void onNameChosen(const QString& name, bool replace);
  void onSetMade(MadeSet made);
  void ScheduleNext();
  void TryNext();
  void onPlanned(PlannedSet planned);
  void onApplyChosen();
  // The tags and stars of the set being applied that the player's maps of `keys` lack, by key.
  std::vector<std::pair<std::string, MapNotes>> SetNotesLacking(
      const std::vector<MapKey>& keys) const;
  // Tells the notes the content of the set's maps of `keys`, which hold the set's files.
  void NoteSetContents(const std::vector<MapKey>& keys);
  void AskZipPath(const QString& suggested);
  void onZipChosen(const QString& zipPath);
  void onExported(ExportedSet exported);
  void Finish();
  void ShowFailure(const char* name, const QString& title, const QString& text);
  void StartWork(Stage stage, const QString& title, const QString& label);
  void EndWork();
  void ShowProgress();

  QWidget& owner_;
  Library& library_;
  PlayerNotes& notes_;
  std::unique_ptr<SetNameDialog> saveDialog_;
  std::unique_ptr<ApplySetDialog> applyDialog_;
  Stage stage_ = Stage::kIdle;
  bool startUpDone_ = false;
  std::deque<SetOffer> queue_;
  std::unique_ptr<MapSetPlan> plan_;
  // The set the plan is of, for its maps' notes and content.
  MapSet planSet_;
  WorkerState worker_;
  QPointer<QFutureWatcherBase> running_;
  QProgressDialog* progress_ = nullptr;
  QProgressBar* progressBar_ = nullptr;  // progress_'s bar, which goes with it
  QTimer look_;
  QTimer next_;
  QElapsedTimer workTime_;
  int progressDelayMs_ = 500;
  // The set file being exported, and the folder the last zip went into in this run.
  QString exportSource_;
  QString zipFolder_;
  int phaseShown_ = -1;
};

}  // namespace vexim
