// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installing maps from downloads, as the windows run it: files dropped on a list or given on
// the command line are planned, confirmed in the Install Maps window, then installed, one
// download at a time, and only while the main window is the user's.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "map_side.h"

class QMessageBox;
class QProgressDialog;
class QWidget;

namespace vexim {

class EntrySource;
class Dialog;
class InstallDialog;
class Library;
class MapListBox;
struct InstallPlan;
struct InstallProgress;

class InstallFlow final : public QObject {
  Q_OBJECT

 public:
  // Takes drops of local files on the two lists, which `owner` (the main window) holds; offers
  // wait while the owner is disabled, and until the start-up is done.
  InstallFlow(QWidget& owner, MapListBox& gameList, MapListBox& backupList, Library& library);
  ~InstallFlow() override;

  // Files to install into `side`'s folder: each archive on its own, the other files together.
  // The offer waits until the start-up has run and no dialog holds the main window.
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Pending {
    MapSide side;
    std::vector<std::string> paths;
    bool archive = false;
  };

  void TryNext();
  void ScheduleNext();
  void ReportWaiting();
  bool Usable() const;
  std::unique_ptr<EntrySource> SourceOf(const Pending& pending) const;
  void onInstallChosen();
  void onInstallIntoBackupChosen();
  void onCancelChosen();
  void Finish();
  void ShowFailure(const QString& text);
  // Shows where the offer's work stands, and says whether the user has not cancelled.
  bool Progress(const InstallProgress& progress);
  // Starts timing a stretch of work, after which the progress window shows if it runs long.
  void StartTiming();
  // The progress window goes once the offer is done with.
  void EndProgress();

  MapListBox& ListBox(MapSide side) const { return *lists_[static_cast<std::size_t>(side)]; }

  QWidget& owner_;
  std::array<MapListBox*, 2> lists_;
  Library& library_;
  bool startUpDone_ = false;
  std::deque<Pending> queue_;
  std::unique_ptr<InstallDialog> dialog_;
  std::unique_ptr<EntrySource> source_;
  std::unique_ptr<InstallPlan> plan_;
  QPointer<QMessageBox> failure_;
  // One progress window for each offer, from reading the source to placing the maps; hidden
  // while the confirmation is open.
  QProgressDialog* progress_ = nullptr;
  QElapsedTimer workTime_;
  bool progressShown_ = false;
  int barValue_ = 0;
  bool archive_ = false;  // whether the offer's source is an archive
  int progressDelayMs_ = 500;
  bool working_ = false;
  bool scheduled_ = false;
  std::size_t reportedWaiting_ = 0;
};

// The files given on the command line, as absolute paths; Qt's own options are already gone.
QStringList FilesOfCommandLine(int argc, char* argv[]);
// Offers them for the game folder, as the file manager's "Open With" means them.
void OfferCommandLine(InstallFlow& install, int argc, char* argv[]);

}  // namespace vexim
