// SPDX-License-Identifier: GPL-3.0-or-later
// Where the keyboard is when a dialog goes away, and that an open dialog keeps it.

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "core/errors.h"
#include "ui/about_dialog.h"
#include "ui/backup_prompt.h"
#include "ui/delete_confirmation.h"
#include "ui/directory_picker.h"
#include "ui/error_dialog.h"
#include "ui/install_dialog.h"
#include "ui/install_flow.h"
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

// How the dialog comes, from the control that has the keyboard.
enum class Opening {
  kKey,          // the control's own key: Space on a button, Return or Delete on a list
  kClick,        // a click on the button, or a double click on the list's row
  kMoveError,    // Space on "Remove ->" for a map the backup folder cannot take: the error
  kRunMapError,  // Map Info from the list, then "Run This Map" without the game: the error
  kBackupYes,    // the backup prompt, whose "Yes" cannot create a folder that is there
  kInstallDrop,  // a map file dropped on the list: the install confirmation
  kBrokenDrop,   // a download that cannot be read dropped on the list: a message box
};

// A drag from the file manager, let go over the list.
void DropFiles(MapListBox& box, const QString& path) {
  // The three events follow the order of a real drag: enter, move, drop. sendEvent delivers each
  // one before it returns, so the mime data can live on the stack, as long as it outlasts the last
  // event.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box.viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box.viewport(), &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box.viewport(), &drop);
}

// The window that is active once the window system has caught up, and the control with the
// keyboard in it.
void GiveKeyboard(QWidget& control) {
  // QApplication::focusWidget() only reports a widget in the active window, so asking for the
  // focus alone would not be enough. The window is activated first, and the wait then covers both
  // the activation and the focus, which a window system may grant later than they are asked for.
  control.window()->activateWindow();
  control.setFocus(Qt::OtherFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), &control);
}

}  // namespace

// The test tables store these enums in QVariant columns, which needs them registered as metatypes.
// The macro specializes a Qt template and so has to stand at global scope, outside the unnamed
// namespace and before the first addColumn or QFETCH that uses the types.
Q_DECLARE_METATYPE(Dismiss)
Q_DECLARE_METATYPE(Opening)

class KeyboardTest : public WindowTest {
  Q_OBJECT

 private slots:
  // Qt Test runs init() and cleanup() around every test function and around every row of its
  // table, so each row starts from a fresh folder and its own session.
  void init();
  void cleanup();

  // Qt Test pairs a function with its table by the `_data` suffix, so the two have to be renamed
  // together.
  void keyboardComesBackToItsControl_data();
  void keyboardComesBackToItsControl();
  void backupMapInfoLeavesTheKeyboardOnTheBackupList();
  void setupGetsItsKeyboardBack_data();
  void setupGetsItsKeyboardBack();
  void controlGoneMeanwhile();
  void heldWindowHandsTheActivationBack_data();
  void heldWindowHandsTheActivationBack();

 private:
  void dismiss(QWidget& dialog, const char* button, Dismiss how);
  QWidget* open(Opening opening, QWidget& control);
};

// Only the files are laid out here. Each test starts the session itself, after this, so the
// start-up scan finds them in place.
void KeyboardTest::init() {
  makeFolder();
  SettingsLines settings;
  // Without the stock levels the game list holds just the two maps written below.
  settings.stockLevels = false;
  folder_->writeSettings(settings);
  folder_->writeMaps("game", {"map1.rcm=Canyon Run", "b.rcm=Boulder Pass"});
  folder_->writeFile("game/map1.lab", "game's lab");
  folder_->writeFile("backup/map1.lab", "backup's own lab");  // a move of Canyon Run fails
  // Zephyr has to stay the only backup map: keyboardComesBackToItsControl() tells a deletion by
  // the backup list being empty.
  folder_->writeMaps("backup", {"zz.rcm=Zephyr"});
  QVERIFY(QDir(folder_->path()).mkdir("downloads"));
  folder_->writeMaps("downloads", {"fern.rcm=Fern Hollow"});
  folder_->writeFile("downloads/broken.zip", "not a zip at all");
}

void KeyboardTest::cleanup() {
  endSession();
}

// The button is looked up whichever way is asked for, so `button` must name one of the dialog's
// buttons even for Escape and the window manager. The message box row has no such name, which is
// why its test closes the box without coming here.
void KeyboardTest::dismiss(QWidget& dialog, const char* button, Dismiss how) {
  auto& target = Child<QAbstractButton>(dialog, button);
  switch (how) {
    case Dismiss::kButton:
      QTest::mouseClick(&target, Qt::LeftButton);
      break;
    case Dismiss::kEscape:
      // Escape goes to whatever has the keyboard, as a real key press would; a key that control
      // does not use travels up to its dialog. The button stands in only when no widget has the
      // focus.
      QTest::keyClick(
          QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &target,
          Qt::Key_Escape);
      break;
    case Dismiss::kWindowManager:
      // Closing the QWindow takes the path of a close request from the window system and presses
      // none of the dialog's buttons. The window handle exists only once the dialog has been
      // shown, so callers wait for that first.
      dialog.windowHandle()->close();
      break;
  }
}

// Opens the dialog the way `opening` says and gives back the one to put away.
QWidget* KeyboardTest::open(Opening opening, QWidget& control) {
  // The casts tell a list from a button, and the rest of the method chooses between row and button
  // input by which pointer is null.
  auto* list = qobject_cast<MapListBox*>(&control);
  auto* button = qobject_cast<QPushButton*>(&control);
  const QString row = list == &left() ? QStringLiteral("Canyon Run") : QStringLiteral("Zephyr");
  if (list != nullptr) {
    ClickRow(*list, RowOf(*list, row));
  } else if (opening == Opening::kMoveError) {
    // "Remove ->" acts on the selected rows, so here the row is selected in the game list although
    // the control under test is the button.
    ClickRow(left(), RowOf(left(), "Canyon Run"));
  }
  // This comes after the row is clicked, because a click in a list takes the keyboard there, and
  // for kMoveError it has to be on the button when the dialog opens.
  GiveKeyboard(control);
  switch (opening) {
    case Opening::kKey:
      if (list == nullptr) {
        QTest::keyClick(&control, Qt::Key_Space);
      } else {
        // Return opens Map Info from either list. The backup list gets Delete instead, so that
        // kKey on it reaches the delete confirmation; its Map Info is covered by the double click
        // and by a test of its own.
        QTest::keyClick(&control, control.objectName() == QLatin1String("ListBox2")
                                      ? Qt::Key_Delete
                                      : Qt::Key_Return);
      }
      break;
    case Opening::kClick:
      if (list != nullptr) {
        DoubleClickRow(*list, RowOf(*list, row));
      } else {
        QTest::mouseClick(button, Qt::LeftButton);
      }
      break;
    case Opening::kMoveError:
      QTest::keyClick(&control, Qt::Key_Space);
      // The dialog is handed back without a check that it is showing; the caller waits for that.
      return session_->errorDialog.get();
    case Opening::kRunMapError:
      // Two dialogs come one after the other here. The keyboard is expected back on the list that
      // opened Map Info, not on a button of Map Info.
      QTest::keyClick(&control, Qt::Key_Return);
      if (!QTest::qWaitFor([this] { return session_->mapInfo->isVisible(); })) {
        // A null result stands for a dialog that did not come, and the caller's QVERIFY turns it
        // into a failure.
        return nullptr;
      }
      QTest::mouseClick(&Child<QPushButton>(*session_->mapInfo, "Button2"), Qt::LeftButton);
      return session_->errorDialog.get();
    case Opening::kBackupYes:
      // The prompt is opened by a direct call, with the keyboard already on the control, so that
      // control is the one expected to get it back after both the prompt and the error.
      session_->backupPrompt->OpenBackupPrompt();
      QTest::mouseClick(&Child<QPushButton>(*session_->backupPrompt, "Button1"), Qt::LeftButton);
      return session_->errorDialog.get();
    case Opening::kInstallDrop:
      DropFiles(*list, folder_->path("downloads/fern.rcm"));
      (void)QTest::qWaitFor([this] { return session_->install->Dialog() != nullptr; });
      // The result of the wait can be dropped, because after a timeout this is still null and
      // fails in the caller.
      return session_->install->Dialog();
    case Opening::kBrokenDrop:
      DropFiles(*list, folder_->path("downloads/broken.zip"));
      (void)QTest::qWaitFor([this] { return main().findChild<QMessageBox*>() != nullptr; });
      // The wait accepts any message box, but only the one with this name is returned, so a
      // different message gives null and fails the row.
      return main().findChild<QMessageBox*>(QStringLiteral("InstallFailure"));
  }
  // Only kKey and kClick get this far. The first visible window besides the main one is taken,
  // without waiting, so the dialog has to be up by the time the key or click has been handled.
  for (QWidget* dialog : windows()) {
    if (dialog != &main() && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

// The row names are more than labels: the test reads their endings. A name must end in "deleted"
// or "installed" exactly when the row is meant to delete Zephyr or install Fern Hollow.
void KeyboardTest::keyboardComesBackToItsControl_data() {
  QTest::addColumn<Opening>("opening");
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("closer");  // the button of the dialog that puts it away
  QTest::addColumn<Dismiss>("how");

  QTest::newRow("About by key, OK") << Opening::kKey << "Button5"
                                    << "Button1" << Dismiss::kButton;
  QTest::newRow("About by click, OK") << Opening::kClick << "Button5"
                                      << "Button1" << Dismiss::kButton;
  QTest::newRow("About, window manager") << Opening::kKey << "Button5"
                                         << "Button1" << Dismiss::kWindowManager;
  QTest::newRow("Setup by key, Cancel") << Opening::kKey << "Button4"
                                        << "Button2" << Dismiss::kButton;
  QTest::newRow("Setup by click, window manager") << Opening::kClick << "Button4"
                                                  << "Button2" << Dismiss::kWindowManager;
  QTest::newRow("Map Info by Return, Escape") << Opening::kKey << "ListBox1"
                                              << "Button1" << Dismiss::kEscape;
  QTest::newRow("Map Info of a backup map by double click, OK") << Opening::kClick << "ListBox2"
                                                                << "Button1" << Dismiss::kButton;
  QTest::newRow("Map Info, window manager") << Opening::kClick << "ListBox1"
                                            << "Button1" << Dismiss::kWindowManager;
  QTest::newRow("delete by Delete, No") << Opening::kKey << "ListBox2"
                                        << "Button2" << Dismiss::kButton;
  QTest::newRow("delete by Delete, Escape") << Opening::kKey << "ListBox2"
                                            << "Button2" << Dismiss::kEscape;
  // "Yes" empties the backup list, so this row also covers the keyboard coming back to a list with
  // no rows left.
  QTest::newRow("delete by Delete, Yes: deleted") << Opening::kKey << "ListBox2"
                                                  << "Button1" << Dismiss::kButton;
  QTest::newRow("delete, window manager") << Opening::kKey << "ListBox2"
                                          << "Button2" << Dismiss::kWindowManager;
  QTest::newRow("error of a move, OK") << Opening::kMoveError << "Button2"
                                       << "Button1" << Dismiss::kButton;
  QTest::newRow("error of a move, Escape") << Opening::kMoveError << "Button2"
                                           << "Button1" << Dismiss::kEscape;
  QTest::newRow("error after Run This Map, OK") << Opening::kRunMapError << "ListBox1"
                                                << "Button1" << Dismiss::kButton;
  QTest::newRow("error after the backup prompt, window manager")
      << Opening::kBackupYes << "ListBox2"
      << "Button1" << Dismiss::kWindowManager;
  QTest::newRow("install confirmation, Cancel") << Opening::kInstallDrop << "ListBox2"
                                                << "CancelButton" << Dismiss::kButton;
  QTest::newRow("install confirmation, Escape") << Opening::kInstallDrop << "ListBox1"
                                                << "CancelButton" << Dismiss::kEscape;
  QTest::newRow("install confirmation, Install: installed") << Opening::kInstallDrop << "ListBox1"
                                                            << "InstallButton" << Dismiss::kButton;
  // The closer is empty because the test sends Escape straight to the box.
  QTest::newRow("message box, Escape") << Opening::kBrokenDrop << "ListBox2"
                                       << "" << Dismiss::kEscape;
}

void KeyboardTest::keyboardComesBackToItsControl() {
  QFETCH(Opening, opening);
  QFETCH(QString, control);
  QFETCH(QString, closer);
  QFETCH(Dismiss, how);

  startSession();
  QWidget& from = Child<QWidget>(main(), qPrintable(control));
  // A dialog may be deleted when it closes. The QPointer then turns null, and the wait below
  // counts that as gone instead of reading a dead widget.
  QPointer<QWidget> dialog = open(opening, from);
  QVERIFY(dialog != nullptr);
  QTRY_VERIFY(dialog->isVisible());
  // Until the dialog is active, the focus widget may still be the control in the main window, and
  // an Escape sent by dismiss() would go there.
  QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
  if (auto* box = qobject_cast<QMessageBox*>(dialog.data())) {
    QTest::keyClick(box, Qt::Key_Escape);
  } else {
    dismiss(*dialog, qPrintable(closer), how);
  }
  QTRY_VERIFY(dialog == nullptr || !dialog->isVisible());

  QTRY_COMPARE(QApplication::activeWindow(), &main());
  QTRY_COMPARE(QApplication::focusWidget(), &from);
  // The main window is disabled while a dialog holds it, so the focus alone would not show that it
  // can be used again.
  QVERIFY(main().isEnabled());
  // What the dialog was for was done.
  const QString tag = QString::fromLatin1(QTest::currentDataTag());
  // Each check works both ways. For "delete by Delete, Yes: deleted" the backup list must be
  // empty, true against true; for "delete by Delete, No" Zephyr must still be listed, false
  // against false.
  QCOMPARE(Rows(right()).isEmpty(), tag.endsWith(QLatin1String("deleted")));
  QCOMPARE(folder_->exists("game/fern.rcm"), tag.endsWith(QLatin1String("installed")));
}

// The user looks at a backup map and goes on with the keyboard: the keys act on the backup
// list, never on the game folder's.
void KeyboardTest::backupMapInfoLeavesTheKeyboardOnTheBackupList() {
  startSession();
  ClickRow(right(), RowOf(right(), "Zephyr"));
  QTest::keyClick(&right(), Qt::Key_Return);
  QTRY_VERIFY(session_->mapInfo->isVisible());
  QTest::keyClick(&Child<QPushButton>(*session_->mapInfo, "Button1"), Qt::Key_Escape);
  QTRY_COMPARE(QApplication::focusWidget(), &right());

  // Shift+End extends the selection from the current row to the last one. On the backup list that
  // is Zephyr alone; on the game list it would take in game maps for the Delete that follows. The
  // keys go to the focus widget, not to right() by name, so they land where a user's would.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  DeleteConfirmation& confirmation = *session_->deleteConfirmation;
  QTRY_VERIFY(confirmation.isVisible());
  // The text names the one map about to go, which shows before "Yes" is pressed that the keys
  // acted on the backup list.
  QCOMPARE(Child<QLabel>(confirmation, "Label1").text(), QStringLiteral("the map: \"Zephyr\""));
  QTest::mouseClick(&Child<QPushButton>(confirmation, "Button1"), Qt::LeftButton);  // "Yes"
  QTRY_VERIFY(!folder_->exists("backup/zz.rcm"));
  QVERIFY(folder_->exists("game/map1.rcm"));
  QVERIFY(folder_->exists("game/b.rcm"));
  QTRY_COMPARE(QApplication::focusWidget(), &right());
}

// Both names are object names that other windows use as well: `control` is looked up in Setup and
// `closer` in the dialog it opens. In the error rows both are "Button1", two different buttons.
void KeyboardTest::setupGetsItsKeyboardBack_data() {
  QTest::addColumn<QString>("control");  // Setup's, that opens what follows
  QTest::addColumn<QString>("closer");
  QTest::addColumn<Dismiss>("how");

  // A "Browse..." opens the directory picker, "OK" with two drives the error.
  QTest::newRow("picker Cancel") << "Button3"
                                 << "Button2" << Dismiss::kButton;
  QTest::newRow("picker OK") << "Button4"
                             << "Button1" << Dismiss::kButton;
  QTest::newRow("picker Escape") << "Button3"
                                 << "Button2" << Dismiss::kEscape;
  QTest::newRow("picker, window manager") << "Button4"
                                          << "Button2" << Dismiss::kWindowManager;
  QTest::newRow("error, OK") << "Button1"
                             << "Button1" << Dismiss::kButton;
  QTest::newRow("error, Escape") << "Button1"
                                 << "Button1" << Dismiss::kEscape;
}

// Two dialogs are stacked on the main window and put away one at a time. Each step has to return
// the keyboard to the control that opened that level: first the one in Setup, then the main
// window's "Setup" button.
void KeyboardTest::setupGetsItsKeyboardBack() {
  QFETCH(QString, control);
  QFETCH(QString, closer);
  QFETCH(Dismiss, how);

  startSession();
  auto& setupButton = Child<QPushButton>(main(), "Button4");
  GiveKeyboard(setupButton);
  QTest::keyClick(&setupButton, Qt::Key_Space);
  SetupDialog& setup = *session_->setup;
  QTRY_COMPARE(QApplication::activeWindow(), &setup);
  const bool error = control == QLatin1String("Button1");
  if (error) {
    // The paths differ in their drive letters, C: against D:, which "OK" refuses with the error
    // checked below. Setup stays open under it.
    Child<QLineEdit>(setup, "Edit1").setText(QStringLiteral("C:\\Games\\Wyldrun"));
    Child<QLineEdit>(setup, "Edit2").setText(QStringLiteral("D:\\Backup"));
  }
  QWidget& from = Child<QWidget>(setup, qPrintable(control));
  GiveKeyboard(from);
  QTest::keyClick(&from, Qt::Key_Space);
  // The casts give both branches the common type QWidget&, which the conditional operator needs
  // for two different dialog classes.
  QWidget& dialog = error ? static_cast<QWidget&>(*session_->errorDialog)
                          : static_cast<QWidget&>(*session_->directoryPicker);
  QTRY_VERIFY(dialog.isVisible());
  if (error) {
    // Any other error would also bring up this dialog, so the text is checked to make sure it is
    // the one about the drives.
    QCOMPARE(Child<QLabel>(dialog, "Label1").text(),
             QStringLiteral("Backup must be on the same drive as the Wyldrun directory"));
  }
  QTRY_COMPARE(QApplication::activeWindow(), &dialog);

  dismiss(dialog, qPrintable(closer), how);
  QTRY_VERIFY(!dialog.isVisible());
  QTRY_COMPARE(QApplication::activeWindow(), &setup);
  QTRY_COMPARE(QApplication::focusWidget(), &from);

  // And Setup in its turn gives it back to the main window.
  QTest::keyClick(&from, Qt::Key_Escape);
  QTRY_VERIFY(!setup.isVisible());
  QTRY_COMPARE(QApplication::activeWindow(), &main());
  QTRY_COMPARE(QApplication::focusWidget(), &setupButton);
}

// The control that had the keyboard went away while the dialog was open: the dialog closes
// all the same, and the main window is the active one.
void KeyboardTest::controlGoneMeanwhile() {
  startSession();
  // The main window is the parent, but the button is deleted by hand below; a QObject leaves its
  // parent's children when it is destroyed, so it is not deleted twice.
  auto* extra = new QPushButton(QStringLiteral("Extra"), &main());
  extra->show();
  GiveKeyboard(*extra);
  // The extra button opens nothing itself, so About is called directly while the button has the
  // keyboard.
  session_->about->OpenAbout();
  QTRY_COMPARE(QApplication::activeWindow(), session_->about.get());
  // From here on the control to return to no longer exists, and closing About must not touch it.
  delete extra;
  QTest::mouseClick(&Child<QPushButton>(*session_->about, "Button1"), Qt::LeftButton);
  QVERIFY(!session_->about->isVisible());
  // Only the active window is checked; the test leaves open which control has the keyboard now.
  QTRY_COMPARE(QApplication::activeWindow(), &main());
}

// The columns hold the windows' object names: Form1 is the main window, Form2 About, Form3 Setup,
// Form6 the error and Form7 the directory picker.
void KeyboardTest::heldWindowHandsTheActivationBack_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QString>("held");  // the window made active while the dialog holds it

  QTest::newRow("About over the main window") << "Form2"
                                              << "Form1";
  QTest::newRow("picker, the main window") << "Form7"
                                           << "Form1";
  QTest::newRow("picker, Setup under it") << "Form7"
                                          << "Form3";
  QTest::newRow("error over Setup, Setup") << "Form6"
                                           << "Form3";
  QTest::newRow("error over Setup, the main window") << "Form6"
                                                     << "Form1";
}

// With a dialog in front, a window under it is made active. The activation has to return to the
// dialog, with the keyboard on the same control as before.
void KeyboardTest::heldWindowHandsTheActivationBack() {
  QFETCH(QString, dialog);
  QFETCH(QString, held);

  startSession();
  if (dialog == QLatin1String("Form2")) {
    session_->about->OpenAbout();
  } else {
    session_->setup->OpenSetup();
    if (dialog == QLatin1String("Form7")) {
      QTest::mouseClick(&Child<QPushButton>(*session_->setup, "Button3"), Qt::LeftButton);
    } else {
      // The error is raised directly with Setup as its owner, so Setup's fields need not be filled
      // in first.
      RaiseError(session_->library, ErrorOwner::kSetup, ErrorCode::kOtherDrive);
    }
  }
  QWidget* front = nullptr;
  QWidget* clicked = nullptr;
  for (QWidget* window : windows()) {
    front = window->objectName() == dialog ? window : front;
    clicked = window->objectName() == held ? window : clicked;
  }
  QTRY_COMPARE(QApplication::activeWindow(), front);
  // Remembered before the activation moves, to be compared once it has come back.
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(front->isAncestorOf(focus));
  QVERIFY(!clicked->isEnabled());

  // A click on the held window's frame: the window manager makes it the active one.
  QSignalSpy activated(qApp, &QGuiApplication::focusWindowChanged);
  clicked->activateWindow();
  // The spy must first see the focus arrive at the held window. Without this, the last two checks
  // would also pass if the activation had never left the dialog.
  QTRY_VERIFY(activated.count() >= 1);
  QCOMPARE(activated.front().front().value<QWindow*>(), clicked->windowHandle());
  QTRY_COMPARE(QApplication::activeWindow(), front);
  QCOMPARE(QApplication::focusWidget(), focus);
}

// QTEST_MAIN supplies main() with a QApplication. The moc file is included because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
