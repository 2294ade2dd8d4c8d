// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: the two map lists with their counts and warning, and the buttons that
// start every operation.

#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/map_side.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QShortcut;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace vexim {

class FolderWatch;
class MapListBox;
class ScanProgress;
class Library;
class PlayerNotes;

class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCountLabelWidth = 39;
  static constexpr int kWarningLabelWidth = 169;
  static constexpr int kStartUpDelayMs = 300;
  // A refresh that runs longer than this shows the hourglass, and the window is painted again
  // at least this often while it runs.
  static constexpr int kHourglassDelayMs = 100;
  static constexpr int kPaintIntervalMs = 30;
  // A refresh that runs longer than this shows how far it has got.
  static constexpr int kProgressDelayMs = 1000;
  // The size of the area below the menu bar at the window's first size (the window grows by the
  // menu bar's height, and by the filter's strip while the filter is open).
  static constexpr int kWidth = 496;
  static constexpr int kHeight = 424;
  static constexpr int kFilterBarHeight = 30;

  explicit MainWindow(Library& library);
  ~MainWindow() override;

  // ListBox1 holds the game side, ListBox2 the backup side.
  MapListBox& ListBox(MapSide side);

  // The player's notes on the maps, which the lists show and the Edit menu changes.
  void UseNotes(PlayerNotes& notes);
  // What became of the notes that the player should hear, once: in a message of its own over
  // `front`, the window the player works in, that holds nothing up.
  void TellAboutNotes(const QString& message, QWidget* front);

  // The count display.
  void ShowGameCount(const QString& text);
  void ShowBackupCount(const QString& text);
  void ShowWarning(const QString& text);
  void HideWarning();  // keeps the last text

  void SetBusyCursor(bool busy);

  // Downloads handed over while a dialog holds the window: a small note between the lists,
  // below the launch button; none hides it.
  void ShowDownloadsWaiting(int count);
  // What Ctrl+Z would take back now, in a small note between the lists, above the launch
  // button; empty hides it.
  void ShowUndoable(const QString& next);
  // News of something done that moved no map (a map set saved), for a while in the undo note's
  // place; `detail` (where it went) is its tooltip and is read out with it.
  void ShowNote(const QString& text, const QString& detail);
  // How long such a note shows, in milliseconds.
  static constexpr int kNoteMs = 8000;

  // A long refresh: see Windows::BeginLongWork.
  void BeginLongWork();
  void StillWorking();
  void EndLongWork();
  // How many of the descriptors a long refresh has read: shown once it has run a while.
  void ShowScanProgress(std::size_t read, std::size_t total);
  void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }
  void SetLongWorkTimings(int hourglassDelayMs, int paintIntervalMs) {
    hourglassDelayMs_ = hourglassDelayMs;
    paintIntervalMs_ = paintIntervalMs;
  }

  // The side whose list box the user changed last; none before the first change.
  std::optional<MapSide> LastClickedList;

  // The program's own work in the map folders, as the core marks it: while it lasts the watch
  // on the folders looks away, so that the lists never follow what the program itself did;
  // afterwards the folders as listed now are watched.
  void BeginFolderWork();
  void EndFolderWork();

  // The filter over both lists, below them: Ctrl+F opens it (or goes back to its field), Escape
  // empties and closes it.
  void OpenFilter();
  void CloseFilter();

 signals:
  // The main window was closed: the program ends.
  void closed();
  // The lists were read afresh because another program changed a map folder.
  void foldersFollowed();
  // The start-up timer has fired: the settings are about to be read and the lists filled.
  void startingUp();
  // The start-up has read the settings and filled the lists, or asked for Setup.
  void startUpDone();
  // The user asked for Setup (or the start-up found no folder to list), About, or to delete
  // the selected maps.
  void setupRequested();
  void aboutRequested();
  void deleteRequested();
  // The user asked to save the game folder's maps as a map set (Ctrl+S), or for the saved
  // map sets (Ctrl+Shift+S).
  void saveSetRequested();
  void mapSetsRequested();
  // The user asked to export a saved map set with its maps, to install maps from files they
  // chose, or for the list of keys.
  void exportSetRequested();
  void installFilesChosen(const QStringList& files);
  void shortcutsRequested();
  // The user asked for the maps that are there twice, or in two versions.
  void duplicatesRequested();
  // The window became active or stopped being active.
  void activationChanged();

 public:
  // The commands of the menu bar, in its order.
  QList<QAction*> MenuCommands() const;

  // Where the window's size is kept between runs, beside the settings file's seven lines
  // rather than in them.
  static QString WindowStatePath(Library& library);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onStartUpTimer();
  void onGameListChanged();
  void onBackupListChanged();
  void onGameListDoubleClicked();
  void onBackupListDoubleClicked();
  void onAddClicked();
  void onRemoveClicked();
  void onDeleteClicked();
  void onTrashChosen();
  void onSetupClicked();
  void onAboutClicked();
  void onExitClicked();
  void onRefreshClicked();
  void onLaunchClicked();
  void onMapRowsDropped(MapSide from);
  void onRowMenuRequested(MapSide side, const QPoint& position);
  void onUndo();
  void onRedo();
  void OpenFolder(MapSide side);
  void onFoldersChanged();
  void FollowWhenUsable();
  void FollowDisk();

  void onFilterTextChanged(const QString& text);
  void ShowFilterCount();

  // Every command of the window, one object each: the menu bar, the row menu, the buttons and
  // the keys all go through these.
  struct Commands {
    QAction* install = nullptr;
    QAction* openGameFolder = nullptr;
    QAction* openBackupFolder = nullptr;
    QAction* exit = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* find = nullptr;
    QAction* findDuplicates = nullptr;
    QAction* selectAll = nullptr;
    QAction* mapInfo = nullptr;
    QAction* moveToBackup = nullptr;
    QAction* moveToWyldrun = nullptr;
    QAction* remove = nullptr;  // Delete...
    QAction* trash = nullptr;
    QAction* favourite = nullptr;
    QAction* tags = nullptr;
    QAction* note = nullptr;
    QAction* saveSet = nullptr;
    QAction* mapSets = nullptr;
    QAction* exportSet = nullptr;
    QAction* refresh = nullptr;
    QAction* stockLevels = nullptr;
    QAction* sortByFile = nullptr;
    QAction* sortByName = nullptr;
    QAction* sortByAdded = nullptr;  // Sort by Date Added, kept in the notes
    QAction* setup = nullptr;
    QAction* shortcuts = nullptr;
    QAction* about = nullptr;
    QAction* launch = nullptr;
  };

  void BuildMenus();
  void SetToolTips();
  // A command: its text (with the menu's underlined letter), objectName, key and what it does.
  QAction* AddCommand(const QString& text, const char* name, const QKeySequence& key,
                      void (MainWindow::*run)());
  void UpdateUndoCommands();
  void ShowViewSettings();
  void ChangeViewSettings(bool stockLevelsListed, bool sortByFile);
  // Sort by File Name or by Level Name: Setup's order, out of the date order if the lists were
  // in it.
  void ChooseSetupOrder(bool sortByFile);
  void ChooseOrderByAdded();
  // Has the lists go by the date maps came while the notes say so; follows the notes as they
  // open and change.
  void FollowNotesOrder();
  void ChooseFilesToInstall();
  void SelectAllInList();
  // The player's notes on the selected maps: the star given to all of them, or taken from all
  // where all have it; their tags, and their note, each asked for in a small window.
  std::vector<std::string> SelectedMapKeys();
  void ToggleFavourite();
  void AskForTags();
  void AskForNote();
  void ShowNotesCommands();
  void FollowNotes();
  // Places the menu bar, the specified area and the filter's strip in the window, and in the
  // area the lists and the controls around them: at the first size each where it was drawn,
  // larger the lists share the extra room and the middle column stays between them.
  void LayOut();
  int AreaHeight() const;
  void RestoreWindowState();
  void SaveWindowState();

  void ShowCount(QLabel& label, const QString& text);
  static void SayCount(QLabel& label, const QString& what, const QString& text);

  Library& library_;
  PlayerNotes* notes_ = nullptr;
  qreal countPointSize_ = 8;
  ScanProgress* scanProgress_;
  int progressDelayMs_ = kProgressDelayMs;
  std::unique_ptr<Ui::MainWindow> ui;
  QTimer* Timer1;
  QMenu* rowMenu_;
  QMenuBar* menuBar_;
  Commands commands_;
  // The controls of the column between the lists, each with its place at the first size.
  std::vector<std::pair<QWidget*, QPoint>> middle_;
  int warningWidth_ = kWarningLabelWidth;
  QLabel* downloadsWaiting_;
  QLabel* undoNote_;
  QLabel* note_;
  QTimer* noteTimer_;
  FolderWatch* watch_;
  QWidget* filterBar_;
  QLineEdit* filterEdit_;
  QLabel* filterCount_;
  QShortcut* closeFilter_;
  // A change on disk was noticed while the window could not follow it.
  bool changePending_ = false;
  bool busyCursorShown_ = false;

  QElapsedTimer longWork_;
  int hourglassDelayMs_ = kHourglassDelayMs;
  int paintIntervalMs_ = kPaintIntervalMs;
  qint64 lastPaint_ = 0;
  bool longWorkShown_ = false;
  bool painting_ = false;
};

}  // namespace vexim
