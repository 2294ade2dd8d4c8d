// SPDX-License-Identifier: GPL-3.0-or-later
// The commands in sight: the menu bar's entries do what their buttons do, View keeps Setup's
// settings and the notes' date order, and the window grows with its lists while every control
// keeps its first place.

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/platform.h"
#include "notes/notes_database.h"
#include "ui/about_dialog.h"
#include "ui/delete_confirmation.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/session.h"
#include "ui/setup_dialog.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

// The entry of that objectName in one of the menu bar's menus, chosen as a player does: the
// menu opened from the bar, the entry activated in it.
void ChooseFromMenuBar(QWidget& main, const char* menuName, const char* entry) {
  auto& menu = Child<QMenu>(main, menuName);
  for (QAction* action : menu.actions()) {
    if (action->objectName() == QLatin1String(entry)) {
      Child<QMenuBar>(main, "MenuBar").setActiveAction(menu.menuAction());
      QTRY_VERIFY(menu.isVisible());
      menu.setActiveAction(action);
      QTest::keyClick(&menu, Qt::Key_Return);
      QTRY_VERIFY(!menu.isVisible());
      return;
    }
  }
  QFAIL(qPrintable(QStringLiteral("no entry %1 in %2").arg(entry, menuName)));
}

}  // namespace

class CommandsTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void menuEntriesDoWhatTheirButtonsDo_data();
  void menuEntriesDoWhatTheirButtonsDo();
  void viewKeepsSetupsSettings();
  void viewSortsByDateAddedKeptInTheNotes();
  void mapsNotedAtAListingTakeTheirPlaceByDate();
  void sortByDateAddedNeedsTheNotes();
  void theWindowGrowsAndKeepsItsFirstPlaces();
  void keyboardShortcutsListTheKeys();
  void returnPressesTheFocusedButton();

 private:
  // Gives maps the dates they came, written through a connection of the test's own to the
  // library file as another window of the program writes; the session's notes read it again.
  void noteAdded(const std::vector<std::pair<std::string, std::int64_t>>& dates);
  // Closes the program and starts it again on the same folders.
  void restart();
};

// Game: two maps; backup: one.
void CommandsTest::init() {
  makeFolder();
  folder_->writeSettings();
  folder_->writeMaps("game", {"ash.rcm=Ash", "birch.rcm=Birch"});
  folder_->writeFile("game/ash.lab", "lab");
  folder_->writeMaps("backup", {"dogwood.rcm=Dogwood"});
  startSession();
  main().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main()));
}

void CommandsTest::cleanup() {
  endSession();
}

void CommandsTest::menuEntriesDoWhatTheirButtonsDo_data() {
  QTest::addColumn<QByteArray>("menu");
  QTest::addColumn<QByteArray>("entry");
  QTest::addColumn<QByteArray>("button");  // the button that does the same, for the second run
  QTest::addColumn<QString>("row");        // selected first, in the list that holds it
  QTest::addColumn<QString>("afterwards");

  QTest::newRow("move to backup") << QByteArray("EditMenu") << QByteArray("MoveToBackupAction")
                                  << QByteArray("Button2") << "Ash"
                                  << "backup/ash.rcm";
  QTest::newRow("move to Wyldrun") << QByteArray("EditMenu") << QByteArray("MoveToWyldrunAction")
                                   << QByteArray("Button1") << "Dogwood"
                                   << "game/dogwood.rcm";
  QTest::newRow("delete asks first")
      << QByteArray("EditMenu") << QByteArray("DeleteAction") << QByteArray("Button3") << "Ash"
      << "delete confirmation";
  QTest::newRow("setup") << QByteArray("ViewMenu") << QByteArray("SetupAction")
                         << QByteArray("Button4") << ""
                         << "Setup";
  QTest::newRow("about") << QByteArray("HelpMenu") << QByteArray("AboutAction")
                         << QByteArray("Button5") << ""
                         << "About";
  QTest::newRow("refresh") << QByteArray("ViewMenu") << QByteArray("RefreshAction")
                           << QByteArray("Button7") << ""
                           << "Elm";
}

// The entry and its button, each from the same start: the same maps move, the same window opens.
void CommandsTest::menuEntriesDoWhatTheirButtonsDo() {
  QFETCH(QByteArray, menu);
  QFETCH(QByteArray, entry);
  QFETCH(QByteArray, button);
  QFETCH(QString, row);
  QFETCH(QString, afterwards);

  for (const bool fromMenu : {true, false}) {
    if (!fromMenu) {
      // Back to the start: the folders as they were, read again.
      cleanup();
      init();
    }
    if (!row.isEmpty()) {
      MapListBox& box = RowOf(left(), row) >= 0 ? left() : right();
      QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::NoModifier,
                        box.visualRect(box.model()->index(RowOf(box, row), 0)).center());
    }
    if (afterwards == QLatin1String("Elm")) {
      folder_->writeMaps("game", {"elm.rcm=Elm"});
    }
    if (fromMenu) {
      ChooseFromMenuBar(main(), menu.constData(), entry.constData());
    } else {
      QTest::mouseClick(&Child<QPushButton>(main(), button.constData()), Qt::LeftButton);
    }
    const QString how = fromMenu ? QStringLiteral("menu") : QStringLiteral("button");
    if (afterwards == QLatin1String("delete confirmation")) {
      QTRY_VERIFY2(session_->deleteConfirmation->isVisible(), qPrintable(how));
      QTest::mouseClick(&Child<QPushButton>(*session_->deleteConfirmation, "Button2"),
                        Qt::LeftButton);
      QVERIFY(folder_->exists("game/ash.rcm"));
    } else if (afterwards == QLatin1String("Setup")) {
      QTRY_VERIFY2(session_->setup->isVisible(), qPrintable(how));
    } else if (afterwards == QLatin1String("About")) {
      QTRY_VERIFY2(session_->about->isVisible(), qPrintable(how));
    } else if (afterwards == QLatin1String("Elm")) {
      QTRY_VERIFY2(RowOf(left(), "Elm") >= 0, qPrintable(how));
    } else {
      QTRY_VERIFY2(folder_->exists(afterwards), qPrintable(how));
      QCOMPARE(RowOf(left(), row) >= 0 || RowOf(right(), row) >= 0, true);
    }
  }
}

// View shows Setup's settings and changes them as Setup does: in the settings file, the lists
// read again; the filter's count follows at once, both folders counted.
void CommandsTest::viewKeepsSetupsSettings() {
  QTest::keyClick(&main(), Qt::Key_F, Qt::ControlModifier);
  auto& field = Child<QLineEdit>(main(), "FilterEdit");
  QTRY_VERIFY(field.hasFocus());
  QTest::keyClicks(&field, QStringLiteral("ash"));
  const auto& count = Child<QLabel>(main(), "FilterCount");
  const int stock = Rows(left()).size() - 2;
  QCOMPARE(count.text(), QStringLiteral("1 of %1 shown").arg(stock + 3));

  auto& stockLevels = Child<QAction>(main(), "StockLevelsAction");
  QVERIFY(stockLevels.isChecked());
  ChooseFromMenuBar(main(), "ViewMenu", "StockLevelsAction");
  QTRY_COMPARE(Rows(left()), (QStringList{"Ash", "Birch"}));
  QVERIFY(!stockLevels.isChecked());
  QCOMPARE(count.text(), QStringLiteral("1 of 3 shown"));
  SettingsLines written;
  written.stockLevels = false;
  QCOMPARE(folder_->read("Vexim.ini"),
           SettingsText(folder_->path("game"), folder_->path("backup"), written));

  // By level name, as Setup's second choice; Setup then shows what View chose.
  ChooseFromMenuBar(main(), "ViewMenu", "SortByNameAction");
  QVERIFY(Child<QAction>(main(), "SortByNameAction").isChecked());
  written.sortByFile = false;
  QCOMPARE(folder_->read("Vexim.ini"),
           SettingsText(folder_->path("game"), folder_->path("backup"), written));
  QTest::keyClick(&field, Qt::Key_Escape);
  QTest::mouseClick(&Child<QPushButton>(main(), "Button4"), Qt::LeftButton);
  QTRY_VERIFY(session_->setup->isVisible());
  QVERIFY(!Child<QAbstractButton>(*session_->setup, "CheckBox1").isChecked());
  QVERIFY(Child<QAbstractButton>(*session_->setup, "RadioButton2").isChecked());
}

void CommandsTest::noteAdded(const std::vector<std::pair<std::string, std::int64_t>>& dates) {
  platform::System& system = platform::NativeSystem();
  NotesDatabase::Opening opening;
  std::unique_ptr<NotesDatabase> database =
      NotesDatabase::Open(system, NotesDatabase::DefaultPath(system), opening);
  QVERIFY2(database != nullptr, opening.message.c_str());
  for (const auto& [key, added] : dates) {
    const std::string keys[] = {key};
    QVERIFY(database->NoteInstalled(keys, added));
  }
  database.reset();
  session_->notes.Reread();
}

void CommandsTest::restart() {
  main().close();
  session_.reset();
  startSession();
  main().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main()));
}

// Sort by Date Added lists the maps that came last first, the game's own levels (which have no
// date) after them in Setup's order. The notes keep the choice, for the next start too, and the
// settings file keeps its bytes; Sort by File Name brings Setup's order back, Sort by Level Name
// changes Setup's order as ever.
void CommandsTest::viewSortsByDateAddedKeptInTheNotes() {
  noteAdded({{"ASH", 1000}, {"BIRCH", 3000}, {"DOGWOOD", 2000}});
  const QByteArray settings = folder_->read("Vexim.ini");
  const QStringList byFile = Rows(left());
  QCOMPARE(byFile.first(), QStringLiteral("Ash"));
  QStringList stock = byFile;
  stock.removeOne(QStringLiteral("Ash"));
  stock.removeOne(QStringLiteral("Birch"));
  auto& byAdded = Child<QAction>(main(), "SortByAddedAction");
  QVERIFY(byAdded.isEnabled());
  QVERIFY(!byAdded.isChecked());

  ChooseFromMenuBar(main(), "ViewMenu", "SortByAddedAction");
  QTRY_COMPARE(Rows(left()), QStringList({"Birch", "Ash"}) + stock);
  QVERIFY(byAdded.isChecked());
  QCOMPARE(Rows(right()), QStringList{"Dogwood"});
  QCOMPARE(folder_->read("Vexim.ini"), settings);

  // The first listing of the next start is in the date order already.
  restart();
  QCOMPARE(Rows(left()), QStringList({"Birch", "Ash"}) + stock);
  QVERIFY(Child<QAction>(main(), "SortByAddedAction").isChecked());

  ChooseFromMenuBar(main(), "ViewMenu", "SortByFileAction");
  QTRY_COMPARE(Rows(left()), byFile);
  QVERIFY(Child<QAction>(main(), "SortByFileAction").isChecked());
  QCOMPARE(folder_->read("Vexim.ini"), settings);
  restart();
  QCOMPARE(Rows(left()), byFile);

  // Out of the date order into Setup's other one: that is Setup's setting, written as Setup
  // writes it.
  ChooseFromMenuBar(main(), "ViewMenu", "SortByAddedAction");
  QTRY_COMPARE(Rows(left()).first(), QStringLiteral("Birch"));
  ChooseFromMenuBar(main(), "ViewMenu", "SortByNameAction");
  QTRY_COMPARE(Rows(left()).first(), QStringLiteral("Ash"));
  QVERIFY(Child<QAction>(main(), "SortByNameAction").isChecked());
  SettingsLines written;
  written.sortByFile = false;
  QCOMPARE(folder_->read("Vexim.ini"),
           SettingsText(folder_->path("game"), folder_->path("backup"), written));
}

// A listing finds maps the notes have never seen and sorts them as of no known date, last; the
// notes then give them the date of their files, and by date they go where that puts them.
void CommandsTest::mapsNotedAtAListingTakeTheirPlaceByDate() {
  noteAdded({{"ASH", 1000}, {"BIRCH", 3000}});
  ChooseFromMenuBar(main(), "ViewMenu", "SortByAddedAction");
  QTRY_COMPARE(Rows(left()).mid(0, 2), (QStringList{"Birch", "Ash"}));
  folder_->writeMaps("game", {"cedar.rcm=Cedar", "elm.rcm=Elm"});
  const std::pair<const char*, qint64> dated[] = {{"game/cedar.rcm", 2000}, {"game/elm.rcm", 500}};
  for (const auto& [file, seconds] : dated) {
    QFile written(folder_->path(QString::fromLatin1(file)));
    QVERIFY(written.open(QIODevice::ReadWrite));
    QVERIFY(written.setFileTime(QDateTime::fromSecsSinceEpoch(seconds),
                                QFileDevice::FileModificationTime));
  }
  ChooseFromMenuBar(main(), "ViewMenu", "RefreshAction");
  QTRY_VERIFY(RowOf(left(), "Elm") >= 0);
  session_->notes.NoteListedMaps();  // as after every listing
  QTRY_COMPARE(Rows(left()).mid(0, 4), (QStringList{"Birch", "Cedar", "Ash", "Elm"}));
}

// Without the notes there is no date to sort by: the entry cannot be chosen, and the lists keep
// Setup's order.
void CommandsTest::sortByDateAddedNeedsTheNotes() {
#ifdef _WIN32
  QSKIP("the data folder on Windows follows no variable");
#else
  noteAdded({{"ASH", 1000}, {"BIRCH", 3000}});
  ChooseFromMenuBar(main(), "ViewMenu", "SortByAddedAction");
  QTRY_COMPARE(Rows(left()).first(), QStringLiteral("Birch"));
  main().close();
  session_.reset();
  folder_->keepNoTrash();
  startSession();
  QVERIFY(!Child<QAction>(main(), "SortByAddedAction").isEnabled());
  QVERIFY(Child<QAction>(main(), "SortByFileAction").isChecked());
  QCOMPARE(Rows(left()).first(), QStringLiteral("Ash"));
#endif
}

// At its first size every control is where it was drawn; larger, the lists share the room and
// the middle column stays between them; back at the first size, all is as it was; the size
// comes back at the next start.
void CommandsTest::theWindowGrowsAndKeepsItsFirstPlaces() {
  const QStringList first = ControlPlaces(main());
  const QSize firstSize = main().size();
  QCOMPARE(Child<QWidget>(main(), "ListBox1").geometry(), QRect(16, 72, 169, 337));
  QCOMPARE(Child<QWidget>(main(), "Button1").geometry(), QRect(208, 160, 81, 25));

  main().resize(firstSize + QSize(200, 150));
  QTRY_COMPARE(Child<QWidget>(main(), "ListBox1").geometry(), QRect(16, 72, 269, 487));
  QCOMPARE(Child<QWidget>(main(), "ListBox2").geometry(), QRect(412, 72, 269, 487));
  QCOMPARE(Child<QWidget>(main(), "Button1").geometry(), QRect(308, 160, 81, 25));
  QCOMPARE(Child<QWidget>(main(), "BitBtn1").geometry(), QRect(324, 352, 48, 48));
  const QRect count = Child<QWidget>(main(), "Label2").geometry();
  const QRect box = Child<QWidget>(main(), "GroupBox1").geometry();
  QCOMPARE(count.center().x(), box.width() / 2);
  QVERIFY(Child<QWidget>(main(), "ClientArea").geometry().bottom() < main().height());

  main().resize(firstSize);
  QTRY_COMPARE(ControlPlaces(main()), first);

  main().resize(firstSize + QSize(60, 40));
  QTRY_COMPARE(main().size(), firstSize + QSize(60, 40));
  // Closed by the player, started again in the same place.
  main().close();
  session_.reset();
  startSession();
  QCOMPARE(main().size(), firstSize + QSize(60, 40));
  // The settings file keeps its seven lines.
  QCOMPARE(folder_->read("Vexim.ini").count('\n'), 7);
}

// F1 lists the keys as the commands have them now.
void CommandsTest::keyboardShortcutsListTheKeys() {
  QTest::keyClick(&main(), Qt::Key_F1);
  QWidget* shown = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String("ShortcutsWindow")) {
      shown = top;
    }
  }
  QVERIFY(shown != nullptr);
  QTRY_VERIFY(shown->isVisible());
  QVERIFY(!main().isEnabled());
  auto& table = Child<QTreeWidget>(*shown, "ShortcutTable");
  QStringList rows;
  for (int i = 0; i < table.topLevelItemCount(); ++i) {
    rows.append(table.topLevelItem(i)->text(0) + " " + table.topLevelItem(i)->text(1));
  }
  for (const QString& expected :
       {QStringLiteral("Ctrl+Z Undo"), QStringLiteral("Ctrl+F Find"),
        QStringLiteral("Ctrl+S Save as Map Set"), QStringLiteral("F5 Refresh")}) {
    QVERIFY2(rows.contains(expected), qPrintable(rows.join(" | ")));
  }
  QTest::keyClick(shown, Qt::Key_Escape);
  QTRY_VERIFY(!shown->isVisible());
  QTRY_VERIFY(main().isEnabled());
}

// As in the dialogs: Return on a focused button of the main window presses it; the window has
// no default button, so Return on a list stays the list's.
void CommandsTest::returnPressesTheFocusedButton() {
  auto& about = Child<QPushButton>(main(), "Button5");
  about.setFocus(Qt::TabFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), &about);
  QTest::keyClick(&about, Qt::Key_Return);
  QTRY_VERIFY(session_->about->isVisible());
  auto& ok = Child<QPushButton>(*session_->about, "Button1");
  session_->about->activateWindow();
  ok.setFocus(Qt::OtherFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), &ok);
  QTest::keyClick(&ok, Qt::Key_Return);
  QTRY_VERIFY(!session_->about->isVisible());

  // Keyboard alone: the move button after a map is chosen, Enter on the keypad.
  QTRY_VERIFY(main().isEnabled());
  left().setFocus(Qt::TabFocusReason);
  QTest::mouseClick(left().viewport(), Qt::LeftButton, Qt::NoModifier,
                    left().visualRect(left().model()->index(RowOf(left(), "Ash"), 0)).center());
  auto& remove = Child<QPushButton>(main(), "Button2");
  remove.setFocus(Qt::TabFocusReason);
  QTest::keyClick(&remove, Qt::Key_Enter, Qt::KeypadModifier);
  QTRY_VERIFY(folder_->exists("backup/ash.rcm"));
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
