// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installing maps from downloads, as the windows run it: files dropped on a list or given on
// the command line are planned, confirmed in the Install Maps window, then installed, one
// download at a time, and only while the main window is the user's. The plan and the install
// run on a worker thread, so that the windows stay painted and the Cancel button answers.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/map_side.h"
#include "core/operations/history.h"
#include "core/sets/map_set.h"

class QFutureWatcherBase;
class QProgressDialog;
class QWidget;

namespace vexim {

class EntrySource;
class Dialog;
class InstallDialog;
class Library;
class MapListBox;
class OwnFolderWork;
struct InstallPlan;
struct InstallProgress;
struct InstallReport;
template <typename T>
class InstallResult;

class InstallFlow final : public QObject {
  Q_OBJECT

 public:
  // Takes drops of local files on the two lists, which `owner` (the main window) holds; offers
  // wait while the owner is disabled, and until the start-up is done.
  InstallFlow(QWidget& owner, MapListBox& gameList, MapListBox& backupList, Library& library);
  // Quitting while the worker runs cancels its work and waits for it: an install takes back
  // what it had placed, and leaves every map whole on one side.
  ~InstallFlow() override;

  // Files to install into `side`'s folder: each archive on its own, the other files together.
  // The offer waits until the start-up has run and no dialog holds the main window. Map set
  // files among them are not installed but handed on (mapSetsOffered).
  void Offer(MapSide side, const QStringList& paths);

  // The confirmation window, once an offer has needed it.
  InstallDialog* Dialog() const { return dialog_.get(); }
  // How long a plan or an install runs before its progress shows, in milliseconds.
  void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }

  // The main window's start-up has run: offers may start from now on.
  void onStartUpDone();

 signals:
  // An offer was installed, cancelled or refused: the next one may start.
  void offerDone();
  // How many offers wait behind a dialog, an error or an install that holds the main window.
  void waitingChanged(int count);
  // The confirmation window was made, on the first offer that needs it.
  void dialogCreated(vexim::Dialog* dialog);
  // An archive that carried a map set beside its maps was installed, and the offer is done
  // with: the windows may offer to apply the set. Told just before offerDone.
  void mapSetOffered(const vexim::MapSet& set);
  // Maps were installed into a side, by key: they came now.
  void mapsInstalled(vexim::MapSide side, const std::vector<std::string>& keys);
  // Map set files were given (on the command line, handed over or dropped): to be applied.
  void mapSetsOffered(const QStringList& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Pending {
    MapSide side;
    std::vector<std::string> paths;
    bool archive = false;
  };

  // Where the flow stands; one offer at a time is past kIdle.
  enum class Stage {
    kIdle,        // the next offer may start, once the main window is the user's
    kPlanning,    // the worker reads the source for the plan
    kConfirming,  // the confirmation shows the plan and waits for the user
    kInstalling,  // the worker unpacks and places the maps
    kReporting,   // a message says why the offer failed, or what it left out
  };

  // Where the worker's work stands, as the bar shows it: `bar` is out of kBarEnd, or negative
  // while the source's size is not known; `phase` is an InstallPhase, or negative before the
  // first report. One value, so that a look never sees a phase with another phase's figure.
  struct Shown {
    std::int32_t phase = -1;
    std::int32_t bar = -1;
  };
  // All that the worker and the window thread share while the worker runs: the worker stores
  // its latest progress and reads the cancel, the window thread the other way round.
  struct WorkerState {
    std::atomic<Shown> shown{Shown{}};
    std::atomic<bool> cancelled{false};
  };

  // The worker's progress reports, stored for the progress window to look at; each answers
  // whether the user has not cancelled.
  static std::function<bool(const InstallProgress&)> ReportTo(WorkerState& worker);

  void TryNext();
  void ScheduleNext();
  void ReportWaiting();
  bool Usable() const;
  std::unique_ptr<EntrySource> SourceOf(const Pending& pending) const;
  void onPlanned(InstallResult<InstallPlan> plan);
  void onInstallChosen();
  void onInstallIntoBackupChosen();
  void onCancelChosen();
  void onInstalled(InstallResult<InstallReport> report);
  void Finish();
  void ShowFailure(const QString& text);
  // The main window is held and the progress timed while the worker runs `stage`.
  void StartWork(Stage stage);
  // The worker is done: its last progress shows, and the main window is the user's again.
  void EndWork();
  // UpdateProgress, and shows the window once the work has run long enough.
  void ShowProgress();
  // Brings the progress window up to where the worker stands, and passes on the user's cancel.
  void UpdateProgress();
  void ShowPhase(int phase, int bar);
  // The progress window goes once the offer is done with.
  void EndProgress();

  MapListBox& ListBox(MapSide side) const { return *lists_[static_cast<std::size_t>(side)]; }

  QWidget& owner_;
  std::array<MapListBox*, 2> lists_;
  Library& library_;
  bool startUpDone_ = false;
  Stage stage_ = Stage::kIdle;
  std::deque<Pending> queue_;
  std::unique_ptr<InstallDialog> dialog_;
  // The offer's source and plan, from the start of its plan to the end of its install; the
  // worker reads them while it runs, the window thread only before and after.
  std::unique_ptr<EntrySource> source_;
  std::unique_ptr<InstallPlan> plan_;
  WorkerState worker_;
  QPointer<QFutureWatcherBase> running_;  // the worker's run, while it lasts
  // Held on the window thread around the install's run, for the windows it tells.
  std::unique_ptr<OwnFolderWork> ownWork_;
  // One progress window for each offer, from reading the source to placing the maps; hidden
  // while the confirmation is open.
  QProgressDialog* progress_ = nullptr;
  QTimer look_;  // how often the progress window looks at the worker's progress
  QTimer next_;  // the next offer starts from the event loop
  QElapsedTimer workTime_;
  bool progressShown_ = false;
  int barValue_ = 0;
  int phaseShown_ = -1;
  bool archive_ = false;  // whether the offer's source is an archive
  // The player's versions parked for the other versions the offer takes, until the install
  // has put those in (or they go back), and why any stayed where it was.
  std::vector<ParkedVersion> parked_;
  std::vector<std::string> parkingProblems_;
  // The map set the offer's archive carried, once its maps are in: told as the offer ends.
  std::optional<MapSet> offeredSet_;
  int progressDelayMs_ = 500;
  std::size_t reportedWaiting_ = 0;
};

// The files the arguments name, as absolute paths.
QStringList FilesOfCommandLine(const QStringList& arguments);
// Offers them for the game folder, as the file manager's "Open With" means them.
void OfferCommandLine(InstallFlow& install, const QStringList& arguments);

}  // namespace vexim
