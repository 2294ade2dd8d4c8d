// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/map_info_dialog.h"

#include <QChar>
#include <QDateTime>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QListWidget>
#include <QListWidgetItem>
#include <QLocale>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/game/map_details.h"
#include "core/operations/library.h"
#include "ui/player_notes.h"
#include "ui/window_frame.h"
#include "ui_map_info_dialog.h"

namespace vexim {

namespace {
constexpr int kFileRowHeight = 13;
// Kept between "Name:" and the level name, and right of the level name.
constexpr int kNameGap = 4;
constexpr int kRightMargin = 8;
// Kept between a notes field's label and the field.
constexpr int kLabelGap = 6;

const QString kRunTip = QStringLiteral("Starts Wyldrun on this map");
const QString kBackupTip = QStringLiteral(
    "Only a map in the Wyldrun directory can be run; this one is in the backup "
    "directory");
const QString kGoneLine = QStringLiteral("No longer in its folder");
const QString kGoneTip = QStringLiteral("This map is no longer in its folder");
const QString kStockNotes = QStringLiteral("The game's own levels keep no notes.");
// Kept between the notes area and the line below it that says why it is disabled.
constexpr int kStatusGap = 6;
constexpr int kBottomMargin = 8;

QString JoinedTags(const std::vector<std::string>& tags) {
  QStringList texts;
  for (const std::string& tag : tags) {
    texts.append(QString::fromStdString(tag));
  }
  return texts.join(QStringLiteral(", "));
}

QDateTime LocalTime(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
}

// The tags of `from` that `to` lacks, byte for byte: a tag whose letter case the player changed
// is taken away and given again as typed.
QStringList Missing(const std::vector<std::string>& from, const std::vector<std::string>& to) {
  QStringList missing;
  for (const std::string& tag : from) {
    if (std::find(to.begin(), to.end(), tag) == to.end()) {
      missing.append(QString::fromStdString(tag));
    }
  }
  return missing;
}

}  // namespace

MapInfoDialog::MapInfoDialog(QWidget& owner, Library& library)
    : Dialog(&owner), library_(library), ui(std::make_unique<Ui::MapInfoDialog>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {280, 151}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  ui->Label2->adjustSize();
  ui->Label3->adjustSize();
  // The platform's sans-serif is wider than the font the window was drawn for: the level name
  // moves right where "Name:" would otherwise run into it.
  ui->Label3->move(std::max(ui->Label3->x(), ui->Label1->geometry().right() + 1 + kNameGap),
                   ui->Label3->y());
  // The notes' fields start right of the widest of their labels, in whatever font, and keep
  // their right edge.
  const std::pair<QLabel*, QWidget*> fields[] = {{ui->TagsLabel, ui->TagsEdit},
                                                 {ui->NoteLabel, ui->NoteEdit},
                                                 {ui->AddedLabel, ui->AddedEdit},
                                                 {ui->LastPlayedLabel, ui->LastPlayedEdit},
                                                 {ui->TimesPlayedLabel, ui->TimesPlayedEdit}};
  int fieldsLeft = 0;
  for (const auto& [label, field] : fields) {
    label->adjustSize();
    fieldsLeft = std::max({fieldsLeft, field->x(), label->geometry().right() + 1 + kLabelGap});
  }
  for (const auto& [label, field] : fields) {
    const QRect designed = field->geometry();
    field->setGeometry(fieldsLeft, designed.y(), designed.right() + 1 - fieldsLeft,
                       designed.height());
  }
  notesHeight_ = height();
  ui->NotesStatus->hide();
  // Read-only lines show their text as the labels beside them do, yet take the keyboard, so
  // that a screen reader reaches them.
  for (QLineEdit* line : {ui->AddedEdit, ui->LastPlayedEdit, ui->TimesPlayedEdit}) {
    line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  }
  ui->NotesBox->setEnabled(false);
  SetEscapeButton(ui->Button1);
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &MapInfoDialog::onOkClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &MapInfoDialog::onRunThisMapClicked);
  // The user may have been in the file manager meanwhile.
  connect(this, &Dialog::activationChanged, this, &MapInfoDialog::onActivationChanged);
  connect(ui->FavouriteBox, &QCheckBox::toggled, this, &MapInfoDialog::onFavouriteToggled);
  connect(ui->TagsEdit, &QLineEdit::editingFinished, this, &MapInfoDialog::ApplyTags);
  ui->NoteEdit->installEventFilter(this);
}

MapInfoDialog::~MapInfoDialog() = default;

void MapInfoDialog::UseNotes(PlayerNotes& notes) {
  notes_ = &notes;
  // Another window's change, or one taken back, shows here at once.
  connect(notes_, &PlayerNotes::notesChanged, this, [this] {
    if (!key_.empty()) {
      ShowNotes(true);
    }
  });
}

void MapInfoDialog::ClearFiles() {
  ui->ListBox1->clear();
  gone_ = false;
}

void MapInfoDialog::AddFile(const QString& name) {
  auto* item = new QListWidgetItem(name, ui->ListBox1);
  item->setSizeHint(QSize(0, kFileRowHeight));
}

void MapInfoDialog::OpenMapInfo(const QString& name, bool canRun) {
  ApplyEdits();  // of the map it showed before, should it still be open
  key_ = library_.mapInfoMap ? library_.mapInfoMap->key : MapKey();
  name_ = name;
  ShowName(name);
  Open();
  ShowNotes(false);  // after Open: the window may change its height
  if (!gone_) {
    ui->Button2->setEnabled(canRun);
    ui->Button2->setToolTip(canRun ? kRunTip : kBackupTip);
  }
}

// Level names run up to 249 characters, far wider than the window: the name is shortened for
// display with an ellipsis, never in its bytes, and can be read whole where the pointer rests.
void MapInfoDialog::ShowName(const QString& name) {
  const QFontMetrics metrics(ui->Label3->font());
  const int room =
      std::max(width() - ui->Label3->x() - kRightMargin, metrics.horizontalAdvance(QChar(0x2026)));
  const QString shown = metrics.elidedText(name, Qt::ElideRight, room);
  ui->Label3->setText(shown);
  ui->Label3->setToolTip(shown == name ? QString() : name);
  ui->Label3->adjustSize();
}

// "OK", Escape and the window manager's close: the player's edits are kept, as when they leave
// a field; the file list keeps its rows until the next map is opened.
void MapInfoDialog::onOkClicked() {
  ApplyEdits();
  Dismiss();
}

// "Run This Map": the window closes first, so that an error about the game leaves the main
// window usable. A map that has gone meanwhile is never run: the window stays and says so.
void MapInfoDialog::onRunThisMapClicked() {
  ApplyEdits();
  if (!MapInfoMapGone(library_)) {
    Dismiss();
    const MapRun run = RunMap(library_);
    if (run == MapRun::kStarted && NotesEditable()) {
      notes_->NotePlayed(key_);
    }
    if (run != MapRun::kMapGone) {
      return;
    }
    Open();  // it went between the look and the start
  }
  ShowGone();
  ShowNotice(*this, QStringLiteral("The map \"%1\" is no longer in its folder: it has been moved "
                                   "or deleted since the list was read. Wyldrun was not started.")
                        .arg(name_));
}

void MapInfoDialog::onActivationChanged() {
  if (isVisible() && isActiveWindow() && !gone_ && MapInfoMapGone(library_)) {
    ShowGone();
  }
}

void MapInfoDialog::ShowGone() {
  gone_ = true;
  QListWidget& files = *ui->ListBox1;
  files.clear();
  auto* line = new QListWidgetItem(kGoneLine, &files);
  line->setFlags(Qt::NoItemFlags);  // not a file: nothing to select
  QFont italic = files.font();
  italic.setItalic(true);
  line->setFont(italic);
  line->setSizeHint(QSize(0, kFileRowHeight));
  ui->Button2->setEnabled(false);
  ui->Button2->setToolTip(kGoneTip);
}

bool MapInfoDialog::NotesEditable() const {
  return notes_ != nullptr && notes_->Available() && !key_.empty() && !HasStockMarker(key_);
}

void MapInfoDialog::ShowNotes(bool keepEdits) {
  const bool editable = NotesEditable();
  const MapNotes notes = editable ? notes_->NotesOf(key_) : MapNotes{};
  {
    const QSignalBlocker quiet(ui->FavouriteBox);
    ui->FavouriteBox->setChecked(notes.favourite);
  }
  QLineEdit& tags = *ui->TagsEdit;
  if (!keepEdits || tags.text() == JoinedTags(shown_.tags)) {
    const QString text = JoinedTags(notes.tags);
    if (tags.text() != text) {
      tags.setText(text);
    }
  }
  QPlainTextEdit& note = *ui->NoteEdit;
  if (!keepEdits || note.toPlainText() == QString::fromStdString(shown_.note)) {
    const QString text = QString::fromStdString(notes.note);
    if (note.toPlainText() != text) {
      note.setPlainText(text);
    }
  }
  const QLocale locale;
  if (!editable) {
    ui->AddedEdit->clear();
    ui->LastPlayedEdit->clear();
    ui->TimesPlayedEdit->clear();
  } else {
    ui->AddedEdit->setText(
        notes.added == 0 ? QStringLiteral("Not known")
                         : locale.toString(LocalTime(notes.added).date(), QLocale::ShortFormat));
    ui->LastPlayedEdit->setText(
        notes.lastPlayed == 0 ? QStringLiteral("Never")
                              : locale.toString(LocalTime(notes.lastPlayed), QLocale::ShortFormat));
    ui->TimesPlayedEdit->setText(locale.toString(static_cast<qlonglong>(notes.timesPlayed)));
  }
  shown_ = notes;

  // Why the area is disabled: on the line below it, and where the pointer rests on it.
  QString why;
  if (notes_ == nullptr || !notes_->Available()) {
    why = notes_ != nullptr ? notes_->UnavailableReason()
                            : QStringLiteral("Your notes are not available.");
  } else if (HasStockMarker(key_)) {
    why = kStockNotes;
  }
  ui->NotesBox->setEnabled(editable);
  ui->NotesBox->setToolTip(why);
  QLabel& status = *ui->NotesStatus;
  int windowHeight = notesHeight_;
  if (!why.isEmpty()) {
    status.setText(why);
    const int top = ui->NotesBox->geometry().bottom() + 1 + kStatusGap;
    status.setGeometry(status.x(), top, status.width(), status.heightForWidth(status.width()));
    windowHeight = status.geometry().bottom() + 1 + kBottomMargin;
  }
  status.setVisible(!why.isEmpty());
  // Resized while shown: a window hidden has forgotten its frame, and would come back higher
  // by its title bar.
  if (height() != windowHeight) {
    setFixedSize(width(), windowHeight);
  }
}

void MapInfoDialog::ApplyEdits() {
  ApplyTags();
  ApplyNote();
}

// The tags typed, against those shown: what is new is given, what is gone is taken, in one
// step. The line then shows the tags as the library keeps them.
void MapInfoDialog::ApplyTags() {
  if (applying_ || !NotesEditable()) {
    return;
  }
  const std::vector<std::string> typed = SplitTags(ui->TagsEdit->text().toStdString());
  const QStringList add = Missing(typed, shown_.tags);
  const QStringList remove = Missing(shown_.tags, typed);
  if (add.isEmpty() && remove.isEmpty()) {
    ui->TagsEdit->setText(JoinedTags(shown_.tags));
    return;
  }
  applying_ = true;
  const bool kept = notes_->ChangeTags({key_}, add, remove);
  applying_ = false;
  if (kept) {
    ui->TagsEdit->setText(JoinedTags(shown_.tags));
  }
  // Where the library could not take them, the tags stay as typed: leaving the line again
  // tries again.
}

void MapInfoDialog::ApplyNote() {
  if (applying_ || !NotesEditable()) {
    return;
  }
  const QString typed = ui->NoteEdit->toPlainText();
  if (typed == QString::fromStdString(shown_.note)) {
    return;
  }
  applying_ = true;
  notes_->SetNote(key_, typed);
  applying_ = false;
}

void MapInfoDialog::onFavouriteToggled(bool favourite) {
  if (applying_ || !NotesEditable()) {
    return;
  }
  applying_ = true;
  const bool kept = notes_->SetFavourite({key_}, favourite);
  applying_ = false;
  if (!kept) {
    const QSignalBlocker quiet(ui->FavouriteBox);
    ui->FavouriteBox->setChecked(shown_.favourite);
  }
}

// The note has no signal of its own for the player leaving it.
bool MapInfoDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->NoteEdit && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    ApplyNote();
  }
  return Dialog::eventFilter(watched, event);
}

}  // namespace vexim
