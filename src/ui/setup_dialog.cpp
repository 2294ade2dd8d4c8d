// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/setup_dialog.h"

#include <QCheckBox>
#include <QFile>

#include <QMessageBox>
#include <algorithm>

#include "core/catalogue/refresh.h"
#include "core/catalogue/settings.h"
#include "core/errors.h"
#include "core/operations/library.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"
#include "ui_setup_dialog.h"

namespace vexim {

namespace {

char16_t AsciiUpperCase(QChar c) {
  const char16_t code = c.unicode();
  return code >= u'a' && code <= u'z' ? static_cast<char16_t>(code - u'a' + u'A') : code;
}

// The drive test: both texts begin with a letter and a colon, and the letters differ. Only the
// first two characters are looked at, whatever follows them.
bool NameDifferentDrives(const QString& game, const QString& backup) {
  if (game.size() < 2 || backup.size() < 2 || game[1] != u':' || backup[1] != u':') {
    return false;
  }
  return AsciiUpperCase(game[0]) != AsciiUpperCase(backup[0]);
}

std::string ToStdString(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

SetupDialog::SetupDialog(QWidget& owner, Library& library)
    : Dialog(&owner), library_(library), ui(std::make_unique<Ui::SetupDialog>()) {
  ui->setupUi(this);
  // The window was laid out for a narrower font than the platform's: the check boxes grow to
  // show their whole text, and the window with them where it must, rather than cut a word off.
  constexpr int kRightMargin = 7;
  for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2}) {
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    resize(std::max(width(), box->geometry().right() + 1 + kRightMargin), height());
  }
  SetUpFrame(*this, {220, 156}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  ui->Label2->adjustSize();
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  connect(ui->Button1, &QPushButton::clicked, this, &SetupDialog::onOkClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &SetupDialog::onCancelClicked);
  connect(ui->Button3, &QPushButton::clicked, this, &SetupDialog::onBrowseGameClicked);
  connect(ui->Button4, &QPushButton::clicked, this, &SetupDialog::onBrowseBackupClicked);
}

SetupDialog::~SetupDialog() = default;

void SetupDialog::OpenSetup() {
  const Settings& settings = library_.settings;
  shownGame_.bytes = QByteArray::fromStdString(settings.gameDirectory);
  shownGame_.text = DecodeFileName(settings.gameDirectory);
  shownBackup_.bytes = QByteArray::fromStdString(settings.backupDirectory);
  shownBackup_.text = DecodeFileName(settings.backupDirectory);
  ui->Edit1->setText(shownGame_.text);
  ui->Edit2->setText(shownBackup_.text);
  ui->CheckBox1->setChecked(settings.stockLevelsListed);
  ui->CheckBox2->setChecked(settings.exitOnLaunch);
  ui->RadioButton1->setChecked(settings.sortByFile);
  ui->RadioButton2->setChecked(!settings.sortByFile);
  Open();
}

void SetupDialog::TakePickedDirectory(const QString& path) {
  (BrowseTarget == GameSide ? ui->Edit1 : ui->Edit2)->setText(path);
}

QByteArray SetupDialog::DirectoryBytes(const QString& text, const ShownDirectory& shown) const {
  return text == shown.text ? shown.bytes : EncodeFileName(text);
}

// OK: refuses two directories a map cannot be moved between, stores, saves and rescans.
void SetupDialog::onOkClicked() {
  const QString gameText = ui->Edit1->text();
  const QString backupText = ui->Edit2->text();
  if (NameDifferentDrives(gameText, backupText)) {
    RaiseError(library_, ErrorOwner::kSetup, ErrorCode::kOtherDrive);
    return;
  }
  const QByteArray game = DirectoryBytes(gameText, shownGame_);
  const QByteArray backup = DirectoryBytes(backupText, shownBackup_);
  // A path the settings cannot hold whole is refused, never cut: Setup stays open with the
  // user's text in place, and nothing is stored.
  for (const QString& problem :
       {DirectoryPathProblem(QStringLiteral("The Wyldrun directory"), game),
        DirectoryPathProblem(QStringLiteral("The backup directory"), backup)}) {
    if (!problem.isEmpty()) {
      ShowNotice(*this, problem);
      return;
    }
  }
  // One folder for both lists would show every map on both sides, and no map could move.
  if (!game.isEmpty() && !backup.isEmpty() &&
      library_.system.SameDirectory(ToStdString(game), ToStdString(backup))) {
    ShowNotice(*this, QStringLiteral("The Wyldrun directory and the backup directory are the "
                                     "same folder. Please choose a backup directory of its own."));
    return;
  }
  // Two directories can sit on different file systems with nothing in their names to tell, and
  // a map cannot be renamed from one file system to another.
  if (!library_.system.SameFileSystem(ToStdString(game), ToStdString(backup))) {
    RaiseError(library_, ErrorOwner::kSetup, ErrorCode::kOtherDrive);
    return;
  }

  Settings& settings = library_.settings;
  settings.stockLevelsListed = ui->CheckBox1->isChecked();
  settings.exitOnLaunch = ui->CheckBox2->isChecked();
  settings.sortByFile = ui->RadioButton1->isChecked();
  Dismiss();
  settings.gameDirectory = ToStdString(game);
  settings.backupDirectory = ToStdString(backup);

  // Always the file found at start-up, wherever the picker has taken the working directory
  // since. A file that cannot be written keeps its bytes, and nothing is rescanned.
  if (!WriteSettingsFile(library_.system, library_.settingsPath, settings)) {
    return;
  }
  switch (RefreshCatalogue(library_)) {
    case RefreshResult::kNoGameDirectory:
      RaiseError(library_, ErrorOwner::kSetup, ErrorCode::kNoDirectory);
      break;
    case RefreshResult::kNoBackupDirectory:
      emit backupDirectoryMissing();
      break;
    default:
      break;
  }
}

// Cancel: nothing is stored; the next opening refills the fields from the settings.
void SetupDialog::onCancelClicked() {
  Dismiss();
}

void SetupDialog::onBrowseGameClicked() {
  Browse(GameSide);
}

void SetupDialog::onBrowseBackupClicked() {
  Browse(BackupSide);
}

void SetupDialog::Browse(MapSide target) {
  emit browseRequested();
  BrowseTarget = target;
}

}  // namespace vexim
