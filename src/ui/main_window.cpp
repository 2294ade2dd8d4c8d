// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/refresh.h"
#include "core/catalogue/settings.h"
#include "core/game/map_details.h"
#include "core/install/map_install.h"
#include "core/operations/history.h"
#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/operations/recovery.h"
#include "core/operations/trash.h"
#include "core/operations/undo.h"
#include "ui/dialog.h"
#include "ui/folder_watch.h"
#include "ui/keyed_button.h"
#include "ui/map_filter.h"
#include "ui/map_list.h"
#include "ui/player_notes.h"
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
  // The menu bar sits above the area the window was drawn as, which keeps its size and every
  // control its place: the window grows by the bar's height.
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("MenuBar"));
  menuBar_->setAccessibleName(QStringLiteral("Menu bar"));
  BuildMenus();
  resize(kWidth, menuBar_->sizeHint().height() + kHeight);
  SetUpFrame(*this, {206, 124}, TitleButtons::kMinimizeMaximizeAndClose);
  ui->Label5->hide();
  SetToolTips();

  connect(ui->ListBox1, &MapListBox::userChangedSelection, this, &MainWindow::onGameListChanged);
  connect(ui->ListBox2, &MapListBox::userChangedSelection, this, &MainWindow::onBackupListChanged);
  connect(ui->ListBox1, &MapListBox::rowDoubleClicked, this, &MainWindow::onGameListDoubleClicked);
  connect(ui->ListBox2, &MapListBox::rowDoubleClicked, this,
          &MainWindow::onBackupListDoubleClicked);
  const std::pair<QPushButton*, QAction*> buttons[] = {
      {ui->Button1, commands_.moveToWyldrun}, {ui->Button2, commands_.moveToBackup},
      {ui->Button3, commands_.remove},        {ui->Button4, commands_.setup},
      {ui->Button5, commands_.about},         {ui->Button6, commands_.exit},
      {ui->Button7, commands_.refresh},       {ui->BitBtn1, commands_.launch}};
  for (const auto& [button, command] : buttons) {
    connect(button, &QPushButton::clicked, command, &QAction::trigger);
  }
  // Underlined letters that Alt presses, the texts staying as they are: "<-  Add  ",
  // "Remove ->", "Delete", "Setup", "About", "Exit", "Refresh".
  const std::pair<KeyedButton*, int> letters[] = {
      {ui->Button1, 4}, {ui->Button2, 2}, {ui->Button3, 0}, {ui->Button4, 0},
      {ui->Button5, 1}, {ui->Button6, 1}, {ui->Button7, 0}};
  for (const auto& [button, letter] : letters) {
    button->SetKeyLetter(letter);
  }

  // The hand work on a big collection: keys, dragging rows across, a menu on each row.
  ui->ListBox1->SetSide(GameSide);
  ui->ListBox2->SetSide(BackupSide);
  for (const MapSide side : {GameSide, BackupSide}) {
    MapListBox& box = ListBox(side);
    connect(&box, &MapListBox::deleteKeyPressed, commands_.remove, &QAction::trigger);
    // The move waits until the drag is over, so that it runs as from the button.
    connect(&box, &MapListBox::mapRowsDropped, this, &MainWindow::onMapRowsDropped,
            Qt::QueuedConnection);
    box.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&box, &QWidget::customContextMenuRequested, this,
            [this, side](const QPoint& position) { onRowMenuRequested(side, position); });
  }
  rowMenu_ = new QMenu(this);
  rowMenu_->setObjectName(QStringLiteral("RowMenu"));
  rowMenu_->setTitle(QStringLiteral("Map actions"));
  rowMenu_->setAccessibleName(rowMenu_->title());

  // In the free space between the two group boxes, below the launch button, which the dialogs
  // leave uncovered; it takes no focus and moves no control.
  downloadsWaiting_ = new QLabel(ui->ClientArea);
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

  // Between the Refresh button and the move buttons, where the column has room for three
  // lines in the same small size; no control moves.
  undoNote_ = new QLabel(ui->ClientArea);
  undoNote_->setObjectName(QStringLiteral("UndoNote"));
  undoNote_->setGeometry(193, 116, 111, 42);
  undoNote_->setAlignment(Qt::AlignCenter);
  undoNote_->setWordWrap(true);
  undoNote_->setFont(small);
  undoNote_->setPalette(palette);
  undoNote_->setAccessibleDescription(QStringLiteral("What Ctrl+Z takes back"));
  // A note of the same size and place, for news that is not an undo: it has the place for a
  // while, then the undo note has it back.
  note_ = new QLabel(ui->ClientArea);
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

  // The filter sits below the lists, in a strip the window grows by while it is open, so that
  // no control moves and the window keeps its size while it is closed.
  filterBar_ = new QWidget(this);
  filterBar_->setObjectName(QStringLiteral("FilterBar"));
  filterBar_->setAccessibleName(QStringLiteral("Filter"));
  filterBar_->resize(kWidth, kFilterBarHeight);
  auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), filterBar_);
  filterLabel->setObjectName(QStringLiteral("FilterLabel"));
  filterLabel->setGeometry(8, 4, 40, 21);
  filterEdit_ = new QLineEdit(filterBar_);
  filterEdit_->setObjectName(QStringLiteral("FilterEdit"));
  filterEdit_->setGeometry(48, 4, 288, 21);
  filterEdit_->setAccessibleName(QStringLiteral("Filter maps"));
  filterEdit_->setPlaceholderText(QStringLiteral("Words of a level or file name"));
  filterEdit_->setClearButtonEnabled(true);
  filterEdit_->setToolTip(FilterTermsHelp());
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
  closeFilter_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  closeFilter_->setEnabled(false);
  connect(closeFilter_, &QShortcut::activated, this, &MainWindow::CloseFilter);
  // The count of shown maps follows every change of the rows: a refresh, a move, an install.
  for (const MapSide side : {GameSide, BackupSide}) {
    const QAbstractItemModel* model = ListBox(side).model();
    connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::ShowFilterCount);
    connect(model, &QAbstractItemModel::rowsInserted, this, &MainWindow::ShowFilterCount);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::ShowFilterCount);
    // Rows the filter hides as they come change the total all the same.
    connect(ListBox(side).Model(), &MapListModel::hiddenRowsAdded, this,
            &MainWindow::ShowFilterCount);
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

  for (QWidget* widget : {static_cast<QWidget*>(ui->Button4), static_cast<QWidget*>(ui->Button5),
                          static_cast<QWidget*>(ui->Button7), static_cast<QWidget*>(ui->Button1),
                          static_cast<QWidget*>(ui->Button2), static_cast<QWidget*>(ui->Button3),
                          static_cast<QWidget*>(ui->Button6), static_cast<QWidget*>(ui->BitBtn1),
                          static_cast<QWidget*>(undoNote_), static_cast<QWidget*>(note_),
                          static_cast<QWidget*>(downloadsWaiting_)}) {
    middle_.emplace_back(widget, widget->pos());
  }
  RestoreWindowState();
  LayOut();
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
  ui->Label5->resize(warningWidth_, ui->Label5->height());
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
// where the label's lines, wrapped at words, cannot hold it (a long set name or path would
// otherwise run under the buttons below). The label's tooltip and name keep it whole.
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
  UpdateUndoCommands();
}

void MainWindow::UseNotes(PlayerNotes& notes) {
  notes_ = &notes;
  ui->ListBox1->UseNotes(notes);
  ui->ListBox2->UseNotes(notes);
  connect(&notes, &PlayerNotes::notesChanged, this, &MainWindow::FollowNotes);
  connect(&notes, &PlayerNotes::notesChanged, this, &MainWindow::FollowNotesOrder);
  FollowNotesOrder();
}

// The notes changed (here, in Map Info, by Ctrl+Z or in another window): the stars, the tips
// and what the filter shows follow.
void MainWindow::FollowNotes() {
  ui->ListBox1->NotesChanged();
  ui->ListBox2->NotesChanged();
  ShowFilterCount();
  ShowNotesCommands();
}

std::vector<std::string> MainWindow::SelectedMapKeys() {
  std::vector<std::string> keys;
  const MapSide side = LastClickedList.value_or(GameSide);
  const std::vector<MapKey>& listed = library_.Side(side).keys;
  for (const std::size_t row : ListBox(side).SelectedRows()) {
    if (row < listed.size() && !HasStockMarker(listed[row])) {
      keys.push_back(listed[row]);
    }
  }
  return keys;
}

// The notes' commands are there while the notes are (on no selection they do nothing, as
// the other commands); the star's says whether every selected map has it.
void MainWindow::ShowNotesCommands() {
  const bool available = notes_ != nullptr && notes_->Available();
  const QString why =
      available ? QString() : QStringLiteral("Notes on maps are not available: %1")
                                  .arg(notes_ != nullptr ? notes_->UnavailableReason() : QString());
  bool all = false;
  if (available) {
    const std::vector<std::string> keys = SelectedMapKeys();
    all = !keys.empty() && std::all_of(keys.begin(), keys.end(), [this](const std::string& key) {
            const RowNotes* notes = notes_->Find(key);
            return notes != nullptr && notes->notes.favourite;
          });
  }
  commands_.favourite->setChecked(all);
  for (QAction* command : {commands_.favourite, commands_.tags, commands_.note}) {
    command->setEnabled(available);
    command->setToolTip(why);
  }
}

void MainWindow::ToggleFavourite() {
  const std::vector<std::string> keys = SelectedMapKeys();
  if (notes_ == nullptr || keys.empty()) {
    ShowNotesCommands();
    return;
  }
  bool all = true;
  for (const std::string& key : keys) {
    all = all && notes_->NotesOf(key).favourite;
  }
  notes_->SetFavourite(keys, !all);
}

// The tags every selected map has are shown to be changed: a tag typed in is given to every
// map, one taken out is taken from every map, and tags only some of them have stay as they
// are unless typed in.
void MainWindow::AskForTags() {
  const std::vector<std::string> keys = SelectedMapKeys();
  if (notes_ == nullptr || keys.empty()) {
    return;
  }
  std::vector<std::string> common = notes_->NotesOf(keys.front()).tags;
  std::vector<std::string> some;
  for (const std::string& key : keys) {
    const std::vector<std::string> tags = notes_->NotesOf(key).tags;
    const auto has = [](const std::vector<std::string>& list, const std::string& tag) {
      return std::any_of(list.begin(), list.end(),
                         [&](const std::string& other) { return SameTag(tag, other); });
    };
    for (const std::string& tag : tags) {
      if (!has(common, tag) && !has(some, tag)) {
        some.push_back(tag);
      }
    }
    std::erase_if(common, [&](const std::string& tag) {
      const bool gone = !has(tags, tag);
      if (gone && !has(some, tag)) {
        some.push_back(tag);
      }
      return gone;
    });
  }
  const auto joined = [](const std::vector<std::string>& tags) {
    QStringList texts;
    for (const std::string& tag : tags) {
      texts.append(QString::fromStdString(tag));
    }
    return texts.join(QStringLiteral(", "));
  };
  QString label = keys.size() == 1
                      ? QStringLiteral("Tags of this map, with commas between them:")
                      : QStringLiteral("Tags of all %1 maps, with commas between them:")
                            .arg(keys.size());
  if (!some.empty()) {
    label += QStringLiteral("\n(Only some of them have %1: typed here, a tag goes to all.)")
                 .arg(joined(some));
  }
  auto* dialog = new QInputDialog(this);
  dialog->setObjectName(QStringLiteral("TagsDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Tags"));
  dialog->setLabelText(label);
  dialog->setTextValue(joined(common));
  dialog->setAccessibleName(QStringLiteral("Tags"));
  connect(dialog, &QInputDialog::textValueSelected, this,
          [this, keys, common](const QString& text) {
            const std::vector<std::string> wanted = SplitTags(text.toStdString());
            QStringList add;
            QStringList remove;
            for (const std::string& tag : wanted) {
              if (std::none_of(common.begin(), common.end(),
                               [&](const std::string& had) { return SameTag(had, tag); })) {
                add.append(QString::fromStdString(tag));
              }
            }
            for (const std::string& had : common) {
              if (std::none_of(wanted.begin(), wanted.end(),
                               [&](const std::string& tag) { return SameTag(had, tag); })) {
                remove.append(QString::fromStdString(had));
              }
            }
            if (!add.isEmpty() || !remove.isEmpty()) {
              notes_->ChangeTags(keys, add, remove);
            }
          });
  dialog->open();
}

// One note for the selected maps: the one they share is shown to be changed.
void MainWindow::AskForNote() {
  const std::vector<std::string> keys = SelectedMapKeys();
  if (notes_ == nullptr || keys.empty()) {
    return;
  }
  const std::string first = notes_->NotesOf(keys.front()).note;
  const bool shared = std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
    return notes_->NotesOf(key).note == first;
  });
  auto* dialog = new QInputDialog(this);
  dialog->setObjectName(QStringLiteral("NoteDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Note"));
  dialog->setOption(QInputDialog::UsePlainTextEditForTextInput);
  dialog->setLabelText(keys.size() == 1 ? QStringLiteral("Your note on this map:")
                                        : (shared ? QStringLiteral("Your note on all %1 maps:")
                                                  : QStringLiteral("Your note on all %1 maps "
                                                                   "(they have different notes "
                                                                   "now):"))
                                              .arg(keys.size()));
  dialog->setTextValue(shared ? QString::fromStdString(first) : QString());
  dialog->setAccessibleName(QStringLiteral("Note"));
  connect(dialog, &QInputDialog::textValueSelected, this, [this, keys](const QString& text) {
    notes_->SetNote(keys, text);
  });
  dialog->open();
}

void MainWindow::TellAboutNotes(const QString& message, QWidget* front) {
  ShowNotesCommands();
  // Over the window in front: the main window is held while a dialog is open, and so would be
  // a message of its own.
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Notes on Maps"), message,
                              QMessageBox::Ok, front != nullptr ? front : this);
  box->setObjectName(QStringLiteral("NotesMessage"));
  box->setAccessibleName(QStringLiteral("Notes on Maps"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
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
  // Nothing of the settings file is saved at exit; the window's size is, beside it.
  SaveWindowState();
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

  // The window's own commands, with their keys; only the folder is the row's side's alone.
  rowMenu_->clear();
  rowMenu_->addAction(commands_.mapInfo);
  if (!stock) {
    rowMenu_->addAction(side == GameSide ? commands_.moveToBackup : commands_.moveToWyldrun);
    rowMenu_->addAction(commands_.remove);
    rowMenu_->addAction(commands_.trash);
    QAction* folder = rowMenu_->addAction(QStringLiteral("Open Folder"));
    folder->setObjectName(QStringLiteral("OpenFolderAction"));
    connect(folder, &QAction::triggered,
            side == GameSide ? commands_.openGameFolder : commands_.openBackupFolder,
            &QAction::trigger);
    // The map sets are of the whole game folder, whichever map's row the menu was opened on;
    // a stock level's menu stays the look at it alone, and the keys reach them from anywhere.
    rowMenu_->addAction(commands_.saveSet);
    rowMenu_->addAction(commands_.mapSets);
    rowMenu_->addSeparator();
    ShowNotesCommands();
    rowMenu_->addAction(commands_.favourite);
    rowMenu_->addAction(commands_.tags);
    rowMenu_->addAction(commands_.note);
  }
  if (commands_.undo->isEnabled() || commands_.redo->isEnabled()) {
    rowMenu_->addSeparator();
  }
  for (QAction* command : {commands_.undo, commands_.redo}) {
    if (command->isEnabled()) {
      rowMenu_->addAction(command);
    }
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
    // The strip comes below the lists; the window grows by it, unless it fills the screen.
    const int grown = height() + kFilterBarHeight;
    filterBar_->show();
    setMinimumHeight(minimumHeight() + kFilterBarHeight);
    if (!isMaximized() && !isFullScreen()) {
      resize(width(), grown);
    }
    LayOut();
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
  setMinimumHeight(minimumHeight() - kFilterBarHeight);
  if (!isMaximized() && !isFullScreen()) {
    resize(width(), height() - kFilterBarHeight);
  }
  LayOut();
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

QAction* MainWindow::AddCommand(const QString& text, const char* name, const QKeySequence& key,
                                void (MainWindow::*run)()) {
  auto* command = new QAction(text, this);
  command->setObjectName(QString::fromLatin1(name));
  command->setShortcut(key);
  // A command is the window's while it is usable: a dialog that holds it holds its keys too.
  command->setShortcutContext(Qt::WindowShortcut);
  addAction(command);
  if (run != nullptr) {
    connect(command, &QAction::triggered, this, [this, run] {
      if (isEnabled()) {
        (this->*run)();
      }
    });
  }
  return command;
}

void MainWindow::BuildMenus() {
  Commands& c = commands_;
  const QKeySequence none;
  c.install = AddCommand(QStringLiteral("&Install Maps from File..."), "InstallAction",
                         QKeySequence::Open, &MainWindow::ChooseFilesToInstall);
  c.openGameFolder =
      AddCommand(QStringLiteral("Open &Game Folder"), "OpenGameFolderAction", none, nullptr);
  c.openBackupFolder =
      AddCommand(QStringLiteral("Open &Backup Folder"), "OpenBackupFolderAction", none, nullptr);
  c.exit = AddCommand(QStringLiteral("E&xit"), "ExitAction", QKeySequence(Qt::CTRL | Qt::Key_Q),
                      &MainWindow::onExitClicked);
  c.undo =
      AddCommand(QStringLiteral("&Undo"), "UndoAction", QKeySequence::Undo, &MainWindow::onUndo);
  // Ctrl+Shift+Z everywhere, and the desktop's own key for it where that is another (Ctrl+Y on
  // Windows).
  c.redo = AddCommand(QStringLiteral("&Redo"), "RedoAction",
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &MainWindow::onRedo);
  if (const QKeySequence own(QKeySequence::Redo);
      !own.isEmpty() && own != QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)) {
    c.redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), own});
  }
  c.find = AddCommand(QStringLiteral("&Find"), "FindAction", QKeySequence(Qt::CTRL | Qt::Key_F),
                      &MainWindow::OpenFilter);
  c.findDuplicates = AddCommand(QStringLiteral("Find Du&plicates..."), "FindDuplicatesAction",
                                none, &MainWindow::duplicatesRequested);
  c.selectAll = AddCommand(QStringLiteral("Select &All"), "SelectAllAction",
                           QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::SelectAllInList);
  c.mapInfo = AddCommand(QStringLiteral("Map &Info"), "MapInfoAction", none, nullptr);
  c.moveToBackup = AddCommand(QStringLiteral("Move to &Backup"), "MoveToBackupAction", none,
                              &MainWindow::onRemoveClicked);
  c.moveToWyldrun = AddCommand(QStringLiteral("Move to &Wyldrun"), "MoveToWyldrunAction", none,
                               &MainWindow::onAddClicked);
  c.remove =
      AddCommand(QStringLiteral("&Delete..."), "DeleteAction", none, &MainWindow::onDeleteClicked);
  c.trash = AddCommand(QStringLiteral("Move to &Trash"), "TrashAction",
                       QKeySequence(Qt::SHIFT | Qt::Key_Delete), &MainWindow::onTrashChosen);
  c.favourite = AddCommand(QStringLiteral("Fa&vourite"), "FavouriteAction",
                           QKeySequence(Qt::CTRL | Qt::Key_D), &MainWindow::ToggleFavourite);
  c.favourite->setCheckable(true);
  c.tags = AddCommand(QStringLiteral("Ta&gs..."), "TagsAction", QKeySequence(Qt::CTRL | Qt::Key_T),
                      &MainWindow::AskForTags);
  c.note = AddCommand(QStringLiteral("&Note..."), "NoteAction",
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), &MainWindow::AskForNote);
  c.saveSet = AddCommand(QStringLiteral("&Save as Map Set..."), "SaveSetAction",
                         QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::saveSetRequested);
  c.mapSets =
      AddCommand(QStringLiteral("&Map Sets..."), "MapSetsAction",
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &MainWindow::mapSetsRequested);
  c.exportSet = AddCommand(QStringLiteral("&Export with Maps..."), "ExportSetAction",
                           QKeySequence(Qt::CTRL | Qt::Key_E), &MainWindow::exportSetRequested);
  c.refresh = AddCommand(QStringLiteral("&Refresh"), "RefreshAction", QKeySequence(Qt::Key_F5),
                         &MainWindow::onRefreshClicked);
  c.stockLevels =
      AddCommand(QStringLiteral("Show the Game's &Own Levels"), "StockLevelsAction", none, nullptr);
  c.sortByFile =
      AddCommand(QStringLiteral("Sort by &File Name"), "SortByFileAction", none, nullptr);
  c.sortByName =
      AddCommand(QStringLiteral("Sort by &Level Name"), "SortByNameAction", none, nullptr);
  c.sortByAdded =
      AddCommand(QStringLiteral("Sort by &Date Added"), "SortByAddedAction", none, nullptr);
  c.setup =
      AddCommand(QStringLiteral("&Setup..."), "SetupAction", none, &MainWindow::onSetupClicked);
  c.shortcuts = AddCommand(QStringLiteral("&Keyboard Shortcuts"), "ShortcutsAction",
                           QKeySequence(Qt::Key_F1), &MainWindow::shortcutsRequested);
  c.about = AddCommand(QStringLiteral("&About"), "AboutAction", none, &MainWindow::onAboutClicked);
  c.launch = AddCommand(QStringLiteral("&Start Wyldrun"), "LaunchAction", none,
                        &MainWindow::onLaunchClicked);

  // What a command does that is more than one of the window's own steps.
  connect(c.openGameFolder, &QAction::triggered, this, [this] { OpenFolder(GameSide); });
  connect(c.openBackupFolder, &QAction::triggered, this, [this] { OpenFolder(BackupSide); });
  connect(c.mapInfo, &QAction::triggered, this, [this] {
    if (isEnabled()) {
      LastClickedList == BackupSide ? onBackupListDoubleClicked() : onGameListDoubleClicked();
    }
  });
  c.stockLevels->setCheckable(true);
  c.sortByFile->setCheckable(true);
  c.sortByName->setCheckable(true);
  c.sortByAdded->setCheckable(true);
  auto* order = new QActionGroup(this);
  order->addAction(c.sortByFile);
  order->addAction(c.sortByName);
  order->addAction(c.sortByAdded);
  connect(c.stockLevels, &QAction::triggered, this,
          [this](bool checked) { ChangeViewSettings(checked, library_.settings.sortByFile); });
  connect(c.sortByFile, &QAction::triggered, this, [this] { ChooseSetupOrder(true); });
  connect(c.sortByName, &QAction::triggered, this, [this] { ChooseSetupOrder(false); });
  connect(c.sortByAdded, &QAction::triggered, this, &MainWindow::ChooseOrderByAdded);

  // Keys that belong to a control rather than to the window: shown beside the command, pressed
  // where they always were (the button's letter, Delete and Return in a list), which then
  // triggers the command.
  const std::pair<QAction*, QKeySequence> shownKeys[] = {
      {c.mapInfo, QKeySequence(Qt::Key_Return)},
      {c.remove, QKeySequence(Qt::Key_Delete)},
      {c.moveToWyldrun, QKeySequence(Qt::ALT | Qt::Key_A)},
      {c.moveToBackup, QKeySequence(Qt::ALT | Qt::Key_M)},
      {c.setup, QKeySequence(Qt::ALT | Qt::Key_S)},
      {c.about, QKeySequence(Qt::ALT | Qt::Key_B)}};
  for (const auto& [command, key] : shownKeys) {
    removeAction(command);
    command->setShortcut(key);
    command->setShortcutContext(Qt::WidgetShortcut);
  }

  const auto menu = [this](const QString& title, const char* name,
                           std::initializer_list<QAction*> entries) {
    QMenu* added = menuBar_->addMenu(title);
    added->setObjectName(QString::fromLatin1(name));
    added->setAccessibleName(QString(title).remove(QLatin1Char('&')));
    for (QAction* entry : entries) {
      entry == nullptr ? static_cast<void>(added->addSeparator())
                       : static_cast<void>(added->addAction(entry));
    }
    return added;
  };
  menu(QStringLiteral("&File"), "FileMenu",
       {c.install, nullptr, c.openGameFolder, c.openBackupFolder, nullptr, c.launch, nullptr,
        c.exit});
  QMenu* edit = menu(QStringLiteral("&Edit"), "EditMenu",
                     {c.undo, c.redo, nullptr, c.find, c.findDuplicates, c.selectAll, nullptr,
                      c.mapInfo, c.moveToWyldrun, c.moveToBackup, c.remove, c.trash, nullptr,
                      c.favourite, c.tags, c.note});
  menu(QStringLiteral("Map Se&ts"), "MapSetsMenu", {c.saveSet, c.mapSets, c.exportSet});
  QMenu* view = menu(QStringLiteral("&View"), "ViewMenu",
                     {c.refresh, nullptr, c.stockLevels, nullptr, c.sortByFile, c.sortByName,
                      c.sortByAdded, nullptr, c.setup});
  menu(QStringLiteral("&Help"), "HelpMenu", {c.shortcuts, nullptr, c.about});
  connect(edit, &QMenu::aboutToShow, this, &MainWindow::UpdateUndoCommands);
  connect(edit, &QMenu::aboutToShow, this, &MainWindow::ShowNotesCommands);
  connect(view, &QMenu::aboutToShow, this, &MainWindow::ShowViewSettings);
  ShowViewSettings();
}

QList<QAction*> MainWindow::MenuCommands() const {
  QList<QAction*> commands;
  for (const QAction* menu : menuBar_->actions()) {
    for (QAction* entry : menu->menu()->actions()) {
      if (!entry->isSeparator()) {
        commands.append(entry);
      }
    }
  }
  return commands;
}

void MainWindow::SetToolTips() {
  const std::pair<QWidget*, QString> tips[] = {
      {ui->Button1, QStringLiteral("Move the selected maps into the Wyldrun folder (Alt+A)")},
      {ui->Button2, QStringLiteral("Move the selected maps into the backup folder (Alt+M)")},
      {ui->Button3, QStringLiteral("Delete the selected maps (Delete)")},
      {ui->Button4, QStringLiteral("Choose the Wyldrun and backup folders and how the lists show "
                                   "(Alt+S)")},
      {ui->Button5, QStringLiteral("About this program (Alt+B)")},
      {ui->Button6, QStringLiteral("Close the program (Alt+X)")},
      {ui->Button7, QStringLiteral("Read both folders again (F5, Alt+R)")},
      {ui->BitBtn1, QStringLiteral("Start Wyldrun")},
      {ui->Label2, QStringLiteral("Maps in the Wyldrun folder")},
      {ui->Label4, QStringLiteral("Maps in the backup folder")},
      {ui->Label5, QStringLiteral("Wyldrun lists at most %1 multiplayer maps, the game's own "
                                  "levels among them even while they are hidden here")
                       .arg(MapLimit(true))}};
  for (const auto& [widget, tip] : tips) {
    widget->setToolTip(tip);
  }
}

// The undo and redo commands name the step they take, as the row menu always has.
void MainWindow::UpdateUndoCommands() {
  const Step* undo = library_.history.NextUndo();
  const Step* redo = library_.history.NextRedo();
  commands_.undo->setText(
      undo == nullptr ? QStringLiteral("&Undo")
                      : QStringLiteral("&Undo %1").arg(QString::fromStdString(StepName(*undo))));
  commands_.redo->setText(
      redo == nullptr ? QStringLiteral("&Redo")
                      : QStringLiteral("&Redo %1").arg(QString::fromStdString(StepName(*redo))));
  commands_.undo->setEnabled(undo != nullptr);
  commands_.redo->setEnabled(redo != nullptr);
}

// The View menu shows the settings as they are now, Setup's changes included, and the date
// order while the notes keep it.
void MainWindow::ShowViewSettings() {
  const bool notes = notes_ != nullptr && notes_->Available();
  commands_.stockLevels->setChecked(library_.settings.stockLevelsListed);
  commands_.sortByAdded->setEnabled(notes);
  if (notes && notes_->OrderByAdded()) {
    commands_.sortByAdded->setChecked(true);
  } else {
    (library_.settings.sortByFile ? commands_.sortByFile : commands_.sortByName)->setChecked(true);
  }
}

// The same settings Setup keeps, kept the same way: into the settings file, then the lists
// read again. A file that cannot be written keeps its bytes, and nothing changes.
void MainWindow::ChangeViewSettings(bool stockLevelsListed, bool sortByFile) {
  if (!isEnabled()) {
    ShowViewSettings();
    return;
  }
  Settings changed = library_.settings;
  changed.stockLevelsListed = stockLevelsListed;
  changed.sortByFile = sortByFile;
  if (changed.stockLevelsListed == library_.settings.stockLevelsListed &&
      changed.sortByFile == library_.settings.sortByFile) {
    ShowViewSettings();
    return;
  }
  if (!WriteSettingsFile(library_.system, library_.settingsPath, changed)) {
    ShowViewSettings();
    return;
  }
  library_.settings = changed;
  ShowViewSettings();
  RefreshCatalogue(library_);
}

// Setup's own choice stays Setup's: the settings file is written only where it changes, and the
// lists leaving the date order are read again either way.
void MainWindow::ChooseSetupOrder(bool sortByFile) {
  const bool leaving = isEnabled() && library_.addedOf != nullptr;
  if (leaving) {
    notes_->SetOrderByAdded(false);
    library_.addedOf = nullptr;
  }
  const bool wasByFile = library_.settings.sortByFile;
  ChangeViewSettings(library_.settings.stockLevelsListed, sortByFile);
  if (leaving && library_.settings.sortByFile == wasByFile) {
    RefreshCatalogue(library_);
  }
}

// The date order is the notes' setting, never the settings file's.
void MainWindow::ChooseOrderByAdded() {
  if (!isEnabled() || notes_ == nullptr || !notes_->Available() || library_.addedOf) {
    ShowViewSettings();
    return;
  }
  notes_->SetOrderByAdded(true);
  FollowNotesOrder();
  RefreshCatalogue(library_);
}

// Only the lists' next sort follows: a map noted now waits for it, as the lists do not move
// under the player for a change of notes.
void MainWindow::FollowNotesOrder() {
  if (notes_ != nullptr && notes_->Available() && notes_->OrderByAdded()) {
    if (!library_.addedOf) {
      library_.addedOf = [notes = notes_](const MapKey& key) {
        const RowNotes* row = notes->Find(key);
        return row == nullptr ? std::int64_t{0} : row->notes.added;
      };
    }
  } else {
    library_.addedOf = nullptr;
  }
  ShowViewSettings();
}

// A download chosen in a file dialog goes the way a dropped one goes: into the game folder.
void MainWindow::ChooseFilesToInstall() {
  auto* dialog = new QFileDialog(this, QStringLiteral("Install Maps from File"));
  dialog->setObjectName(QStringLiteral("InstallFileDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  QStringList patterns;
  for (const std::string_view extension : ArchiveExtensions()) {
    patterns.append(
        QStringLiteral("*.") +
        QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size())));
  }
  dialog->setNameFilters(
      {QStringLiteral("Downloaded maps (%1)").arg(patterns.join(QLatin1Char(' '))),
       QStringLiteral("All files (*)")});
  connect(dialog, &QFileDialog::filesSelected, this, &MainWindow::installFilesChosen);
  dialog->open();
}

// Every row the list shows, in the list the user works in; the other list's marks go, as a
// click there would take them.
void MainWindow::SelectAllInList() {
  MapSide side = LastClickedList.value_or(GameSide);
  if (ui->ListBox2->hasFocus()) {
    side = BackupSide;
  } else if (ui->ListBox1->hasFocus()) {
    side = GameSide;
  }
  MapListBox& box = ListBox(side);
  box.setFocus(Qt::ShortcutFocusReason);
  box.selectAll();
  side == GameSide ? onGameListChanged() : onBackupListChanged();
}

// Return on a focused button presses it, as the platform's buttons do; the window has no
// default button, so Return anywhere else does nothing here. A button passes the key on to its
// window, and the window presses it.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  const bool keypad = event->modifiers() == Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() == Qt::NoModifier || keypad)) {
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused != nullptr && focused->isEnabled()) {
      focused->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

int MainWindow::AreaHeight() const {
  const int filter = filterBar_ != nullptr && !filterBar_->isHidden() ? kFilterBarHeight : 0;
  return std::max(kHeight, height() - menuBar_->height() - filter);
}

void MainWindow::LayOut() {
  if (filterBar_ == nullptr || middle_.empty()) {
    return;  // still being built
  }
  const int menuHeight = menuBar_->sizeHint().height();
  menuBar_->setGeometry(0, 0, width(), menuHeight);
  // The bar's own menu of the menus that do not fit, which it makes once it is laid out.
  for (QObject* child : menuBar_->children()) {
    if (auto* more = qobject_cast<QMenu*>(child);
        more != nullptr && more->accessibleName().isEmpty()) {
      more->setAccessibleName(QStringLiteral("More menus"));
    }
  }

  QWidget& area = *ui->ClientArea;
  area.setGeometry(0, menuHeight, std::max(kWidth, width()), AreaHeight());
  filterBar_->setGeometry(0, area.geometry().bottom() + 1, width(), kFilterBarHeight);
  filterEdit_->resize(288 + std::max(0, width() - kWidth), filterEdit_->height());
  filterCount_->move(344 + std::max(0, width() - kWidth), filterCount_->y());

  const int wider = area.width() - kWidth;
  const int taller = area.height() - kHeight;
  const int left = wider / 2;
  const int right = wider - left;
  ui->GroupBox1->setGeometry(8, 8, 185 + left, 409 + taller);
  ui->GroupBox2->setGeometry(304 + left, 8, 185 + right, 409 + taller);
  ui->ListBox1->setGeometry(16, 72, 169 + left, 337 + taller);
  ui->ListBox2->setGeometry(312 + left, 72, 169 + right, 337 + taller);
  // The counts stay centred over their lists, the warning over the width of the game list.
  ui->Bevel1->move(72 + left / 2, 24);
  ui->Label2->move(73 + left / 2, 26);
  ui->Bevel2->move(72 + right / 2, 24);
  ui->Label4->move(73 + right / 2, 26);
  warningWidth_ = kWarningLabelWidth + left;
  ui->Label5->resize(warningWidth_, ui->Label5->height());
  for (const auto& [widget, place] : middle_) {
    widget->move(place.x() + left, place.y());
  }
}

QString MainWindow::WindowStatePath(Library& library) {
  const std::string state = library.system.StateDirectory();
  return state.empty() ? QString() : DecodeFileName(platform::JoinPath(state, "window.ini"));
}

void MainWindow::RestoreWindowState() {
  const QString path = WindowStatePath(library_);
  if (path.isEmpty()) {
    return;
  }
  QSettings kept(path, QSettings::IniFormat);
  const QSize size = kept.value(QStringLiteral("MainWindow/size")).toSize();
  if (size.isValid()) {
    resize(size.expandedTo(minimumSize()));
  }
  if (kept.value(QStringLiteral("MainWindow/maximized"), false).toBool()) {
    setWindowState(windowState() | Qt::WindowMaximized);
  }
}

void MainWindow::SaveWindowState() {
  const QString path = WindowStatePath(library_);
  if (path.isEmpty()) {
    return;
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings kept(path, QSettings::IniFormat);
  // The size the window has when it is not maximized, without the filter's strip.
  const QSize normal = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
  const int filter = filterBar_->isHidden() ? 0 : kFilterBarHeight;
  kept.setValue(QStringLiteral("MainWindow/size"), QSize(normal.width(), normal.height() - filter));
  kept.setValue(QStringLiteral("MainWindow/maximized"), isMaximized());
  kept.sync();
}

}  // namespace vexim
