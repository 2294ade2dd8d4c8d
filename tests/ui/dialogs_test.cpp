// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over between the main window and its dialogs, and the error dialog.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <memory>

#include "core/errors.h"
#include "core/platform/platform.h"
#include "ui/about_dialog.h"
#include "ui/backup_prompt.h"
#include "ui/delete_confirmation.h"
#include "ui/directory_picker.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/map_info_dialog.h"
#include "ui/map_list.h"
#include "ui/session.h"
#include "ui/setup_dialog.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

// How the user puts a dialog away.
enum class Dismiss { kButton, kEscape, kWindowManager };

}  // namespace

// QVariant must know this type before addColumn and QFETCH can carry it through the data tables.
// The macro has to stand at global scope and ahead of the first use, which is why it sits after
// the unnamed namespace closes.
Q_DECLARE_METATYPE(Dismiss)

class DialogsTest : public WindowTest {
  Q_OBJECT

 private slots:
  // QtTest finds these two by name and runs them around every data row, not just every test
  // function, so each row starts from fresh files and no row sees what another one moved or
  // deleted.
  void init();
  void cleanup();

  // A slot ending in _data fills the table for the slot of the same name without the ending.
  // QtTest pairs them by name alone, so the two have to be renamed together.
  void errorHoldsMainWindowUntilDismissed_data();
  void errorHoldsMainWindowUntilDismissed();
  void errorOwnerNamesTheWindowHeld_data();
  void errorOwnerNamesTheWindowHeld();
  void laterErrorReplacesMessageAndOwner();
  void errorDialogLooks();
  void errorFromHiddenMapInfoLeavesMainWindowUsable();

  void handOver_data();
  void handOver();
  void returnPressesTheFocusedButton_data();
  void returnPressesTheFocusedButton();
  void backupPromptNoReopensSetup();
  void backupPromptYesCreatesTheDirectory();

  void minimizedDialogTakesItsOwnerAlong_data();
  void minimizedDialogTakesItsOwnerAlong();

 private:
  // `button` is looked up for all three ways, so it must name a button of `dialog` even where the
  // window manager does the closing.
  void dismiss(QWidget& dialog, const char* button, Dismiss how);
  // Gives nullptr where no top-level window has that name. The tests dereference the result
  // directly, so they may ask only for names that exist, and only once a session is running.
  QWidget* form(const QString& name) const;
  // Opens the dialog of that objectName as the user would, with Canyon Run where a map is asked
  // about.
  void open(const QString& name);
  // The objectNames of the program's windows that are shown, in the order they are created.
  QStringList shown() const;
};

// Writes the files but starts no session: a test can still add a file or replace the settings
// before startSession() reads them.
void DialogsTest::init() {
  makeFolder();
  SettingsLines settings;
  settings.stockLevels = false;
  folder_->writeSettings(settings);
  folder_->writeMaps("game", {"map1.rcm=Canyon Run", "b.rcm=Boulder Pass"});
  // These bytes differ from the lab that the move test puts into the backup folder, so a later
  // read tells which of the two files survived.
  folder_->writeFile("game/map1.lab", "game's lab");
  folder_->writeMaps("backup", {"zz.rcm=Zephyr"});
}

void DialogsTest::cleanup() {
  endSession();
}

// Searches hidden windows as well as shown ones, because the tests check the enabled state of
// dialogs that were never opened.
QWidget* DialogsTest::form(const QString& name) const {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == name) {
      return window;
    }
  }
  return nullptr;
}

// Needs a running session with the main window enabled, since most branches begin with a click
// there. An unknown name matches no branch and opens nothing.
void DialogsTest::open(const QString& name) {
  MainWindow& main = *session_->mainWindow;
  MapListBox& left = Child<MapListBox>(main, "ListBox1");
  if (name == QLatin1String("Form2")) {
    QTest::mouseClick(&Child<QPushButton>(main, "Button5"), Qt::LeftButton);
  } else if (name == QLatin1String("Form3") || name == QLatin1String("Form7")) {
    // The directory picker is reached only through Setup, so Form7 shares this click with Form3
    // and then needs one more on Setup's own button.
    QTest::mouseClick(&Child<QPushButton>(main, "Button4"), Qt::LeftButton);
    if (name == QLatin1String("Form7")) {
      QTest::mouseClick(&Child<QPushButton>(*session_->setup, "Button3"), Qt::LeftButton);
    }
  } else if (name == QLatin1String("Form4")) {
    DoubleClickRow(left, RowOf(left, "Canyon Run"));
  } else if (name == QLatin1String("Form5")) {
    ClickRow(left, RowOf(left, "Canyon Run"));
    QTest::mouseClick(&Child<QPushButton>(main, "Button3"), Qt::LeftButton);
  } else if (name == QLatin1String("Form6")) {
    // The error dialog has no button that opens it, so it is raised directly. The main window is
    // named as owner and is therefore held until the dialog is dismissed.
    RaiseError(session_->library, ErrorOwner::kMainWindow, ErrorCode::kCannotDelete);
  } else if (name == QLatin1String("Form8")) {
    session_->backupPrompt->OpenBackupPrompt();
  }
  // A failed check returns from this helper only. The test is marked as failed, but its caller
  // carries on with the next line.
  QTRY_VERIFY(form(name)->isVisible());
}

// The result is compared as a list, so order counts as well as content: with the picker open over
// Setup it is Form1, Form3, Form7.
QStringList DialogsTest::shown() const {
  QStringList names;
  for (const QWidget* window : windows()) {
    if (window->isVisible()) {
      names.append(window->objectName());
    }
  }
  return names;
}

void DialogsTest::dismiss(QWidget& dialog, const char* button, Dismiss how) {
  QAbstractButton& target = Child<QAbstractButton>(dialog, button);
  switch (how) {
    case Dismiss::kButton:
      QTest::mouseClick(&target, Qt::LeftButton);
      break;
    case Dismiss::kEscape:
      // Pressed on a button, as the focus would usually be: the button leaves it to the window.
      QTest::keyClick(&target, Qt::Key_Escape);
      break;
    case Dismiss::kWindowManager:
      // Closes through the QWindow rather than QWidget::close(), so the request comes in from the
      // window system's side. The handle exists only once the dialog has a native window, so the
      // dialog must have been shown before.
      dialog.windowHandle()->close();
      break;
  }
}

// Two unrelated failures, a blocked move and a missing game, must hold the main window alike. The
// messages are compared character for character, so these strings change only together with the
// program's own.
void DialogsTest::errorHoldsMainWindowUntilDismissed_data() {
  QTest::addColumn<QString>("trigger");
  QTest::addColumn<QString>("message");
  QTest::addColumn<Dismiss>("how");

  const QString moveMessage = "Can't move map - may aready exist there.";
  const QString gameMessage = "Can't find \"kavro.exe\" within your Wyldrun directory";
  QTest::newRow("move, OK") << "move" << moveMessage << Dismiss::kButton;
  QTest::newRow("move, Escape") << "move" << moveMessage << Dismiss::kEscape;
  QTest::newRow("move, window manager") << "move" << moveMessage << Dismiss::kWindowManager;
  QTest::newRow("launch, OK") << "launch" << gameMessage << Dismiss::kButton;
  QTest::newRow("launch, Escape") << "launch" << gameMessage << Dismiss::kEscape;
}

void DialogsTest::errorHoldsMainWindowUntilDismissed() {
  QFETCH(QString, trigger);
  QFETCH(QString, message);
  QFETCH(Dismiss, how);

  folder_->writeFile("backup/map1.lab", "backup's own lab");  // the move cannot replace it
  startSession();
  MainWindow& main = *session_->mainWindow;
  if (trigger == QLatin1String("move")) {
    MapListBox& left = Child<MapListBox>(main, "ListBox1");
    // The move acts on the selected row, so the click on the row has to come before the click on
    // the button.
    ClickRow(left, RowOf(left, "Canyon Run"));
    QTest::mouseClick(&Child<QPushButton>(main, "Button2"), Qt::LeftButton);
  } else {
    QTest::mouseClick(&Child<QPushButton>(main, "BitBtn1"), Qt::LeftButton);  // no kavro.exe
  }

  // The handler has returned: the dialog shows without a loop of its own.
  ErrorDialog& error = *session_->errorDialog;
  QVERIFY(error.isVisible());
  QCOMPARE(Child<QLabel>(error, "Label1").text(), message);
  // Below the message, what exactly stood in the way, where the program knows it.
  const QLabel& detail = Child<QLabel>(error, "ErrorDetail");
  if (trigger == QLatin1String("move")) {
    QVERIFY(detail.isVisible());
    QCOMPARE(detail.text(), QStringLiteral("map1.lab is already in the backup folder."));
    // The first check puts the detail line wholly below the button, the second keeps it inside the
    // dialog, so the window must have grown to make room for it.
    QVERIFY(detail.geometry().top() > Child<QPushButton>(error, "Button1").geometry().bottom());
    QVERIFY(detail.geometry().bottom() < error.height());
  } else {
    QVERIFY(!detail.isVisible());
  }
  QVERIFY(!main.isEnabled());
  // A busy cursor must not outlast the failed action, whether it was set on the window or for the
  // whole application.
  QCOMPARE(main.cursor().shape(), Qt::ArrowCursor);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  // A disabled main window does not answer the user.
  QTest::mouseClick(&Child<QPushButton>(main, "Button5"), Qt::LeftButton);
  QVERIFY(!session_->about->isVisible());

  dismiss(error, "Button1", how);
  // Waits instead of checking at once, because a close that goes through the window system may
  // arrive only after events are processed.
  QTRY_VERIFY(!error.isVisible());
  QVERIFY(main.isEnabled());
  // Nothing was lost on the way.
  QCOMPARE(folder_->read("game/map1.lab"), QByteArray("game's lab"));
  QCOMPARE(folder_->read("backup/map1.lab"), QByteArray("backup's own lab"));
  // Only map1.lab collides; the backup folder has no map1.rcm. A move that took the files one at a
  // time could carry off the .rcm and leave the .lab, so both are checked to be still in the game
  // folder.
  QVERIFY(folder_->exists("game/map1.rcm"));
  QCOMPARE(Rows(Child<MapListBox>(main, "ListBox1")), (QStringList{"Boulder Pass", "Canyon Run"}));
}

// The owner numbers match the form names: 3 holds Form3, 8 holds Form8. The exception is 6, as
// Form6 is the error dialog itself and holds nothing. 9 and -1 lie outside the range and must hold
// nothing either.
void DialogsTest::errorOwnerNamesTheWindowHeld_data() {
  QTest::addColumn<int>("owner");
  QTest::addColumn<QString>("held");  // empty: none

  QTest::newRow("0 none") << 0 << "";
  QTest::newRow("1 main window") << 1 << "Form1";
  QTest::newRow("2 About") << 2 << "Form2";
  QTest::newRow("3 Setup") << 3 << "Form3";
  QTest::newRow("4 Map Info") << 4 << "Form4";
  QTest::newRow("5 delete confirmation") << 5 << "Form5";
  QTest::newRow("6 none") << 6 << "";
  QTest::newRow("7 directory picker") << 7 << "Form7";
  QTest::newRow("8 backup prompt") << 8 << "Form8";
  QTest::newRow("9 none") << 9 << "";
  QTest::newRow("-1 none") << -1 << "";
}

void DialogsTest::errorOwnerNamesTheWindowHeld() {
  QFETCH(int, owner);
  QFETCH(QString, held);

  startSession();
  const QStringList forms = {"Form1", "Form2", "Form3", "Form4",
                             "Form5", "Form6", "Form7", "Form8"};
  // None of the dialogs has been opened here, so this also shows that an owner is held while it is
  // hidden. The cast lets the table pass numbers that have no enumerator.
  RaiseError(session_->library, static_cast<ErrorOwner>(owner), ErrorCode::kCannotMakeBackup);
  QVERIFY(session_->errorDialog->isVisible());
  QCOMPARE(Child<QLabel>(*session_->errorDialog, "Label1").text(),
           QStringLiteral("Could not create backup directory"));
  for (const QString& name : forms) {
    // Each form must be enabled exactly when it is not the held one. For row 3 that means Form3
    // disabled and the other seven enabled; with an empty `held` no name matches, so all eight
    // must be enabled.
    QVERIFY2(form(name)->isEnabled() == (name != held), qPrintable(name));
  }
  QTest::mouseClick(&Child<QPushButton>(*session_->errorDialog, "Button1"), Qt::LeftButton);
  QVERIFY(!session_->errorDialog->isVisible());
  for (const QString& name : forms) {
    QVERIFY2(form(name)->isEnabled(), qPrintable(name));
  }
}

void DialogsTest::laterErrorReplacesMessageAndOwner() {
  startSession();
  RaiseError(session_->library, ErrorOwner::kMainWindow, ErrorCode::kCannotDelete);
  // 200 lies outside the codes 0 to 9 that errorDialogLooks() walks through, so the text must fall
  // back to the one for unknown errors. The second error comes while the first is still on screen.
  RaiseError(session_->library, ErrorOwner::kSetup, static_cast<ErrorCode>(200));
  QCOMPARE(Child<QLabel>(*session_->errorDialog, "Label1").text(),
           QStringLiteral("An unknown error occured"));
  // Both are held at this point: the second error adds its own owner without releasing the first
  // one's.
  QVERIFY(!session_->mainWindow->isEnabled());
  QVERIFY(!session_->setup->isEnabled());

  // One "OK" gives back only the window of the last error.
  QTest::mouseClick(&Child<QPushButton>(*session_->errorDialog, "Button1"), Qt::LeftButton);
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(session_->setup->isEnabled());
  QVERIFY(!session_->mainWindow->isEnabled());
}

void DialogsTest::errorDialogLooks() {
  startSession();
  ErrorDialog& error = *session_->errorDialog;
  // The dialog's bold font would pass down to its children by inheritance, so the label and the
  // button must each set theirs back.
  QVERIFY(error.font().bold());
  QVERIFY(!Child<QLabel>(error, "Label1").font().bold());
  QVERIFY(!Child<QPushButton>(error, "Button1").font().bold());
  QCOMPARE(Child<QPushButton>(error, "Button1").text(), QStringLiteral("OK"));
  // The dialog holds a window by disabling its owner, not by modality. A modal dialog would block
  // the other windows too, and the main window could not stay usable while an error belongs to Map
  // Info.
  QCOMPARE(error.windowModality(), Qt::NonModal);

  // Every message shows whole on its one line, and "OK" stays clear of it.
  for (unsigned number = 0; number <= 9; ++number) {
    const auto code = static_cast<ErrorCode>(number);
    RaiseError(session_->library, ErrorOwner::kNone, code);
    const QLabel& label = Child<QLabel>(error, "Label1");
    QCOMPARE(label.text(), QString::fromLatin1(ErrorMessage(code)));
    // QRect::right() is the last pixel column inside the rectangle, so a value below the dialog's
    // width means that the label ends within it.
    QVERIFY2(label.geometry().right() < error.width(), qPrintable(label.text()));
    // A label narrower than its size hint would cut the text off, even where its edge lies inside
    // the dialog.
    QVERIFY(label.width() >= label.sizeHint().width());
    const QPushButton& ok = Child<QPushButton>(error, "Button1");
    QVERIFY(ok.geometry().right() < error.width());
    // 78 is the height without a detail line. The end of this test checks for the same value to
    // prove that the window shrinks back.
    QCOMPARE(error.height(), 78);
  }

  // A detail line stands below the button, whole however long, with the message and the button
  // where they were; the next error without one gives the window its size back.
  const QString longName = QString(120, QLatin1Char('x')) + QStringLiteral(".lab");
  // Calls the dialog itself, as this overload takes the detail text. The name is 120 letters
  // without a space, so wrapping at word ends alone could not keep the line within the dialog.
  session_->errorDialog->ShowError(ErrorOwner::kNone, ErrorCode::kCannotDelete,
                                   longName + QStringLiteral(": Permission denied."));
  const QLabel& detail = Child<QLabel>(error, "ErrorDetail");
  QVERIFY(detail.isVisible());
  QCOMPARE(Child<QLabel>(error, "Label1").pos(), QPoint(24, 16));
  QCOMPARE(Child<QPushButton>(error, "Button1").geometry().top(), 40);
  QVERIFY(detail.geometry().right() < error.width());
  // heightForWidth() gives the height the wrapped text needs at the label's present width;
  // anything less would hide its last lines.
  QVERIFY(detail.height() >= detail.heightForWidth(detail.width()));
  QVERIFY(detail.geometry().bottom() < error.height());
  RaiseError(session_->library, ErrorOwner::kNone, ErrorCode::kStockLevel);
  QVERIFY(!detail.isVisible());
  QCOMPARE(error.height(), 78);
}

void DialogsTest::errorFromHiddenMapInfoLeavesMainWindowUsable() {
  startSession();  // no kavro.exe in the game folder
  MapListBox& left = Child<MapListBox>(*session_->mainWindow, "ListBox1");
  DoubleClickRow(left, RowOf(left, "Canyon Run"));
  QTRY_VERIFY(session_->mapInfo->isVisible());
  // Starting the game fails for want of kavro.exe, and Map Info has already put itself away by
  // then. The error therefore belongs to a window that is no longer on screen.
  QTest::mouseClick(&Child<QPushButton>(*session_->mapInfo, "Button2"), Qt::LeftButton);

  QVERIFY(session_->errorDialog->isVisible());
  QCOMPARE(Child<QLabel>(*session_->errorDialog, "Label1").text(),
           QStringLiteral("Can't find \"kavro.exe\" within your Wyldrun directory"));
  QVERIFY(!session_->mapInfo->isVisible());
  // The hidden Map Info is the one held, while the main window has already been given back.
  // Holding the main window as well would tie it to a dialog it did not cause.
  QVERIFY(!session_->mapInfo->isEnabled());
  QVERIFY(session_->mainWindow->isEnabled());
  // The main window answers the user meanwhile.
  QTest::mouseClick(&Child<QPushButton>(*session_->mainWindow, "Button5"), Qt::LeftButton);
  QVERIFY(session_->about->isVisible());
  QTest::mouseClick(&Child<QPushButton>(*session_->about, "Button1"), Qt::LeftButton);
  // Closing About gives back the main window even though the error is still open, so the two holds
  // do not interfere.
  QVERIFY(session_->mainWindow->isEnabled());
  QTest::mouseClick(&Child<QPushButton>(*session_->errorDialog, "Button1"), Qt::LeftButton);
  // Dismissing the error must enable Map Info again, or it would come up disabled the next time,
  // but must not bring it back on screen.
  QVERIFY(session_->mapInfo->isEnabled());
  QVERIFY(!session_->mapInfo->isVisible());
}

// Each row names a button that declines or merely closes. Escape and the window manager have to
// end the same way as that button, and none of them may carry out the dialog's action.
void DialogsTest::handOver_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QString>("closer");  // the dialog's button that puts it away
  QTest::addColumn<Dismiss>("how");

  QTest::newRow("About OK") << "Form2"
                            << "Button1" << Dismiss::kButton;
  QTest::newRow("About, window manager") << "Form2"
                                         << "Button1" << Dismiss::kWindowManager;
  QTest::newRow("About Escape") << "Form2"
                                << "Button1" << Dismiss::kEscape;
  QTest::newRow("Setup Cancel") << "Form3"
                                << "Button2" << Dismiss::kButton;
  QTest::newRow("Setup Escape") << "Form3"
                                << "Button2" << Dismiss::kEscape;
  QTest::newRow("Setup, window manager") << "Form3"
                                         << "Button2" << Dismiss::kWindowManager;
  QTest::newRow("Map Info OK") << "Form4"
                               << "Button1" << Dismiss::kButton;
  QTest::newRow("Map Info Escape") << "Form4"
                                   << "Button1" << Dismiss::kEscape;
  QTest::newRow("Map Info, window manager") << "Form4"
                                            << "Button1" << Dismiss::kWindowManager;
  QTest::newRow("delete No") << "Form5"
                             << "Button2" << Dismiss::kButton;
  QTest::newRow("delete Escape") << "Form5"
                                 << "Button2" << Dismiss::kEscape;
  QTest::newRow("delete, window manager") << "Form5"
                                          << "Button2" << Dismiss::kWindowManager;
}

void DialogsTest::handOver() {
  QFETCH(QString, dialog);
  QFETCH(QString, closer);
  QFETCH(Dismiss, how);

  startSession();
  MainWindow& main = *session_->mainWindow;
  MapListBox& left = Child<MapListBox>(main, "ListBox1");
  if (dialog == QLatin1String("Form2")) {
    QTest::mouseClick(&Child<QPushButton>(main, "Button5"), Qt::LeftButton);
    QVERIFY(Child<QPushButton>(*session_->about, "Button1").isVisible());
  } else if (dialog == QLatin1String("Form3")) {
    QTest::mouseClick(&Child<QPushButton>(main, "Button4"), Qt::LeftButton);
  } else if (dialog == QLatin1String("Form4")) {
    DoubleClickRow(left, RowOf(left, "Canyon Run"));
  } else {
    // The delete button works on the selected map, so the row is clicked first.
    ClickRow(left, RowOf(left, "Canyon Run"));
    QTest::mouseClick(&Child<QPushButton>(main, "Button3"), Qt::LeftButton);
  }
  QWidget& opened = *form(dialog);
  QTRY_VERIFY(opened.isVisible());
  // This is the hand-over itself: the main window is disabled as long as the dialog is open, and
  // the dialog must not be caught by the same hold.
  QVERIFY(!main.isEnabled());
  QVERIFY(opened.isEnabled());

  dismiss(opened, qPrintable(closer), how);
  QTRY_VERIFY(!opened.isVisible());
  // Each way of closing has to release the main window; one that only hid the dialog would leave
  // the user with nothing that answers.
  QVERIFY(main.isEnabled());
  // Nor did the other button act: "Run This Map" would have reported the missing game.
  QVERIFY(!session_->errorDialog->isVisible());
  // Closing never acts: the map is still there.
  QVERIFY(folder_->exists("game/map1.rcm"));
  QCOMPARE(Rows(left), (QStringList{"Boulder Pass", "Canyon Run"}));
}

// `after` lists the main window too, so a row that simply closes its dialog expects Form1 alone.
// Only the first row expects the files to be gone, as it is the only one to confirm a deletion.
void DialogsTest::returnPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QString>("control");    // what has the keyboard
  QTest::addColumn<int>("key");            // Return, or Enter on the keypad
  QTest::addColumn<QStringList>("after");  // the windows shown afterwards
  QTest::addColumn<bool>("deleted");       // Canyon Run's files are gone

  const int enter = Qt::Key_Return;
  const int keypad = Qt::Key_Enter;
  const QStringList main = {"Form1"};
  const QStringList setup = {"Form1", "Form3"};
  QTest::newRow("Delete Map? Yes") << "Form5"
                                   << "Button1" << enter << main << true;
  QTest::newRow("Delete Map? No") << "Form5"
                                  << "Button2" << enter << main << false;
  QTest::newRow("Delete Map? No, keypad") << "Form5"
                                          << "Button2" << keypad << main << false;
  QTest::newRow("About OK") << "Form2"
                            << "Button1" << enter << main << false;
  QTest::newRow("error OK") << "Form6"
                            << "Button1" << enter << main << false;
  QTest::newRow("error OK, keypad") << "Form6"
                                    << "Button1" << keypad << main << false;
  QTest::newRow("Setup OK") << "Form3"
                            << "Button1" << enter << main << false;
  QTest::newRow("Setup Cancel") << "Form3"
                                << "Button2" << enter << main << false;
  QTest::newRow("Setup Browse...")
      << "Form3"
      << "Button4" << enter << QStringList{"Form1", "Form3", "Form7"} << false;
  // Setup has no button that answers Return from elsewhere.
  QTest::newRow("Setup field") << "Form3"
                               << "Edit1" << enter << setup << false;
  QTest::newRow("Setup check box") << "Form3"
                                   << "CheckBox2" << enter << setup << false;
  QTest::newRow("Map Info OK") << "Form4"
                               << "Button1" << enter << main << false;
  // No kavro.exe: the game's error tells that the button was pressed.
  QTest::newRow("Map Info Run This Map")
      << "Form4"
      << "Button2" << enter << QStringList{"Form1", "Form6"} << false;
  QTest::newRow("picker OK") << "Form7"
                             << "Button1" << enter << setup << false;
  QTest::newRow("picker Cancel") << "Form7"
                                 << "Button2" << keypad << setup << false;
  // On the list, Return opens the highlighted row, as it always did.
  QTest::newRow("picker list") << "Form7"
                               << "DirectoryListBox1" << enter
                               << QStringList{"Form1", "Form3", "Form7"} << false;
  // Declining the backup folder leads back to Setup, so two windows are expected and not just the
  // main one.
  QTest::newRow("backup prompt No") << "Form8"
                                    << "Button2" << enter << setup << false;
  // The backup folder is there already, so it cannot be made.
  QTest::newRow("backup prompt Yes")
      << "Form8"
      << "Button1" << enter << QStringList{"Form1", "Form6"} << false;
}

// Return and Enter press the button that has the keyboard in every dialog, as Space does.
void DialogsTest::returnPressesTheFocusedButton() {
  QFETCH(QString, dialog);
  QFETCH(QString, control);
  QFETCH(int, key);
  QFETCH(QStringList, after);
  QFETCH(bool, deleted);

  startSession();
  open(dialog);
  QWidget& window = *form(dialog);
  QWidget& target = Child<QWidget>(window, qPrintable(control));
  // A widget gets the keyboard only in the active window, so activation comes before setFocus(),
  // and the key is sent only after the application reports the focus where it belongs.
  window.activateWindow();
  target.setFocus(Qt::OtherFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), &target);

  // The keypad's Enter comes with the keypad modifier on a real keyboard, so the event carries it
  // too; a handler that compares modifiers would otherwise be tested with a key press that does
  // not occur.
  QTest::keyClick(&target, Qt::Key(key),
                  key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
  QTRY_COMPARE(shown(), after);
  // Checked for both files of the map, so a deletion that takes just one of them fails, as does
  // any deletion in the rows that expect none.
  QCOMPARE(!folder_->exists("game/map1.rcm"), deleted);
  QCOMPARE(!folder_->exists("game/map1.lab"), deleted);
}

void DialogsTest::backupPromptNoReopensSetup() {
  startSession();
  session_->backupPrompt->OpenBackupPrompt();
  QVERIFY(session_->backupPrompt->isVisible());
  QVERIFY(!session_->mainWindow->isEnabled());
  // The key goes to the "Yes" button on purpose: Escape must mean "No" whichever button has the
  // keyboard.
  QTest::keyClick(&Child<QPushButton>(*session_->backupPrompt, "Button1"), Qt::Key_Escape);  // "No"
  QVERIFY(!session_->backupPrompt->isVisible());
  QVERIFY(session_->setup->isVisible());
  // Still disabled, but now on behalf of Setup. The hold passes from one dialog to the next
  // without the main window coming free in between.
  QVERIFY(!session_->mainWindow->isEnabled());
}

void DialogsTest::backupPromptYesCreatesTheDirectory() {
  SettingsLines settings;
  settings.stockLevels = false;
  // The folder "parked" is named in the settings but never created, so "Yes" has something to
  // make. These settings replace the ones from init() and must be written before the session
  // starts.
  settings.backupDirectory = folder_->path("parked");
  folder_->writeSettings(settings);
  startSession();
  QVERIFY(session_->setup->isVisible());  // the start-up could not open the backup folder
  // Cancels the Setup that came up by itself, so that the prompt opens over a free main window.
  QTest::mouseClick(&Child<QPushButton>(*session_->setup, "Button2"), Qt::LeftButton);

  session_->backupPrompt->OpenBackupPrompt();
  QTest::mouseClick(&Child<QPushButton>(*session_->backupPrompt, "Button1"),
                    Qt::LeftButton);  // "Yes"
  QVERIFY(QFileInfo(folder_->path("parked")).isDir());
  QVERIFY(!session_->backupPrompt->isVisible());
  QVERIFY(session_->mainWindow->isEnabled());
  QCOMPARE(Rows(Child<MapListBox>(*session_->mainWindow, "ListBox1")),
           (QStringList{"Boulder Pass", "Canyon Run"}));

  // Once more: now the directory exists, so it cannot be created, and no window is held.
  session_->backupPrompt->OpenBackupPrompt();
  QTest::mouseClick(&Child<QPushButton>(*session_->backupPrompt, "Button1"), Qt::LeftButton);
  QVERIFY(session_->errorDialog->isVisible());
  QCOMPARE(Child<QLabel>(*session_->errorDialog, "Label1").text(),
           QStringLiteral("Could not create backup directory"));
  // This error names no owner, so the main window is already usable while the message is still
  // showing.
  QVERIFY(session_->mainWindow->isEnabled());
}

// The last row has a chain of three windows: the picker over Setup over the main window.
// Minimizing the picker must reach through Setup to the main window, and restoring must bring all
// of them back.
void DialogsTest::minimizedDialogTakesItsOwnerAlong_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QString>("closer");
  QTest::addColumn<bool>("ownerFirst");  // the owner goes first and the dialog after it

  QTest::newRow("About, minimized alone") << "Form2"
                                          << "Button1" << false;
  QTest::newRow("About, minimized after the main window") << "Form2"
                                                          << "Button1" << true;
  QTest::newRow("directory picker over Setup") << "Form7"
                                               << "Button2" << false;
}

// No window manager here minimizes a group of windows together, as some do and others don't:
// whatever it does, the user must never be left with a disabled window and no dialog.
void DialogsTest::minimizedDialogTakesItsOwnerAlong() {
  QFETCH(QString, dialog);
  QFETCH(QString, closer);
  QFETCH(bool, ownerFirst);

  startSession();
  MainWindow& main = *session_->mainWindow;
  if (dialog == QLatin1String("Form2")) {
    QTest::mouseClick(&Child<QPushButton>(main, "Button5"), Qt::LeftButton);
  } else {
    QTest::mouseClick(&Child<QPushButton>(main, "Button4"), Qt::LeftButton);
    QTest::mouseClick(&Child<QPushButton>(*session_->setup, "Button3"), Qt::LeftButton);
  }
  QWidget& opened = *form(dialog);
  QTRY_VERIFY(opened.isVisible());
  QVERIFY(!main.isEnabled());

  if (ownerFirst) {
    // Covers a window manager that minimizes the owner by itself and gets to the dialog later. The
    // second step must not undo the first.
    main.showMinimized();
  }
  opened.showMinimized();
  QTRY_VERIFY(main.isMinimized());
  // A minimized window still counts as visible in Qt, so this holds for the picker row even after
  // Setup has gone down. In the About rows Setup must not have appeared at all.
  QVERIFY(session_->setup->isVisible() == (dialog == QLatin1String("Form7")));
  if (session_->setup->isVisible()) {
    QTRY_VERIFY(session_->setup->isMinimized());
  }

  // The platform's own reports of the minimizing come first, as they would from a window
  // manager, before the user brings the main window back.
  QCoreApplication::processEvents();
  // Only the main window is restored by hand; the dialog, and Setup where it is open, must follow
  // without help.
  main.showNormal();
  QTRY_VERIFY(!opened.isMinimized());
  QVERIFY(opened.isVisible());
  QVERIFY(!session_->setup->isMinimized());
  // Coming back from the taskbar must not release the hold, since the dialog is still waiting for
  // an answer.
  QVERIFY(!main.isEnabled());

  QTest::mouseClick(&Child<QPushButton>(opened, qPrintable(closer)), Qt::LeftButton);
  QVERIFY(!opened.isVisible());
  if (dialog == QLatin1String("Form7")) {
    // Closing the picker gives back Setup only, so Setup has to be cancelled as well before the
    // main window can be free.
    QTest::mouseClick(&Child<QPushButton>(*session_->setup, "Button2"), Qt::LeftButton);
  }
  QVERIFY(main.isEnabled());
  QVERIFY(!main.isMinimized());
}

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// defined in this source file, so its moc output has to be included here after the class.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
