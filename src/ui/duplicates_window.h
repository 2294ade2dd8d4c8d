// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Find Duplicates: the maps of both folders that hold the same content, and the versions of one
// map, group by group, each map with its folder, level name, key and files. The search reads
// files on a worker thread while the main window is held, with its progress here and a Cancel;
// this window stays open beside the main window afterwards, and holds nothing.
//
// On a map chosen in a group the player keeps that one and sends the group's others to the
// Trash, or parks those in the game folder (onto the versions shelf where their names are taken
// in the backup folder): asked first, never by itself, and each action one step for Ctrl+Z. Only
// maps still as the search found them are touched.
//
// After the groups come the maps on the versions shelf, each said to be the same as a folder's
// map where it holds the same files; one can be taken back into a map folder. Nothing on the
// shelf is ever deleted from here.

#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/duplicates/duplicates.h"
#include "core/duplicates/keep_one.h"
#include "core/duplicates/shelf_maps.h"
#include "ui/dialog.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexim {

class Library;

class DuplicatesWindow final : public Dialog {
  Q_OBJECT

 public:
  // Searches the folders of `library`; `owner` is the main window, held while the worker reads.
  DuplicatesWindow(QWidget& owner, Library& library);
  // A search still running is stopped and waited for; it only reads.
  ~DuplicatesWindow() override;

  // Shows the window and searches; already shown, the window comes to the front as it is.
  void OpenDuplicates();
  // Searches afresh, once the main window is free of other work.
  void Search();
  // Whether a search is running.
  bool Searching() const { return running_ != nullptr; }
  // The lists were read again or changed: the groups shown may no longer hold. They stay, and
  // the window says so; an action on them still checks every map first.
  void FoldersChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the worker and the window thread share while a search runs.
  struct WorkerState {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> cancelled{false};
  };
  // A map of a group, by the indexes of both in what was found.
  struct Chosen {
    std::size_t group = 0;
    std::size_t map = 0;
  };
  // What one search finds: the groups, then the shelf.
  struct Searched {
    DuplicatesFound found;
    ShelfListing shelf;
  };

  void onFound(Searched searched);
  void Fill(std::size_t nearGroup);
  void ShowProgress();
  void UpdateButtons();
  void ShowStatus(const QString& text);
  std::optional<Chosen> ChosenMap() const;
  // The shelf's map chosen, by its index in the shelf's listing.
  std::optional<std::size_t> ChosenShelfMap() const;
  // Whether another map of the chosen one's group is in the game folder, for parking.
  bool OthersInGameFolder(const Chosen& chosen) const;
  void onTreeMenu(const QPoint& position);
  void ShowMenu(const QPoint& position);
  void AskToKeep(bool park);
  // Acts on `group` as it was when the player chose; `at` is where it stood among the groups.
  void Keep(bool park, const DuplicateGroup& group, std::size_t kept, std::size_t at);
  // The maps that parking left in the game folder because the versions shelf did not take them:
  // the player hears which, and why.
  void TellNotParked(const std::vector<NotParked>& maps);
  void AskToTakeBack();
  // Takes the shelf's map back into `side`, as the player was asked.
  void TakeBack(const ShelfMap& map, MapSide side);
  void onCancelClicked();
  void onCloseClicked();

  QWidget& owner_;
  Library& library_;
  WorkerState worker_;
  QPointer<QFutureWatcherBase> running_;
  // The main window is held by this window's search.
  bool holding_ = false;
  // A search is due once the main window is free.
  bool searchDue_ = false;
  // The groups shown are older than the lists.
  bool stale_ = false;
  // The window has had its first place beside the main window.
  bool placed_ = false;
  // The group to show chosen after the next search, where it is still there.
  std::size_t nearGroup_ = 0;
  DuplicatesFound found_;
  ShelfListing shelf_;
  // What the last action did, said again above the groups the search after it finds.
  QString lastAction_;
  std::size_t mapsSearched_ = 0;
  QLabel* status_;
  QTreeWidget* tree_;
  QProgressBar* progress_;
  QPushButton* trash_;
  QPushButton* park_;
  QPushButton* takeBack_;
  QPushButton* again_;
  QPushButton* cancel_;
  QPushButton* close_;
  QMenu* menu_;
  QAction* trashAction_;
  QAction* parkAction_;
  QAction* takeBackAction_;
  QTimer look_;
};

}  // namespace vexim
