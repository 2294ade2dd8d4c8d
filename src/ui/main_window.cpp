// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/refresh.h"
#include "core/catalogue/settings.h"
#include "core/game/map_details.h"
#include "core/operations/history.h"
#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/operations/recovery.h"
#include "core/operations/trash.h"
#include "core/operations/undo.h"
#include "ui/dialog.h"
#include "ui/folder_watch.h"
#include "ui/map_filter.h"
#include "ui/map_list.h"
#include "ui/scan_progress.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"
#include "ui_main_window.h"

namespace vexim {

namespace {

// Where the user was in one list, by map: the rows listed afresh take it back wherever their
// maps now stand.
struct ListPlace {
  std::unordered_set<std::string> selected;
  std::optional<std::string> current;
  std::optional<std::string> top;
  int scroll = 0;
};

ListPlace SavePlace(Library& library, MapSide side, MapListBox& box) {
  const std::vector<MapKey>& keys = library.Side(side).keys;
  ListPlace place;
  for (const std::size_t row : box.SelectedRows()) {
    if (row < keys.size()) {
      place.selected.insert(keys[row]);
    }
  }
  if (const std::optional<std::size_t> current = box.CurrentRow();
      current && *current < keys.size()) {
    place.current = keys[*current];
  }
  if (const std::optional<std::size_t> top = box.RowOfIndex(box.indexAt(QPoint(1, 1)));
      top && *top < keys.size()) {
    place.top = keys[*top];
  }
  place.scroll = box.verticalScrollBar()->value();
  return place;
}

void RestorePlace(Library& library, MapSide side, MapListBox& box, const ListPlace& place) {
  const std::vector<MapKey>& keys = library.Side(side).keys;
  std::vector<bool> marks(keys.size(), false);
  std::optional<std::size_t> current;
  QModelIndex top;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    marks[row] = place.selected.contains(keys[row]);
    if (place.current == keys[row]) {
      current = row;
    }
    if (place.top == keys[row]) {
      top = box.IndexOfRow(row);
    }
  }
  box.SetMarks(marks, current);
  if (top.isValid()) {
    box.scrollTo(top, QAbstractItemView::PositionAtTop);
  } else {
    box.verticalScrollBar()->setValue(place.scroll);
  }
}

}  // namespace

void MainWindow::BeginFolderWork() {
  watch_->Suspend();
}

// The folders may have changed (Setup), or gone: the watch follows the lists.
void MainWindow::EndFolderWork() {
  watch_->Watch({DecodeFileName(library_.Side(GameSide).directory),
                 DecodeFileName(library_.Side(BackupSide).directory)});
  watch_->Resume();
  if (changePending_ && !watch_->Suspended()) {
    QTimer::singleShot(0, this, &MainWindow::FollowWhenUsable);
  }
}

MainWindow::MainWindow(Library& library)
    : library_(library), ui(std::make_unique<Ui::MainWindow>()), Timer1(new QTimer(this)) {
  ui->setupUi(this);
  countPointSize_ = ui->Label2->font().pointSizeF();
  scanProgress_ = new ScanProgress(this);
  SetUpFrame(*this, {206, 124}, TitleButtons::kMinimizeAndClose);
  ui->Label5->hide();

  connect(ui->ListBox1, &MapListBox::userChangedSelection, this, &MainWindow::onGameListChanged);
  connect(ui->ListBox2, &MapListBox::userChangedSelection, this, &MainWindow::onBackupListChanged);
  connect(ui->ListBox1, &MapListBox::rowDoubleClicked, this, &MainWindow::onGameListDoubleClicked);
  connect(ui->ListBox2, &MapListBox::rowDoubleClicked, this,
          &MainWindow::onBackupListDoubleClicked);
  connect(ui->Button1, &QPushButton::clicked, this, &MainWindow::onAddClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &MainWindow::onRemoveClicked);
  connect(ui->Button3, &QPushButton::clicked, this, &MainWindow::onDeleteClicked);
  connect(ui->Button4, &QPushButton::clicked, this, &MainWindow::onSetupClicked);
  connect(ui->Button5, &QPushButton::clicked, this, &MainWindow::onAboutClicked);
  connect(ui->Button6, &QPushButton::clicked, this, &MainWindow::onExitClicked);
  connect(ui->Button7, &QPushButton::clicked, this, &MainWindow::onRefreshClicked);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &MainWindow::onLaunchClicked);

  // The hand work on a big collection: keys, dragging rows across, a menu on each row.
  ui->ListBox1->SetSide(GameSide);
  ui->ListBox2->SetSide(BackupSide);
  for (const MapSide side : {GameSide, BackupSide}) {
    MapListBox& box = ListBox(side);
    connect(&box, &MapListBox::deleteKeyPressed, this, &MainWindow::onDeleteClicked);
    // The move waits until the drag is over, so that it runs as from the button.
    connect(&box, &MapListBox::mapRowsDropped, this, &MainWindow::onMapRowsDropped,
            Qt::QueuedConnection);
    box.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&box, &QWidget::customContextMenuRequested, this,
            [this, side](const QPoint& position) { onRowMenuRequested(side, position); });
  }
  auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(refresh, &QShortcut::activated, this, &MainWindow::onRefreshClicked);
  rowMenu_ = new QMenu(this);
  rowMenu_->setObjectName(QStringLiteral("RowMenu"));
  rowMenu_->setTitle(QStringLiteral("Map actions"));
  rowMenu_->setAccessibleName(rowMenu_->title());

  // In the free space between the two group boxes, below the launch button, which the dialogs
  // leave uncovered; it takes no focus and moves no control.
  downloadsWaiting_ = new QLabel(this);
  downloadsWaiting_->setObjectName(QStringLiteral("DownloadsWaiting"));
  downloadsWaiting_->setGeometry(193, 403, 111, 17);
  downloadsWaiting_->setAlignment(Qt::AlignCenter);
  // A size smaller than the window's, as the scan's progress: the gap is narrow.
  QFont small = font();
  small.setPointSizeF(std::max<qreal>(6, small.pointSizeF() - 1));
  downloadsWaiting_->setFont(small);
  downloadsWaiting_->setAccessibleDescription(
      QStringLiteral("Downloads that are offered for installing once the open dialog closes"));
  // A dialog holds the window disabled all the while the note shows: it keeps its usual colour.
  QPalette palette = downloadsWaiting_->palette();
  palette.setColor(QPalette::Disabled, QPalette::WindowText,
                   palette.color(QPalette::Active, QPalette::WindowText));
  downloadsWaiting_->setPalette(palette);
  downloadsWaiting_->hide();

  // Between the Exit button and the launch button, in the same small size; no control moves.
  undoNote_ = new QLabel(this);
  undoNote_->setObjectName(QStringLiteral("UndoNote"));
  undoNote_->setGeometry(193, 322, 111, 29);
  undoNote_->setAlignment(Qt::AlignCenter);
  undoNote_->setWordWrap(true);
  undoNote_->setFont(small);
  undoNote_->setPalette(palette);
  undoNote_->setAccessibleDescription(QStringLiteral("What Ctrl+Z takes back"));
  // A note of the same size and place, for news that is not an undo: it has the place for a
  // while, then the undo note has it back.
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("NewsNote"));
  note_->setGeometry(undoNote_->geometry());
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  note_->setFont(small);
  note_->setPalette(palette);
  note_->setTextFormat(Qt::PlainText);
  note_->setAccessibleName(QStringLiteral("No news"));
  note_->hide();
  noteTimer_ = new QTimer(this);
  noteTimer_->setSingleShot(true);
  noteTimer_->setInterval(kNoteMs);
  connect(noteTimer_, &QTimer::timeout, this, [this] {
    note_->hide();
    undoNote_->setVisible(!undoNote_->text().isEmpty());
  });
  ShowUndoable({});
  connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this,
          &MainWindow::onUndo);
  // Map sets: Ctrl+S saves the game folder's maps as one, Ctrl+Shift+S lists those saved.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated, this,
          [this] {
            if (isEnabled()) {
              emit saveSetRequested();
            }
          });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this),
          &QShortcut::activated, this, [this] {
            if (isEnabled()) {
              emit mapSetsRequested();
            }
          });
  // Ctrl+Shift+Z everywhere, and the desktop's own key for it where that is another (Ctrl+Y
  // on Windows): one shortcut per key, as two on the same key would both stay silent.
  const QKeySequence redo(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
  connect(new QShortcut(redo, this), &QShortcut::activated, this, &MainWindow::onRedo);
  if (const QKeySequence own(QKeySequence::Redo); !own.isEmpty() && own != redo) {
    connect(new QShortcut(own, this), &QShortcut::activated, this, &MainWindow::onRedo);
  }

  // The filter sits below the lists, in a strip the window grows by while it is open, so that
  // no control moves and the window keeps its size while it is closed.
  filterBar_ = new QWidget(this);
  filterBar_->setObjectName(QStringLiteral("FilterBar"));
  filterBar_->setAccessibleName(QStringLiteral("Filter"));
  filterBar_->setGeometry(0, kHeight, kWidth, kFilterBarHeight);
  auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), filterBar_);
  filterLabel->setObjectName(QStringLiteral("FilterLabel"));
  filterLabel->setGeometry(8, 4, 40, 21);
  filterEdit_ = new QLineEdit(filterBar_);
  filterEdit_->setObjectName(QStringLiteral("FilterEdit"));
  filterEdit_->setGeometry(48, 4, 288, 21);
  filterEdit_->setAccessibleName(QStringLiteral("Filter maps"));
  filterEdit_->setPlaceholderText(QStringLiteral("Words of a level or file name"));
  filterEdit_->setClearButtonEnabled(true);
  // The field's own clear button, named for a screen reader.
  for (QObject* child : filterEdit_->children()) {
    if (auto* button = qobject_cast<QToolButton*>(child)) {
      button->setAccessibleName(QStringLiteral("Clear filter"));
      button->setToolTip(button->accessibleName());
    }
  }
  filterEdit_->installEventFilter(this);
  filterLabel->setBuddy(filterEdit_);
  filterCount_ = new QLabel(filterBar_);
  filterCount_->setObjectName(QStringLiteral("FilterCount"));
  filterCount_->setGeometry(344, 4, 144, 21);
  connect(filterEdit_, &QLineEdit::textChanged, this, &MainWindow::onFilterTextChanged);
  // Reached from the keyboard just before the game list, while it is open.
  setTabOrder(ui->ListBox1->previousInFocusChain(), filterEdit_);
  filterBar_->hide();
  auto* openFilter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  connect(openFilter, &QShortcut::activated, this, &MainWindow::OpenFilter);
  closeFilter_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  closeFilter_->setEnabled(false);
  connect(closeFilter_, &QShortcut::activated, this, &MainWindow::CloseFilter);
  // The count of shown maps follows every change of the rows: a refresh, a move, an install.
  for (const MapSide side : {GameSide, BackupSide}) {
    const QAbstractItemModel* model = ListBox(side).model();
    connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::ShowFilterCount);
    connect(model, &QAbstractItemModel::rowsInserted, this, &MainWindow::ShowFilterCount);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::ShowFilterCount);
  }
  ShowFilterCount();

  watch_ = new FolderWatch(library_.system, this);
  connect(watch_, &FolderWatch::changed, this, &MainWindow::onFoldersChanged);

  // The counts are named from the start, before the first refresh gives them a number.
  ShowGameCount(ui->Label2->text());
  ShowBackupCount(ui->Label4->text());

  // The start-up work waits until the window is up and the event loop runs.
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setSingleShot(true);
  Timer1->setInterval(kStartUpDelayMs);
  connect(Timer1, &QTimer::timeout, this, &MainWindow::onStartUpTimer);
  Timer1->start();
}

MainWindow::~MainWindow() {
  if (busyCursorShown_) {
    QApplication::restoreOverrideCursor();
  }
  if (longWorkShown_) {
    QApplication::restoreOverrideCursor();
  }
}

MapListBox& MainWindow::ListBox(MapSide side) {
  return side == GameSide ? *ui->ListBox1 : *ui->ListBox2;
}

// Each label is set back to its width after a new text, so that the centred text stays in its
// place: the counts in their frames, the warning over the game list.
void MainWindow::ShowGameCount(const QString& text) {
  ShowCount(*ui->Label2, text);
  SayCount(*ui->Label2, QStringLiteral("Maps in the Wyldrun folder"), text);
}

void MainWindow::ShowBackupCount(const QString& text) {
  ShowCount(*ui->Label4, text);
  SayCount(*ui->Label4, QStringLiteral("Maps in the backup folder"), text);
}

// A bare number means nothing to a screen reader's user, and a label's name is all that is
// read of it: the name says what is counted, then the count.
void MainWindow::SayCount(QLabel& label, const QString& what, const QString& text) {
  label.setAccessibleName(QStringLiteral("%1: %2").arg(what, text));
}

// A count of five digits and more must still show whole inside its frame: where the platform's
// bold font is too wide for it, the count is drawn a size smaller.
void MainWindow::ShowCount(QLabel& label, const QString& text) {
  label.setText(text);
  label.resize(kCountLabelWidth, label.height());
  QFont font = label.font();
  font.setPointSizeF(countPointSize_);
  for (int step = 0; step < 4 && QFontMetrics(font).horizontalAdvance(text) > kCountLabelWidth;
       ++step) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  label.setFont(font);
}

void MainWindow::ShowWarning(const QString& text) {
  const bool news = ui->Label5->isHidden() || ui->Label5->text() != text;
  ui->Label5->setText(text);
  ui->Label5->resize(kWarningLabelWidth, ui->Label5->height());
  ui->Label5->show();
  // A warning that comes up or changes is spoken at once, wherever the user is; one that stays
  // as it was through a refresh is not repeated.
  if (news) {
    QAccessibleEvent alert(ui->Label5, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }
}

void MainWindow::ShowDownloadsWaiting(int count) {
  const QString text = count == 1 ? QStringLiteral("1 download waiting")
                                  : QStringLiteral("%1 downloads waiting").arg(count);
  downloadsWaiting_->setText(text);
  downloadsWaiting_->setAccessibleName(text);
  downloadsWaiting_->setVisible(count > 0);
}

namespace {

// The text as the small label between the buttons can show it whole: shortened in its middle
// where the label's two lines, wrapped at words, cannot hold it (a long set name would otherwise
// run under the launch button). The label's tooltip and name keep it whole.
QString FittedText(const QLabel& label, const QString& text) {
  const QFontMetrics metrics = label.fontMetrics();
  const QRect box = label.contentsRect();
  const auto fits = [&](const QString& tried) {
    return metrics.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, tried).height() <=
           box.height();
  };
  if (fits(text)) {
    return text;
  }
  for (int width = box.width() * 2; width > box.width() / 2; width -= 6) {
    const QString tried = metrics.elidedText(text, Qt::ElideMiddle, width);
    if (fits(tried)) {
      return tried;
    }
  }
  return metrics.elidedText(text, Qt::ElideMiddle, box.width());
}

}  // namespace

void MainWindow::ShowUndoable(const QString& next) {
  const QString text =
      next.isEmpty() ? QString() : QStringLiteral("Ctrl+Z undoes the %1").arg(next);
  undoNote_->setText(FittedText(*undoNote_, text));
  undoNote_->setToolTip(text);
  undoNote_->setAccessibleName(next.isEmpty() ? QStringLiteral("Nothing to undo") : text);
  // What can be undone now is the later news: a note still shown gives way to it.
  if (!next.isEmpty() && note_->isVisible()) {
    noteTimer_->stop();
    note_->hide();
  }
  undoNote_->setVisible(!next.isEmpty() && note_->isHidden());
}

void MainWindow::ShowNote(const QString& text, const QString& detail) {
  note_->setText(FittedText(*note_, text));
  note_->setToolTip(detail.isEmpty() ? text : QStringLiteral("%1\n%2").arg(text, detail));
  note_->setAccessibleName(text);
  note_->setAccessibleDescription(detail);
  undoNote_->hide();
  note_->show();
  noteTimer_->start();
  QAccessibleEvent said(note_, QAccessible::Alert);
  QAccessible::updateAccessibility(&said);
}

void MainWindow::onUndo() {
  if (isEnabled()) {
    UndoLastStep(library_);
  }
}

void MainWindow::onRedo() {
  if (isEnabled()) {
    RedoLastStep(library_);
  }
}

void MainWindow::HideWarning() {
  ui->Label5->hide();
}

void MainWindow::SetBusyCursor(bool busy) {
  setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
  // The window is disabled while busy, and a disabled window shows no cursor of its own: the
  // hourglass has to be the application's for as long as the work lasts.
  if (busy && !busyCursorShown_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyCursorShown_ = true;
    // Let the hourglass and the disabled window reach the screen before the work starts; the
    // user's input waits until it is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else if (!busy && busyCursorShown_) {
    QApplication::restoreOverrideCursor();
    busyCursorShown_ = false;
  }
}

void MainWindow::BeginLongWork() {
  longWork_.start();
}

// Past the delay the hourglass comes up and the window's picture is held as it was, so that
// the lists change from the old ones to the new ones in one step, never showing a half-done
// refresh; in between, the window answers the window system and repaints from that picture.
// The user's input waits until the refresh is done, as it always has.
void MainWindow::StillWorking() {
  if (!longWork_.isValid() || painting_) {
    return;
  }
  const qint64 elapsed = longWork_.elapsed();
  if (elapsed < hourglassDelayMs_) {
    return;
  }
  if (!longWorkShown_) {
    longWorkShown_ = true;
    setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (elapsed - lastPaint_ < paintIntervalMs_) {
    return;
  }
  lastPaint_ = elapsed;
  painting_ = true;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  painting_ = false;
}

void MainWindow::ShowScanProgress(std::size_t read, std::size_t total) {
  if (!longWork_.isValid() || longWork_.elapsed() < progressDelayMs_ || read >= total) {
    return;
  }
  scanProgress_->ShowOver(*ui->ListBox1, read, total);
}

void MainWindow::EndLongWork() {
  longWork_.invalidate();
  scanProgress_->hide();
  if (longWorkShown_) {
    longWorkShown_ = false;
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // While a dialog or an error holds the window disabled it cannot be closed either.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  // Nothing is saved at exit.
  event->accept();
  emit closed();
}

void MainWindow::onStartUpTimer() {
  setEnabled(true);
  emit startingUp();
  Timer1->stop();
  library_.settingsPath = LoadSettings(library_.system, library_.settings);
  RecoverInterruptedWork(library_);
  if (RefreshCatalogue(library_) != RefreshResult::kDone) {
    emit setupRequested();
  }
  emit startUpDone();
}

// A map is selected on one side only: the user's first change on one side clears the other.
void MainWindow::onGameListChanged() {
  if (LastClickedList != GameSide) {
    ui->ListBox2->DeselectAll();
  }
  LastClickedList = GameSide;
}

void MainWindow::onBackupListChanged() {
  if (LastClickedList != BackupSide) {
    ui->ListBox1->DeselectAll();
  }
  LastClickedList = BackupSide;
}

void MainWindow::onGameListDoubleClicked() {
  OpenMapDetails(library_, GameSide);
}

void MainWindow::onBackupListDoubleClicked() {
  OpenMapDetails(library_, BackupSide);
}

void MainWindow::onAddClicked() {
  MoveMaps(library_, BackupSide);
}

void MainWindow::onRemoveClicked() {
  MoveMaps(library_, GameSide);
}

void MainWindow::onDeleteClicked() {
  emit deleteRequested();
}

// No question first: what goes to the Trash can be taken out again.
void MainWindow::onTrashChosen() {
  TrashMaps(library_);
}

void MainWindow::onSetupClicked() {
  emit setupRequested();
}

void MainWindow::onAboutClicked() {
  emit aboutRequested();
}

void MainWindow::onExitClicked() {
  close();
}

void MainWindow::onRefreshClicked() {
  RefreshCatalogue(library_);
}

void MainWindow::onLaunchClicked() {
  LaunchGame(library_);
}

// Rows dropped on the other list go the way that list's button sends them.
void MainWindow::onMapRowsDropped(MapSide from) {
  if (!isEnabled()) {
    return;
  }
  from == GameSide ? onRemoveClicked() : onAddClicked();
}

// A right-click is the user's click on that list: an unselected row becomes the selection, a
// selected one keeps it, and the row is the one the menu speaks of. Each entry takes its
// button's way; a stock level can only be looked at.
void MainWindow::onRowMenuRequested(MapSide side, const QPoint& position) {
  MapListBox& box = ListBox(side);
  const QModelIndex index = box.indexAt(position);
  const std::optional<std::size_t> clicked = box.RowOfIndex(index);
  if (!clicked || !isEnabled()) {
    return;
  }
  if (!box.IsSelected(*clicked)) {
    box.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
  }
  box.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  side == GameSide ? onGameListChanged() : onBackupListChanged();

  const std::vector<MapKey>& keys = library_.Side(side).keys;
  const bool stock = *clicked < keys.size() && HasStockMarker(keys[*clicked]);

  rowMenu_->clear();
  const auto add = [this](const QString& text, const char* name, auto&& run) {
    QAction* action = rowMenu_->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, run);
  };
  add(QStringLiteral("Map Info"), "MapInfoAction",
      [this, side] { side == GameSide ? onGameListDoubleClicked() : onBackupListDoubleClicked(); });
  if (!stock) {
    add(side == GameSide ? QStringLiteral("Move to Backup") : QStringLiteral("Move to Wyldrun"),
        "MoveAction", [this, side] { side == GameSide ? onRemoveClicked() : onAddClicked(); });
    add(QStringLiteral("Delete"), "DeleteAction", [this] { onDeleteClicked(); });
    add(QStringLiteral("Move to Trash"), "TrashAction", [this] { onTrashChosen(); });
    add(QStringLiteral("Open Folder"), "OpenFolderAction", [this, side] { OpenFolder(side); });
    // The map sets are of the whole game folder, whichever map's row the menu was opened on;
    // a stock level's menu stays the look at it alone, and the keys reach them from anywhere.
    add(QStringLiteral("Save as Map Set..."), "SaveSetAction", [this] { emit saveSetRequested(); });
    add(QStringLiteral("Map Sets..."), "MapSetsAction", [this] { emit mapSetsRequested(); });
  }
  const Step* undo = library_.history.NextUndo();
  const Step* redo = library_.history.NextRedo();
  if (undo != nullptr || redo != nullptr) {
    rowMenu_->addSeparator();
  }
  if (undo != nullptr) {
    add(QStringLiteral("Undo %1").arg(QString::fromStdString(StepName(*undo))), "UndoAction",
        [this] { onUndo(); });
  }
  if (redo != nullptr) {
    add(QStringLiteral("Redo %1").arg(QString::fromStdString(StepName(*redo))), "RedoAction",
        [this] { onRedo(); });
  }
  rowMenu_->popup(box.viewport()->mapToGlobal(position));
  // Opened from the keyboard, the menu starts on its first entry, which the screen reader then
  // reads out; the arrows go on from there.
  if (box.RowMenuFromKeyboard()) {
    rowMenu_->setActiveAction(rowMenu_->actions().value(0));
  }
}

// The folder the list was read from, in the desktop's file manager; where there is none, the
// user learns that nothing will open rather than waiting for it.
void MainWindow::OpenFolder(MapSide side) {
  const std::string& directory = library_.Side(side).directory;
  if (directory.empty()) {
    return;
  }
  const QString folder = DecodeFileName(directory);
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Open Folder"),
                              QStringLiteral("No program could open the folder %1.").arg(folder),
                              QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("OpenFolderFailure"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  OpenMessage(*box);
}

void MainWindow::onFoldersChanged() {
  changePending_ = true;
  FollowWhenUsable();
}

// Never in the middle of the program's own work, nor under a dialog, an error or an open
// menu: the change waits until the window is the user's again.
void MainWindow::FollowWhenUsable() {
  if (!changePending_ || !isEnabled() || watch_->Suspended() || longWork_.isValid()) {
    return;
  }
  if (QApplication::activePopupWidget() != nullptr) {
    QTimer::singleShot(FolderWatch::kQuietMs, this, &MainWindow::FollowWhenUsable);
    return;
  }
  FollowDisk();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && isEnabled() && changePending_) {
    QTimer::singleShot(0, this, &MainWindow::FollowWhenUsable);
  }
  if (event->type() == QEvent::ActivationChange) {
    emit activationChanged();
  }
}

void MainWindow::OpenFilter() {
  if (filterBar_->isHidden()) {
    setFixedSize(kWidth, kHeight + kFilterBarHeight);
    filterBar_->show();
    closeFilter_->setEnabled(true);
    ShowFilterCount();
  }
  filterEdit_->setFocus(Qt::ShortcutFocusReason);
  filterEdit_->selectAll();
}

// Every row comes back; the rows that were shown keep their marks.
void MainWindow::CloseFilter() {
  if (filterBar_->isHidden()) {
    return;
  }
  const bool hadFocus = filterBar_->isAncestorOf(QApplication::focusWidget());
  filterEdit_->clear();
  closeFilter_->setEnabled(false);
  if (hadFocus) {
    ListBox(LastClickedList.value_or(GameSide)).setFocus(Qt::OtherFocusReason);
  }
  filterBar_->hide();
  setFixedSize(kWidth, kHeight);
}

void MainWindow::onFilterTextChanged(const QString& text) {
  const FilterWords words(text);
  ui->ListBox1->SetFilter(words);
  ui->ListBox2->SetFilter(words);
  ShowFilterCount();
}

// Both lists together, as the one filter serves both; read out as the field's description.
void MainWindow::ShowFilterCount() {
  const std::size_t shown = ui->ListBox1->ShownCount() + ui->ListBox2->ShownCount();
  const std::size_t all = ui->ListBox1->Count() + ui->ListBox2->Count();
  const QString text = QStringLiteral("%1 of %2 shown").arg(shown).arg(all);
  if (text == filterCount_->text()) {
    return;
  }
  filterCount_->setText(text);
  filterEdit_->setAccessibleDescription(text);
  if (filterBar_->isVisible()) {
    QAccessibleEvent changed(filterEdit_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

// From the field, Down or Enter goes on to the first list that shows a map.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == filterEdit_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
         key->key() == Qt::Key_Enter)) {
      MapListBox& list = ui->ListBox1->ShownCount() > 0 || ui->ListBox2->ShownCount() == 0
                             ? *ui->ListBox1
                             : *ui->ListBox2;
      list.setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Another program changed a folder: the lists are read afresh, and the user keeps the marked
// maps, the current one and the place in each list.
void MainWindow::FollowDisk() {
  changePending_ = false;
  const ListPlace game = SavePlace(library_, GameSide, *ui->ListBox1);
  const ListPlace backup = SavePlace(library_, BackupSide, *ui->ListBox2);
  vexim::FollowFolders(library_);
  RestorePlace(library_, GameSide, *ui->ListBox1, game);
  RestorePlace(library_, BackupSide, *ui->ListBox2, backup);
  emit foldersFollowed();
}

}  // namespace vexim
