// SPDX-License-Identifier: GPL-3.0-or-later
// Setup, the directory picker and the backup prompt, driven as the user drives them.

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <memory>

#include "core/platform/platform.h"
#include "ui/backup_prompt.h"
#include "ui/directory_picker.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/session.h"
#include "ui/setup_dialog.h"
#include "ui/text_decoding.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

// How the user puts the picker away without taking a directory.
enum class PickerExit { kCancel, kEscape, kWindowManager };

// How the user opens a row of the picker.
enum class Opening { kDoubleClick, kEnter };

// The canonical path has its links resolved, so it compares equal to start_, which is taken the
// same way. Should the working directory no longer exist, Qt gives an empty string.
QString CurrentDirectory() {
  return QDir::current().canonicalPath();
}

}  // namespace

// Lets the two enums travel in the data columns, which hold their values as QVariant. The macro
// specialises a Qt template, so it stands outside the unnamed namespace, and before addColumn and
// QFETCH use the types.
Q_DECLARE_METATYPE(PickerExit)
Q_DECLARE_METATYPE(Opening)

class SetupTest : public WindowTest {
  Q_OBJECT

 private slots:
  // Qt Test runs init() before and cleanup() after each test function, and again for each data
  // row, so no row sees the folders, settings or session of the one before.
  void init();
  void cleanup();

  // A slot whose name ends in _data fills the table for the slot of the same name without it,
  // which then runs once per row. Renaming one without the other parts them.
  void controls_data();
  void controls();
  void tabOrderAndNoDefaultButton_data();
  void tabOrderAndNoDefaultButton();
  void enterPressesNoButton();

  void driveTest_data();
  void driveTest();
  void otherFileSystemRefused();
  void oneFolderForBothRefused_data();
  void oneFolderForBothRefused();
  void okSavesAndRescans();
  void okKeepsBytesItCannotShow();
  void cancelStoresNothing();
  void readOnlySettingsFileKept();
  void missingBackupYesCreatesIt();
  void missingBackupNoReopensSetup();
  void yesWithMissingParentGivesError7();
  void pathsTheSettingsCannotHold_data();
  void pathsTheSettingsCannotHold();

  void pickerFillsOnlyItsTarget_data();
  void pickerFillsOnlyItsTarget();
  void pickerRowsAndRoot();
  void highlightedRowNotTaken();
  void pickerExitChangesNoField_data();
  void pickerExitChangesNoField();
  void pickerReopensWhereItWas();
  void settingsGoToStartUpFileAfterPickerMoved();
  void driveBox();
  void pickerRefusesPathsSetupCannotHold_data();
  void pickerRefusesPathsSetupCannotHold();

 private:
  // These helpers reach through session_, so they hold only between startSession() and the reset
  // in cleanup(). What has to be on disk at start-up is prepared before that, without them.
  SetupDialog& setup() const { return *session_->setup; }
  DirectoryPicker& picker() const { return *session_->directoryPicker; }
  QLineEdit& edit(const char* name) const { return Child<QLineEdit>(setup(), name); }
  QListWidget& directoryList() const { return Child<QListWidget>(picker(), "DirectoryListBox1"); }
  // Sends a press and a release to the middle of the button instead of calling its click(), so a
  // button on a form that is held disabled does not react, just as for the user.
  static void click(QWidget& form, const char* button) {
    QTest::mouseClick(&Child<QPushButton>(form, button), Qt::LeftButton);
  }
  void openSetup();
  void browse(const char* button);
  QStringList pickerRows() const;
  QListWidgetItem* pickerRow(const QString& text) const;
  void clickPickerRow(const QString& text);
  void openPickerRow(const QString& text, Opening how = Opening::kDoubleClick);
  // The notice a form shows about a path it cannot take, or none.
  static QMessageBox* notice(const QWidget& form);
  QString errorShown() const;
  // Makes a directory whose name is any bytes, as another program may have; the folder's own
  // clean-up goes through text and could not remove it.
  bool makeRawDirectory(const QByteArray& path);

  // Paths as bytes, in the order they were made, a parent before what lies in it. cleanup() takes
  // them from the end for that reason.
  QByteArrayList rawDirectories_;

  QString start_;  // the working directory the session started in
};

// The working directory is noted only after makeFolder(), as it is the test's own folder that the
// picker is expected to start in. The stock levels are off so that the lists hold just the maps
// written here. "elsewhere/inner" gives the picker two levels to go down.
void SetupTest::init() {
  makeFolder();
  start_ = CurrentDirectory();
  SettingsLines settings;
  settings.stockLevels = false;
  folder_->writeSettings(settings);
  folder_->writeMaps("game", {"map1.rcm=Canyon Run", "b.rcm=Boulder Pass"});
  folder_->writeMaps("backup", {"zz.rcm=Zephyr"});
  QVERIFY(QDir(folder_->path()).mkpath("elsewhere/inner"));
}

// The session goes first, while its folders still stand. The raw directories go next and the
// folder last, since its own removal could not deal with their names.
void SetupTest::cleanup() {
  session_.reset();
  // From the last made to the first, because rmdir takes only an empty directory: of a/b/c, c has
  // to go before b, and b before a.
  while (!rawDirectories_.isEmpty()) {
    ::rmdir(rawDirectories_.takeLast().constData());
  }
  folder_.reset();  // back to the working directory from before the test
}

// Goes in by the main window's own button and checks both halves of the change: Setup shows, and
// the main window is held disabled until Setup is done.
void SetupTest::openSetup() {
  click(*session_->mainWindow, "Button4");
  QVERIFY(setup().isVisible());
  QVERIFY(!session_->mainWindow->isEnabled());
}

// Needs Setup open and enabled. "Button3" browses for the game directory and "Button4" for the
// backup; the picker then holds Setup as Setup holds the main window.
void SetupTest::browse(const char* button) {
  click(setup(), button);
  QVERIFY(picker().isVisible());
  QVERIFY(!setup().isEnabled());
}

// The texts from top to bottom, so a comparison checks the order of the rows as well as what they
// are.
QStringList SetupTest::pickerRows() const {
  QStringList rows;
  for (int row = 0; row < directoryList().count(); ++row) {
    rows.append(directoryList().item(row)->text());
  }
  return rows;
}

// Exactly one row must have the text. A directory above the test's folder that shared a name with
// one inside it would give two, and the wrong one might be opened. It throws because QVERIFY
// returns without a value and cannot stand in a function that has to return one.
QListWidgetItem* SetupTest::pickerRow(const QString& text) const {
  const QList<QListWidgetItem*> found = directoryList().findItems(text, Qt::MatchExactly);
  if (found.size() != 1) {
    throw std::runtime_error("no single picker row " + text.toStdString());
  }
  return found.front();
}

// Selects a row without opening it. The list is scrolled first, as a row out of view has its
// rectangle outside the viewport and the click would miss it. The viewport gets the click because
// visualItemRect() counts in its coordinates.
void SetupTest::clickPickerRow(const QString& text) {
  QListWidgetItem* item = pickerRow(text);
  directoryList().scrollToItem(item);
  QTest::mouseClick(directoryList().viewport(), Qt::LeftButton, Qt::NoModifier,
                    directoryList().visualItemRect(item).center());
}

// Opens a row, which moves the picker and the working directory into it; the rows are then others,
// so a caller looks up the next row afresh.
void SetupTest::openPickerRow(const QString& text, Opening how) {
  QListWidgetItem* item = pickerRow(text);
  directoryList().scrollToItem(item);
  // Worked out once, before any click, so that the click and the double click land on the same
  // spot.
  const QPoint centre = directoryList().visualItemRect(item).center();
  // A double click comes after the click that began it, as the user makes it.
  QTest::mouseClick(directoryList().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  if (how == Opening::kDoubleClick) {
    QTest::mouseDClick(directoryList().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  } else {
    // The click above has made the row the current one, and Return goes to the list, which opens
    // its current row.
    QTest::keyClick(&directoryList(), Qt::Key_Return);
  }
}

// A box that was closed can remain a child of the form for a while, so being found is not enough:
// it must be visible too. Callers that dismiss a notice wait with QTRY_VERIFY until this gives
// null.
QMessageBox* SetupTest::notice(const QWidget& form) {
  auto* box = form.findChild<QMessageBox*>(QStringLiteral("Notice"));
  return box != nullptr && box->isVisible() ? box : nullptr;
}

// Makes one level only, so a nested path needs its parent made first. False means that mkdir
// failed, also when the directory was there already; only a directory made here is noted for
// removal.
bool SetupTest::makeRawDirectory(const QByteArray& path) {
  if (::mkdir(path.constData(), 0777) != 0) {
    return false;
  }
  rawDirectories_.append(path);
  return true;
}

// Empty while the error dialog is hidden, so one comparison with a message checks both that the
// dialog shows and what it says.
QString SetupTest::errorShown() const {
  return session_->errorDialog->isVisible() ? Child<QLabel>(*session_->errorDialog, "Label1").text()
                                            : QString();
}

// One row for each control of Setup (Form3), the picker (Form7) and the backup prompt (Form8). A
// place counts from the parent named in the row: RadioButton1 at 16, 24 in GroupBox1, itself at
// 16, 128, lies at 32, 152 on the form.
void SetupTest::controls_data() {
  QTest::addColumn<QString>("form");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");  // labels size themselves: only their place counts
  QTest::addColumn<QString>("text");

  // Plain literals keep the table short. The << of a test row turns a const char* into a QString,
  // which is what the columns are declared to hold.
  struct Control {
    const char* form;
    const char* name;
    const char* parent;
    QRect geometry;
    const char* text;
  };
  // The radio buttons take the width their group box has, so that the platform's wider font
  // still shows their texts whole.
  const Control controls[] = {
      {"Form3", "Label1", "Form3", {16, 8, 0, 0}, "Wyldrun Directory"},
      {"Form3", "Edit1", "Form3", {16, 32, 361, 21}, ""},
      {"Form3", "Label2", "Form3", {16, 64, 0, 0}, "Backup Directory"},
      {"Form3", "Edit2", "Form3", {16, 88, 361, 21}, ""},
      {"Form3", "Button1", "Form3", {296, 216, 65, 25}, "OK"},
      {"Form3", "Button2", "Form3", {376, 216, 65, 25}, "Cancel"},
      {"Form3", "Button3", "Form3", {392, 30, 57, 25}, "Browse..."},
      {"Form3", "Button4", "Form3", {392, 86, 57, 25}, "Browse..."},
      {"Form3", "GroupBox1", "Form3", {16, 128, 153, 81}, " Level Order "},
      {"Form3", "RadioButton1", "GroupBox1", {16, 24, 129, 17}, "Sort by File Name"},
      {"Form3", "RadioButton2", "GroupBox1", {16, 48, 129, 17}, "Sort by Level Name"},
      {"Form3",
       "CheckBox1",
       "Form3",
       {192, 136, 257, 17},
       "Include TVK levels in the Wyldrun Directory List"},
      {"Form3", "CheckBox2", "Form3", {192, 160, 265, 17}, "Close Vexim after Wyldrun is launched"},
      {"Form7", "Button1", "Form7", {192, 216, 65, 25}, "OK"},
      {"Form7", "Button2", "Form7", {191, 176, 65, 25}, "Cancel"},
      {"Form7", "DirectoryListBox1", "Form7", {8, 8, 169, 225}, ""},
      {"Form7", "DriveComboBox1", "Form7", {8, 240, 169, 19}, ""},
      {"Form8",
       "Label1",
       "Form8",
       {16, 16, 0, 0},
       "Backup directory does not exsist, do you wish to create it? "},
      {"Form8", "Button1", "Form8", {184, 48, 65, 25}, "Yes"},
      {"Form8", "Button2", "Form8", {264, 48, 65, 25}, "No"},
  };
  // The form is part of the row's name because control names repeat: each of the three forms has a
  // "Button1".
  for (const Control& control : controls) {
    QTest::addRow("%s %s", control.form, control.name)
        << control.form << control.name << control.parent << control.geometry << control.text;
  }
}

// Labels and check boxes are measured by their text, as fonts differ between platforms, and return
// early. What is left must match the table to the pixel.
void SetupTest::controls() {
  QFETCH(QString, form);
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);

  startSession();
  // The form that is neither of the two named is the prompt. The cast to QWidget* gives the
  // branches one common type, which pointers to different dialog classes do not have by
  // themselves.
  QWidget* window = form == QLatin1String("Form3")   ? static_cast<QWidget*>(&setup())
                    : form == QLatin1String("Form7") ? static_cast<QWidget*>(&picker())
                                                     : session_->backupPrompt.get();
  const auto* widget = window->findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  QCOMPARE(widget->parentWidget()->objectName(), parent);
  // The table gives labels a width and height of 0, so only the top left corner is compared.
  if (const auto* labelWidget = qobject_cast<const QLabel*>(widget)) {
    QCOMPARE(widget->pos(), geometry.topLeft());
    QCOMPARE(labelWidget->text(), text);
    // The whole text shows, the trailing blank included.
    QVERIFY(labelWidget->width() >= labelWidget->sizeHint().width());
    // right() is the last column inside the label, x + width - 1, so it has to be less than the
    // window's width for the text not to be cut off.
    QVERIFY(labelWidget->geometry().right() < window->width());
    return;
  }
  // Has to come before the test for QAbstractButton below: a check box is one too, and would then
  // be held to the table's exact width.
  if (const auto* checkBox = qobject_cast<const QCheckBox*>(widget)) {
    // A check box keeps its place and grows, with the window, to show its whole text.
    QCOMPARE(checkBox->pos(), geometry.topLeft());
    QCOMPARE(checkBox->height(), geometry.height());
    // The table's width is the least allowed: CheckBox1 has at least 257 pixels, and more where
    // the font needs it.
    QVERIFY(checkBox->width() >= std::max(geometry.width(), checkBox->sizeHint().width()));
    QVERIFY(checkBox->geometry().right() < window->width());
    QCOMPARE(checkBox->text(), text);
    return;
  }
  QCOMPARE(widget->geometry(), geometry);
  // Push buttons and radio buttons come here. Line edits, the list and the drive box match neither
  // branch; their text in the table is empty and only their geometry counts.
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    QCOMPARE(button->text(), text);
  } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
    QCOMPARE(box->title(), text);
  }
}

// The order follows neither the layout nor the control numbers across types: in Setup both edits
// come first, then OK and Cancel, and only then the Browse buttons that stand beside the edits.
void SetupTest::tabOrderAndNoDefaultButton_data() {
  QTest::addColumn<QString>("form");
  QTest::addColumn<QStringList>("order");

  QTest::newRow("Setup") << "Form3"
                         << QStringList{"Edit1",     "Edit2",    "Button1",      "Button2",
                                        "Button3",   "Button4",  "RadioButton1", "RadioButton2",
                                        "CheckBox1", "CheckBox2"};
  QTest::newRow("picker") << "Form7"
                          << QStringList{"Button1", "Button2", "DirectoryListBox1",
                                         "DriveComboBox1"};
  QTest::newRow("prompt") << "Form8" << QStringList{"Button1", "Button2"};
}

void SetupTest::tabOrderAndNoDefaultButton() {
  QFETCH(QString, form);
  QFETCH(QStringList, order);

  startSession();
  QWidget* window = form == QLatin1String("Form3")   ? static_cast<QWidget*>(&setup())
                    : form == QLatin1String("Form7") ? static_cast<QWidget*>(&picker())
                                                     : session_->backupPrompt.get();
  QStringList chain;
  QWidget* first = &Child<QWidget>(*window, qPrintable(order.front()));
  QWidget* widget = first;
  // The focus chain is a ring that also holds widgets which are no tab stops of interest, such as
  // labels and the form itself, so names outside the expected list are passed over. The walk ends
  // when it is back at the first widget or has found as many names as expected. It tests at the
  // end because it starts on the widget that would stop it.
  do {
    if (order.contains(widget->objectName()) && !chain.contains(widget->objectName())) {
      chain.append(widget->objectName());
    }
    widget = widget->nextInFocusChain();
  } while (widget != first && chain.size() < order.size());
  QCOMPARE(chain, order);

  // Qt makes a push button in a dialog an auto-default one unless told otherwise, and Enter would
  // then press it. A button added to any of these forms needs this switched off as well.
  for (const QPushButton* button : window->findChildren<QPushButton*>()) {
    QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
  }
}

void SetupTest::enterPressesNoButton() {
  startSession();
  const QByteArray before = folder_->read("Vexim.ini");
  openSetup();
  // A changed directory makes a press of OK visible: with the old text, saving could write the
  // same bytes and the comparison below would not notice.
  edit("Edit2").setText(folder_->path("elsewhere"));
  // Both the main Return key and the keypad's Enter are tried, in the edits and on the buttons
  // themselves. Button3 among them would show itself by opening the picker.
  for (const char* name : {"Edit1", "Edit2", "Button1", "Button3"}) {
    QTest::keyClick(&Child<QWidget>(setup(), name), Qt::Key_Return);
    QTest::keyClick(&Child<QWidget>(setup(), name), Qt::Key_Enter);
  }
  QVERIFY(setup().isVisible());
  QVERIFY(!picker().isVisible());
  QCOMPARE(folder_->read("Vexim.ini"), before);
  QCOMPARE(session_->library.settings.backupDirectory, folder_->path("backup").toStdString());
}

// A refusal is expected where both paths have a colon as their second character and the characters
// before them still differ once a to z are upper-cased. "c:" and "C:" become the same and pass;
// "1:" and "2:" differ and are refused. A path without such a colon, like "c" or a server's, takes
// no part in the test.
void SetupTest::driveTest_data() {
  QTest::addColumn<QString>("game");
  QTest::addColumn<QString>("backup");
  QTest::addColumn<bool>("refused");

  QTest::newRow("different letters") << "c:\\games\\w"
                                     << "D:\\park" << true;
  QTest::newRow("one letter in two cases") << "c:\\games\\w"
                                           << "C:\\park" << false;
  QTest::newRow("other characters before the colons") << "1:\\w"
                                                      << "2:\\park" << true;
  // Only a to z are upper-cased.
  QTest::newRow("accented letters")
      << QStringLiteral("\u00E9:\\w") << QStringLiteral("\u00C9:\\p") << true;
  QTest::newRow("one without a drive") << "c:\\games\\w"
                                       << "\\\\server\\park" << false;
  QTest::newRow("too short to test") << "c"
                                     << "D:\\park" << false;
}

void SetupTest::driveTest() {
  QFETCH(QString, game);
  QFETCH(QString, backup);
  QFETCH(bool, refused);

  startSession();
  // Read after the session has started, so that the comparison covers only what Setup does.
  const QByteArray before = folder_->read("Vexim.ini");
  openSetup();
  edit("Edit1").setText(game);
  edit("Edit2").setText(backup);
  // An option is changed along with the directories, to see that a refusal holds back the whole
  // form and an acceptance stores all of it.
  Child<QCheckBox>(setup(), "CheckBox2").setChecked(true);
  click(setup(), "Button1");

  const Settings& settings = session_->library.settings;
  if (refused) {
    QCOMPARE(errorShown(),
             QStringLiteral("Backup must be on the same drive as the Wyldrun directory"));
    QVERIFY(setup().isVisible());
    // The error dialog holds Setup: it still shows, but takes no input until the error is
    // answered.
    QVERIFY(!setup().isEnabled());
    // Nothing stored: neither the directories nor the options, in memory or on disk.
    QCOMPARE(folder_->read("Vexim.ini"), before);
    QCOMPARE(settings.gameDirectory, folder_->path("game").toStdString());
    QVERIFY(!settings.exitOnLaunch);
    QCOMPARE(Rows(left()), (QStringList{"Boulder Pass", "Canyon Run"}));
    // The error's "OK" gives Setup back, with the texts as they were typed.
    click(*session_->errorDialog, "Button1");
    QVERIFY(setup().isEnabled());
    QCOMPARE(edit("Edit2").text(), backup);
  } else {
    QVERIFY(!setup().isVisible());
    SettingsLines lines;
    lines.stockLevels = false;
    lines.exitOnLaunch = true;
    // The paths are saved as typed, without a check that they exist; a missing directory is found
    // only by the rescan that follows.
    QCOMPARE(folder_->read("Vexim.ini"), SettingsText(game, backup, lines));
    // No such game directory here: error 0, held by Setup, which is already hidden.
    QCOMPARE(errorShown(), QStringLiteral("Can't find directory."));
    QVERIFY(session_->mainWindow->isEnabled());
    QVERIFY(Rows(left()).isEmpty());
  }
}

void SetupTest::otherFileSystemRefused() {
  struct stat here {};
  struct stat proc {};
  // Two paths are on the same file system when their st_dev is equal. Where /proc is missing or
  // shares the device of the test's folder, the case cannot be set up and the test is skipped.
  if (::stat(".", &here) != 0 || ::stat("/proc", &proc) != 0 || here.st_dev == proc.st_dev) {
    QSKIP("needs /proc on a file system of its own");
  }
  startSession();
  const QByteArray before = folder_->read("Vexim.ini");
  openSetup();
  // It does not exist yet: its nearest existing parent decides.
  edit("Edit2").setText("/proc/vexim-park");
  click(setup(), "Button1");
  QCOMPARE(errorShown(),
           QStringLiteral("Backup must be on the same drive as the Wyldrun directory"));
  QVERIFY(setup().isVisible());
  QCOMPARE(folder_->read("Vexim.ini"), before);
  QCOMPARE(session_->library.settings.backupDirectory, folder_->path("backup").toStdString());
}

// The rows write one folder in different ways, so comparing the texts would not find them equal.
// "elsewhere/../new/" and "new" must match although neither exists, so it is not enough to look at
// folders on disk. The last two rows are different folders and have to pass.
void SetupTest::oneFolderForBothRefused_data() {
  QTest::addColumn<QString>("game");    // relative to the test's folder
  QTest::addColumn<QString>("backup");  // likewise
  QTest::addColumn<bool>("refused");

  QTest::newRow("the same path") << "game"
                                 << "game" << true;
  QTest::newRow("a trailing separator") << "game"
                                        << "game/" << true;
  QTest::newRow("through ..") << "game"
                              << "elsewhere/../game" << true;
  QTest::newRow("through a link") << "game"
                                  << "link-to-game" << true;
  QTest::newRow("a link as the game folder") << "link-to-game"
                                             << "game//." << true;
  QTest::newRow("neither exists yet") << "new"
                                      << "elsewhere/../new/" << true;
  // The folder the defaults choose for the backup lies inside the game folder.
  QTest::newRow("backup inside the game folder") << "game"
                                                 << "game/backup" << false;
  QTest::newRow("a folder beside it") << "game"
                                      << "backup" << false;
}

void SetupTest::oneFolderForBothRefused() {
  QFETCH(QString, game);
  QFETCH(QString, backup);
  QFETCH(bool, refused);
  // Made for each row, though only two use it, and before the session starts.
  QVERIFY(QFile::link(folder_->path("game"), folder_->path("link-to-game")));
  if (!refused) {
    // With the backup folder in place, an accepted row ends with Setup closed and no question
    // about creating it.
    QVERIFY(QDir(folder_->path()).mkpath("game/backup"));
  }
  startSession();
  const QByteArray before = folder_->read("Vexim.ini");
  openSetup();
  // Joined as plain text, so that the trailing slash, the ".." and the "//." reach Setup exactly
  // as the row has them.
  edit("Edit1").setText(folder_->path() + QLatin1Char('/') + game);
  edit("Edit2").setText(folder_->path() + QLatin1Char('/') + backup);
  click(setup(), "Button1");

  if (!refused) {
    QVERIFY(notice(setup()) == nullptr);
    QVERIFY(!setup().isVisible());
    // An accepted path is stored as it was typed; the comparison of the two folders does not
    // rewrite it.
    QCOMPARE(QString::fromStdString(session_->library.settings.backupDirectory),
             folder_->path() + QLatin1Char('/') + backup);
    return;
  }
  // This refusal comes as a notice on Setup itself, not through the error dialog that the drive
  // test uses, so both the dialog and the backup prompt must stay hidden.
  QMessageBox* box = notice(setup());
  QVERIFY(box != nullptr);
  QVERIFY2(box->text().contains(QStringLiteral("same folder")), qPrintable(box->text()));
  QVERIFY(setup().isVisible());
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(!session_->backupPrompt->isVisible());
  QCOMPARE(folder_->read("Vexim.ini"), before);
  QCOMPARE(session_->library.settings.gameDirectory, folder_->path("game").toStdString());
  QCOMPARE(session_->library.settings.backupDirectory, folder_->path("backup").toStdString());
  QCOMPARE(Rows(right()), QStringList{"Zephyr"});
}

void SetupTest::okSavesAndRescans() {
  QVERIFY(QDir(folder_->path()).mkdir("game2") && QDir(folder_->path()).mkdir("backup2"));
  // The two orders differ here: by file name it would be Quarry, Alpine; by level name it is
  // Alpine, Quarry. The maps from init() come out the same either way and could not show which
  // order was used.
  folder_->writeMaps("game2", {"q.rcm=Quarry", "r.rcm=Alpine"});
  folder_->writeMaps("backup2", {"s.rcm=Saltflats"});
  startSession();
  openSetup();
  // Setup shows the settings in use.
  QCOMPARE(edit("Edit1").text(), folder_->path("game"));
  QCOMPARE(edit("Edit2").text(), folder_->path("backup"));
  QVERIFY(!Child<QCheckBox>(setup(), "CheckBox1").isChecked());
  QVERIFY(Child<QRadioButton>(setup(), "RadioButton1").isChecked());

  edit("Edit1").setText(folder_->path("game2"));
  edit("Edit2").setText(folder_->path("backup2"));
  Child<QCheckBox>(setup(), "CheckBox2").setChecked(true);
  Child<QRadioButton>(setup(), "RadioButton2").setChecked(true);
  click(setup(), "Button1");

  QVERIFY(!setup().isVisible());
  QVERIFY(session_->mainWindow->isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());
  SettingsLines lines;
  lines.stockLevels = false;
  lines.exitOnLaunch = true;
  lines.sortByFile = false;
  QCOMPARE(folder_->read("Vexim.ini"),
           SettingsText(folder_->path("game2"), folder_->path("backup2"), lines));
  // Rescanned, ordered by level name now.
  QCOMPARE(Rows(left()), (QStringList{"Alpine", "Quarry"}));
  QCOMPARE(Rows(right()), QStringList{"Saltflats"});
  // The count beside the left list is renewed by the rescan too: two maps in "game2".
  QCOMPARE(Child<QLabel>(*session_->mainWindow, "Label2").text(), QStringLiteral("2"));
}

void SetupTest::okKeepsBytesItCannotShow() {
  // A game directory whose name is Latin-1, not UTF-8: Setup shows it with a stand-in
  // character, and must not save the stand-in in its place.
  const QByteArray game = QFile::encodeName(folder_->path()) + "/gam\xE9";
  // Made before the session starts, so that the start-up finds the directory and does not open
  // Setup by itself.
  QVERIFY(makeRawDirectory(game));
  // Put together as bytes: the single byte E9 is not valid UTF-8 and would be lost on the way
  // through a QString.
  folder_->writeFile("Vexim.ini", "VEXIM\r\nVERSION 1.1\r\n" + game + "\r\n" +
                                      QFile::encodeName(folder_->path("backup")) +
                                      "\r\n0  bEXIT_ON_LAUNCH\r\n0  bTVK_IN_LIST\r\n"
                                      "1  bSORT_BY_FILE\r\n");
  startSession();
  QVERIFY(!setup().isVisible());  // the start-up found both directories
  openSetup();
  // Changing an option forces a real save. An untouched file would hold the right path as well and
  // prove nothing.
  Child<QCheckBox>(setup(), "CheckBox2").setChecked(true);
  click(setup(), "Button1");
  QVERIFY(!session_->errorDialog->isVisible());
  QCOMPARE(QByteArray::fromStdString(session_->library.settings.gameDirectory), game);
  // The line ends on both sides make it the whole line, so a path with something added before or
  // after it would not match.
  QVERIFY(folder_->read("Vexim.ini").contains("\r\n" + game + "\r\n"));
  QVERIFY(folder_->read("Vexim.ini").contains("1  bEXIT_ON_LAUNCH"));
}

void SetupTest::cancelStoresNothing() {
  startSession();
  const QByteArray before = folder_->read("Vexim.ini");
  openSetup();
  // Each field and option of the form is changed to something other than its setting, so anything
  // that Cancel let through would show in the file, in memory or at the next opening.
  edit("Edit1").setText(folder_->path("elsewhere"));
  edit("Edit2").setText("D:\\park");
  Child<QCheckBox>(setup(), "CheckBox1").setChecked(true);
  Child<QCheckBox>(setup(), "CheckBox2").setChecked(true);
  Child<QRadioButton>(setup(), "RadioButton2").setChecked(true);
  click(setup(), "Button2");

  QVERIFY(!setup().isVisible());
  QVERIFY(session_->mainWindow->isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());
  QCOMPARE(folder_->read("Vexim.ini"), before);
  const Settings& settings = session_->library.settings;
  QCOMPARE(settings.gameDirectory, folder_->path("game").toStdString());
  QVERIFY(!settings.stockLevelsListed && !settings.exitOnLaunch && settings.sortByFile);
  QCOMPARE(Rows(left()), (QStringList{"Boulder Pass", "Canyon Run"}));

  // What was typed is gone: the next opening shows the settings again.
  openSetup();
  QCOMPARE(edit("Edit1").text(), folder_->path("game"));
  QCOMPARE(edit("Edit2").text(), folder_->path("backup"));
  QVERIFY(!Child<QCheckBox>(setup(), "CheckBox1").isChecked());
  QVERIFY(!Child<QCheckBox>(setup(), "CheckBox2").isChecked());
  QVERIFY(Child<QRadioButton>(setup(), "RadioButton1").isChecked());
}

void SetupTest::readOnlySettingsFileKept() {
  const QByteArray before = folder_->read("Vexim.ini");
  QVERIFY(QFile::setPermissions(folder_->path("Vexim.ini"),
                                QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  // Not read either: the start-up runs on the defaults, cannot find the game and opens Setup.
  startSession();
  QVERIFY(setup().isVisible());
  // No openSetup() here, as the start-up has opened the form. Both paths are typed because the
  // session runs on the defaults and does not know the test's folders.
  edit("Edit1").setText(folder_->path("game"));
  edit("Edit2").setText(folder_->path("backup"));
  click(setup(), "Button1");

  // The file keeps its bytes; nothing is said and nothing rescanned, but the settings in use
  // are the new ones.
  QCOMPARE(folder_->read("Vexim.ini"), before);
  QVERIFY(!setup().isVisible());
  QVERIFY(session_->mainWindow->isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(!session_->backupPrompt->isVisible());
  QVERIFY(Rows(left()).isEmpty());
  QCOMPARE(session_->library.settings.gameDirectory, folder_->path("game").toStdString());
}

void SetupTest::missingBackupYesCreatesIt() {
  startSession();
  openSetup();
  edit("Edit2").setText(folder_->path("parked"));
  click(setup(), "Button1");

  // Saved first, then the rescan cannot open the backup directory: both lists are empty and
  // the prompt asks.
  SettingsLines lines;
  // Only the backup directory differs from what init() wrote, so the options must come out of the
  // save unchanged.
  lines.stockLevels = false;
  QCOMPARE(folder_->read("Vexim.ini"),
           SettingsText(folder_->path("game"), folder_->path("parked"), lines));
  QVERIFY(Rows(left()).isEmpty());
  QVERIFY(Rows(right()).isEmpty());
  QVERIFY(!setup().isVisible());
  QVERIFY(session_->backupPrompt->isVisible());
  QVERIFY(!session_->mainWindow->isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());

  click(*session_->backupPrompt, "Button1");  // "Yes"
  QVERIFY(QFileInfo(folder_->path("parked")).isDir());
  QVERIFY(!session_->backupPrompt->isVisible());
  QVERIFY(session_->mainWindow->isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());
  // "Yes" makes the directory and scans again, so the left list fills although the game directory
  // itself was never at fault. The new backup is empty, which gives the counts 2 and 0.
  QCOMPARE(Rows(left()), (QStringList{"Boulder Pass", "Canyon Run"}));
  QVERIFY(Rows(right()).isEmpty());
  QCOMPARE(Child<QLabel>(*session_->mainWindow, "Label2").text(), QStringLiteral("2"));
  QCOMPARE(Child<QLabel>(*session_->mainWindow, "Label4").text(), QStringLiteral("0"));
}

void SetupTest::missingBackupNoReopensSetup() {
  startSession();
  openSetup();
  edit("Edit2").setText(folder_->path("parked"));
  // An option that differs from the one at the start shows that Setup, opened again, reads what
  // has just been saved.
  Child<QCheckBox>(setup(), "CheckBox1").setChecked(true);
  click(setup(), "Button1");
  QVERIFY(session_->backupPrompt->isVisible());

  click(*session_->backupPrompt, "Button2");  // "No"
  QVERIFY(!session_->backupPrompt->isVisible());
  QVERIFY(setup().isVisible());
  QVERIFY(!session_->mainWindow->isEnabled());
  // Setup shows what was saved, for the user to correct.
  QCOMPARE(edit("Edit1").text(), folder_->path("game"));
  QCOMPARE(edit("Edit2").text(), folder_->path("parked"));
  QVERIFY(Child<QCheckBox>(setup(), "CheckBox1").isChecked());
  QVERIFY(!folder_->exists("parked"));
  QVERIFY(Rows(left()).isEmpty());
}

void SetupTest::yesWithMissingParentGivesError7() {
  startSession();
  openSetup();
  // Two levels are missing, "nowhere" and "parked" in it. The prompt appears as for one, and the
  // failure comes only after "Yes".
  edit("Edit2").setText(folder_->path("nowhere/parked"));
  click(setup(), "Button1");
  QVERIFY(session_->backupPrompt->isVisible());

  click(*session_->backupPrompt, "Button1");  // "Yes": only one level is made
  QCOMPARE(errorShown(), QStringLiteral("Could not create backup directory"));
  QVERIFY(!folder_->exists("nowhere"));
  QVERIFY(!session_->backupPrompt->isVisible());
  // No window is held while the message shows.
  QVERIFY(session_->mainWindow->isEnabled());
  QVERIFY(Rows(left()).isEmpty());
  QVERIFY(Rows(right()).isEmpty());
}

// A path is described in one of two ways: by its length in bytes, which the test fills up, or with
// 0 bytes by a name to use as it stands. The limit lies between the first two rows: 255 bytes are
// taken, 256 are not.
void SetupTest::pathsTheSettingsCannotHold_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<int>("bytes");        // a path of this many bytes in the folder, made of...
  QTest::addColumn<QString>("unit");     // ...this letter (and x to make up the rest)
  QTest::addColumn<QString>("name");     // or else this name in the folder
  QTest::addColumn<QString>("problem");  // a part of the notice; empty: taken

  const QString x = QStringLiteral("x");
  QTest::newRow("255 bytes, taken") << "Edit2" << 255 << x << ""
                                    << "";
  QTest::newRow("256 bytes") << "Edit2" << 256 << x << ""
                             << "takes 256 bytes";
  QTest::newRow("256 bytes in game directory") << "Edit1" << 256 << x << ""
                                               << "The Wyldrun directory is too long";
  // Fewer characters than bytes: the bytes count.
  QTest::newRow("two-byte letters") << "Edit2" << 256 << QStringLiteral("\u00E9") << ""
                                    << "takes 256 bytes";
  QTest::newRow("line break") << "Edit2" << 0 << x << "a\nb"
                              << "line break";
  QTest::newRow("carriage return") << "Edit2" << 0 << x << "a\rb"
                                   << "line break";
  // The literal is split after \x1A because a hexadecimal escape takes in every hex digit that
  // follows; written in one piece, the b would become part of the number.
  QTest::newRow("Ctrl-Z") << "Edit2" << 0 << x
                          << "a\x1A"
                             "b"
                          << "control character";
}

void SetupTest::pathsTheSettingsCannotHold() {
  QFETCH(QString, field);
  QFETCH(int, bytes);
  QFETCH(QString, unit);
  QFETCH(QString, name);
  QFETCH(QString, problem);

  QString path = folder_->path() + QLatin1Char('/');
  if (bytes == 0) {
    path += name;
  } else {
    // Adds the unit for as long as the whole still fits. The folder's own path counts towards the
    // length and differs from run to run, so the number of units cannot be fixed beforehand.
    while (QFile::encodeName(path + unit).size() <= bytes) {
      path += unit;
    }
    // Makes up what a two-byte letter leaves over. With 21 bytes of folder and separator, 256
    // leaves 235: 117 letters take 234 of them and one x fills the last.
    while (QFile::encodeName(path).size() < bytes) {
      path += QLatin1Char('x');
    }
    // Fails if the folder's path alone is already longer than the length asked for, instead of
    // testing some other length unnoticed.
    QCOMPARE(QFile::encodeName(path).size(), bytes);
  }

  startSession();
  const QByteArray before = folder_->read("Vexim.ini");
  openSetup();
  edit(qPrintable(field)).setText(path);
  click(setup(), "Button1");

  if (problem.isEmpty()) {
    // Stored whole; the directory does not exist, so the prompt asks about it.
    QVERIFY(notice(setup()) == nullptr);
    // Compared in bytes with what was typed: a path of the greatest length must lose nothing,
    // neither in memory nor, below, as a full line of the file.
    QCOMPARE(QByteArray::fromStdString(session_->library.settings.backupDirectory),
             QFile::encodeName(path));
    QVERIFY(folder_->read("Vexim.ini").contains("\r\n" + QFile::encodeName(path) + "\r\n"));
    QVERIFY(session_->backupPrompt->isVisible());
    return;
  }
  // A refusal leaves everything as it was: Setup open, no other dialog, and the file, the settings
  // in use and the list unchanged.
  QMessageBox* box = notice(setup());
  QVERIFY(box != nullptr);
  QVERIFY2(box->text().contains(problem), qPrintable(box->text()));
  QVERIFY(setup().isVisible());
  QVERIFY(!session_->backupPrompt->isVisible());
  QVERIFY(!session_->errorDialog->isVisible());
  QCOMPARE(folder_->read("Vexim.ini"), before);
  QCOMPARE(session_->library.settings.gameDirectory, folder_->path("game").toStdString());
  QCOMPARE(session_->library.settings.backupDirectory, folder_->path("backup").toStdString());
  QCOMPARE(Rows(left()), (QStringList{"Boulder Pass", "Canyon Run"}));

  // Read, the notice goes; the text is still there, whole, for the user to shorten.
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  QTRY_VERIFY(notice(setup()) == nullptr);
  QVERIFY(setup().isVisible());
  QCOMPARE(edit(qPrintable(field)).text(), path);
}

// The two rows between them cover both Browse buttons and both ways of opening a row. browseTarget
// is 1 when Setup notes the game side as the one to fill, and 0 for the backup.
void SetupTest::pickerFillsOnlyItsTarget_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("other");
  QTest::addColumn<int>("browseTarget");
  QTest::addColumn<Opening>("how");

  QTest::newRow("game, double click") << "Button3"
                                      << "Edit1"
                                      << "Edit2" << 1 << Opening::kDoubleClick;
  QTest::newRow("backup, Enter") << "Button4"
                                 << "Edit2"
                                 << "Edit1" << 0 << Opening::kEnter;
}

void SetupTest::pickerFillsOnlyItsTarget() {
  QFETCH(QString, button);
  QFETCH(QString, target);
  QFETCH(QString, other);
  QFETCH(int, browseTarget);
  QFETCH(Opening, how);

  startSession();
  const QByteArray before = folder_->read("Vexim.ini");
  openSetup();
  const QString otherText = edit(qPrintable(other)).text();
  browse(qPrintable(button));
  // Setup notes the side when the picker opens. The picker's OK comes later and relies on it to
  // find the right field.
  QCOMPARE(setup().BrowseTarget == GameSide ? 1 : 0, browseTarget);

  openPickerRow("elsewhere", how);
  // Opening a row moves the working directory of the whole process, not just the picker's view,
  // and leaves the picker open until its OK.
  QCOMPARE(CurrentDirectory(), folder_->path("elsewhere"));
  QVERIFY(picker().isVisible());
  click(picker(), "Button1");

  QVERIFY(!picker().isVisible());
  QVERIFY(setup().isEnabled());
  QCOMPARE(edit(qPrintable(target)).text(), folder_->path("elsewhere"));
  QCOMPARE(edit(qPrintable(other)).text(), otherText);
  // Nothing is stored until Setup's OK, and Cancel there keeps the old setting.
  click(setup(), "Button2");
  QCOMPARE(folder_->read("Vexim.ini"), before);
  QCOMPARE(session_->library.settings.gameDirectory, folder_->path("game").toStdString());
  QCOMPARE(session_->library.settings.backupDirectory, folder_->path("backup").toStdString());
}

void SetupTest::pickerRowsAndRoot() {
  // Each of the three entries tests a rule of the list: a hidden directory is shown, "Zinc" comes
  // after "game" because the order ignores letter case (by character code a capital Z would
  // precede "backup"), and a plain file is left out.
  QVERIFY(QDir(folder_->path()).mkdir(".hidden"));
  QVERIFY(QDir(folder_->path()).mkdir("Zinc"));
  folder_->writeFile("not-a-directory", "x");
  startSession();
  openSetup();
  browse("Button4");

  // From the root down to the open directory, then the directories inside it, hidden ones too,
  // in the order of their names.
  QStringList expected = start_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // The split drops the empty part before the first slash, so the root is put back by hand. For a
  // start in /tmp/x the rows begin with "/", "tmp", "x", and the directories inside x follow.
  expected.prepend("/");
  expected << ".hidden"
           << "backup"
           << "elsewhere"
           << "game"
           << "Zinc";
  QCOMPARE(pickerRows(), expected);
  // The last part of the path is the open directory, and its row is the current one, not the first
  // of its children.
  QCOMPARE(directoryList().currentItem()->text(), start_.section(QLatin1Char('/'), -1));
  QCOMPARE(directoryList().visualItemRect(directoryList().item(0)).height(), 16);
  QCOMPARE(QString::fromStdString(picker().OpenDirectory()), start_);

  // The root keeps its separator.
  openPickerRow("/");
  QCOMPARE(pickerRows().front(), QStringLiteral("/"));
  QCOMPARE(directoryList().currentRow(), 0);
  QCOMPARE(CurrentDirectory(), QStringLiteral("/"));
  // Part 1 of the path is the directory directly under the root, as part 0 is the empty text
  // before the first slash: "tmp" for /tmp/x.
  QVERIFY(pickerRows().contains(start_.section(QLatin1Char('/'), 1, 1)));
  click(picker(), "Button1");
  QCOMPARE(edit("Edit2").text(), QStringLiteral("/"));
}

void SetupTest::highlightedRowNotTaken() {
  startSession();
  openSetup();
  browse("Button4");
  clickPickerRow("elsewhere");
  QCOMPARE(directoryList().currentItem()->text(), QStringLiteral("elsewhere"));
  // Highlighting opens nothing.
  QCOMPARE(CurrentDirectory(), start_);
  // "inner" lies in "elsewhere" and would be listed if the single click had opened it.
  QVERIFY(!pickerRows().contains("inner"));
  // OK takes the directory that is open, whichever row is highlighted.
  click(picker(), "Button1");
  QCOMPARE(edit("Edit2").text(), start_);
}

void SetupTest::pickerExitChangesNoField_data() {
  QTest::addColumn<PickerExit>("how");
  QTest::newRow("Cancel") << PickerExit::kCancel;
  QTest::newRow("Escape") << PickerExit::kEscape;
  QTest::newRow("title bar") << PickerExit::kWindowManager;
}

void SetupTest::pickerExitChangesNoField() {
  QFETCH(PickerExit, how);

  startSession();
  openSetup();
  // Text that is in no setting: if leaving the picker filled the form from the settings again,
  // this would be lost.
  edit("Edit1").setText("typed, not saved");
  browse("Button3");
  openPickerRow("elsewhere");
  switch (how) {
    case PickerExit::kCancel:
      click(picker(), "Button2");
      break;
    case PickerExit::kEscape:
      // Sent to the list, where the user's focus is. The list has no use for the key, so it has to
      // travel up to the form to close it.
      QTest::keyClick(&directoryList(), Qt::Key_Escape);
      break;
    case PickerExit::kWindowManager:
      // Closes the native window, the way a request from the title bar arrives, not the widget.
      // The handle exists because the picker has been shown.
      picker().windowHandle()->close();
      break;
  }
  // Waits, since not each of the three ways has to be finished when its call returns.
  QTRY_VERIFY(!picker().isVisible());
  QVERIFY(setup().isVisible());
  QVERIFY(setup().isEnabled());
  QCOMPARE(edit("Edit1").text(), QStringLiteral("typed, not saved"));
  QCOMPARE(edit("Edit2").text(), folder_->path("backup"));
  // The directory opened meanwhile stays the working directory.
  QCOMPARE(CurrentDirectory(), folder_->path("elsewhere"));
}

void SetupTest::pickerReopensWhereItWas() {
  startSession();
  openSetup();
  browse("Button3");
  openPickerRow("elsewhere");
  click(picker(), "Button2");
  // Made while the picker is closed, so it can only be listed if the picker reads the directory
  // again on opening.
  QVERIFY(QDir(folder_->path("elsewhere")).mkdir("made-meanwhile"));

  // Not where Setup's field points: where the picker was, listed as it is now.
  edit("Edit2").setText(folder_->path("game"));
  // Opened for the other field this time: the place is kept by the picker and shared by both
  // Browse buttons.
  browse("Button4");
  QCOMPARE(directoryList().currentItem()->text(), QStringLiteral("elsewhere"));
  // The rows after the open directory's own are the directories inside it; those before it lead
  // down from the root and depend on where the test runs.
  QCOMPARE(pickerRows().mid(pickerRows().indexOf("elsewhere") + 1),
           (QStringList{"inner", "made-meanwhile"}));
  click(picker(), "Button1");
  QCOMPARE(edit("Edit2").text(), folder_->path("elsewhere"));
}

// The picker moves the working directory, so a settings file named relative to it would end up in
// the folder last opened. The path must be the one from the start of the session.
void SetupTest::settingsGoToStartUpFileAfterPickerMoved() {
  startSession();
  openSetup();
  browse("Button4");
  openPickerRow("elsewhere");
  openPickerRow("inner");
  click(picker(), "Button1");
  QCOMPARE(CurrentDirectory(), folder_->path("elsewhere/inner"));
  click(setup(), "Button1");

  SettingsLines lines;
  lines.stockLevels = false;
  QCOMPARE(folder_->read("Vexim.ini"),
           SettingsText(folder_->path("game"), folder_->path("elsewhere/inner"), lines));
  // Both folders that the picker passed through are checked for a stray copy.
  QVERIFY(!folder_->exists("elsewhere/inner/Vexim.ini"));
  QVERIFY(!folder_->exists("elsewhere/Vexim.ini"));
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(Rows(right()).isEmpty());  // the new backup directory holds no maps
  QCOMPARE(Rows(left()), (QStringList{"Boulder Pass", "Canyon Run"}));
}

void SetupTest::driveBox() {
  startSession();
  openSetup();
  browse("Button4");
  QComboBox& drives = Child<QComboBox>(picker(), "DriveComboBox1");
  QStringList entries;
  for (int index = 0; index < drives.count(); ++index) {
    entries.append(drives.itemText(index));
  }
  QCOMPARE(entries.front(), QStringLiteral("/"));
  QVERIFY(entries.contains(DecodeFileName(platform::NativeSystem().HomeDirectory())));
  // removeDuplicates() gives the number of entries it took out, so 0 means that each volume is
  // offered once.
  QCOMPARE(entries.removeDuplicates(), 0);
  // File systems that the kernel makes up hold no folder for maps and are not offered.
  for (const QString& entry : entries) {
    QVERIFY2(!entry.startsWith("/proc") && !entry.startsWith("/sys"), qPrintable(entry));
  }
  const QString shown = drives.currentText();
  // The box shows a volume at or above the open directory. The slash is added so that only whole
  // names match: /home/a is not above /home/ab. The root ends in one already.
  QVERIFY(start_ == shown || start_.startsWith(shown.endsWith('/') ? shown : shown + '/'));

  // A volume that has gone since the box was filled (a stick pulled out): the user is told and
  // the picker stays where it was.
  drives.addItem("/media/gone", QFile::encodeName(folder_->path("gone")));
  drives.setFocus();
  // End selects the last entry, the one just added.
  QTest::keyClick(&drives, Qt::Key_End);
  QMessageBox* box = notice(picker());
  QVERIFY(box != nullptr);
  QVERIFY2(box->text().contains(folder_->path("gone")), qPrintable(box->text()));
  QCOMPARE(CurrentDirectory(), start_);
  QCOMPARE(QString::fromStdString(picker().OpenDirectory()), start_);
  // The box goes back to the entry it had, so it does not show a volume that is not open.
  QCOMPARE(drives.currentText(), shown);
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  QTRY_VERIFY(notice(picker()) == nullptr);

  // Choosing an entry opens it: the home directory (when the picker is not there already),
  // then the root.
  if (drives.currentIndex() == 0) {
    QTest::keyClick(&drives, Qt::Key_Down);
    QCOMPARE(drives.currentText(), DecodeFileName(platform::NativeSystem().HomeDirectory()));
    // The home directory may itself be reached through a link, and the working directory is
    // compared in canonical form.
    QCOMPARE(CurrentDirectory(), QDir(drives.currentText()).canonicalPath());
  }
  QTest::keyClick(&drives, Qt::Key_Home);
  QCOMPARE(CurrentDirectory(), QStringLiteral("/"));
  QCOMPARE(pickerRows().front(), QStringLiteral("/"));
  QCOMPARE(directoryList().currentRow(), 0);
  click(picker(), "Button1");
  QCOMPARE(edit("Edit2").text(), QStringLiteral("/"));
}

// Three names of 100 bytes are each short enough for a directory, but with their separators they
// add 303 bytes, which is past the 255 that Setup can hold. The other two rows need only one
// level.
void SetupTest::pickerRefusesPathsSetupCannotHold_data() {
  QTest::addColumn<QByteArrayList>("names");  // opened one after the other
  QTest::addColumn<QString>("problem");

  QTest::newRow("too long") << QByteArrayList{QByteArray(100, 'a'), QByteArray(100, 'b'),
                                              QByteArray(100, 'c')}
                            << "too long";
  QTest::newRow("not valid text") << QByteArrayList{"caf\xE9"} << "not valid";
  QTest::newRow("line break") << QByteArrayList{"two\nlines"} << "line break";
}

void SetupTest::pickerRefusesPathsSetupCannotHold() {
  QFETCH(QByteArrayList, names);
  QFETCH(QString, problem);

  QByteArray path = QFile::encodeName(folder_->path("elsewhere"));
  // Each name is made inside the one before, so path ends as the full chain, which is compared
  // with the picker's open directory below.
  for (const QByteArray& name : names) {
    path += "/" + name;
    QVERIFY(makeRawDirectory(path));
  }
  startSession();
  openSetup();
  browse("Button3");
  openPickerRow("elsewhere");
  for (const QByteArray& name : names) {
    // The rows show decoded names, so the bytes are decoded the same way to find the row; for
    // "caf\xE9" that is not the name on disk.
    openPickerRow(DecodeFileName(name.toStdString()));
  }
  // The picker keeps the real bytes behind the rows it shows. Moving into such a directory is
  // allowed; only handing it over to Setup is refused.
  QCOMPARE(QByteArray::fromStdString(picker().OpenDirectory()), path);
  click(picker(), "Button1");

  QMessageBox* box = notice(picker());
  QVERIFY(box != nullptr);
  QVERIFY2(box->text().contains(problem), qPrintable(box->text()));
  // After a refusal the picker stays open and Setup stays held, with both of its fields as they
  // were.
  QVERIFY(picker().isVisible());
  QVERIFY(!setup().isEnabled());
  QCOMPARE(edit("Edit1").text(), folder_->path("game"));
  QCOMPARE(edit("Edit2").text(), folder_->path("backup"));

  // The user can still leave, and Setup is given back.
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  QTRY_VERIFY(notice(picker()) == nullptr);
  click(picker(), "Button2");
  QVERIFY(setup().isEnabled());
  QCOMPARE(edit("Edit1").text(), folder_->path("game"));
}

// Makes a main() that sets up the application object and runs the slots. The include after it is
// needed because a class with Q_OBJECT defined in a .cpp file gets its generated code that way.
QTEST_MAIN(SetupTest)
#include "setup_test.moc"
