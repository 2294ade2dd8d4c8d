// SPDX-License-Identifier: GPL-3.0-or-later
// The filter over both lists, driven from the keyboard as a player with a big collection uses
// it: the maps each query shows, what the buttons, a drag, Map Info and the row menu act on
// while it is open, and what comes back when it closes.

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "core/catalogue/catalogue.h"
#include "ui/delete_confirmation.h"
#include "ui/error_dialog.h"
#include "ui/folder_watch.h"
#include "ui/main_window.h"
#include "ui/map_info_dialog.h"
#include "ui/map_list.h"
#include "ui/session.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

constexpr int kFollowTimeoutMs = 5000;

// Types `text` into `widget` key by key; a letter no key of a plain keyboard gives arrives as a
// key press with its text, as an input method delivers it.
void TypeInto(QWidget& widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x20 && c.unicode() < 0x7F) {
      QTest::keyClick(&widget, c.toLatin1());
    } else if (c == QLatin1Char(' ')) {
      QTest::keyClick(&widget, Qt::Key_Space);
    } else {
      QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// The rows the list's view shows, top to bottom.
QStringList ShownTexts(const MapListBox& box) {
  QStringList texts;
  for (int row = 0; row < box.model()->rowCount(); ++row) {
    texts.append(box.model()->index(row, 0).data().toString());
  }
  return texts;
}

// The rows of the whole list that `texts` names, in the list's order: what a filter that
// shows exactly those maps must show.
QStringList InListOrder(const MapListBox& box, const QStringList& texts) {
  QStringList rows;
  for (const QString& row : Rows(box)) {
    if (texts.contains(row)) {
      rows.append(row);
    }
  }
  return rows;
}

QStringList StockNames() {
  QStringList names;
  for (const StockLevel& level : StockLevels) {
    names.append(QString::fromUtf8(level.displayName.data(),
                                   static_cast<qsizetype>(level.displayName.size())));
  }
  return names;
}

// The window's first size: the area it was drawn as, with the menu bar above it.
QSize FirstSize(const QWidget& main) {
  return {496, 424 + Child<QMenuBar>(main, "MenuBar").height()};
}

}  // namespace

class FilterTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void queries_data();
  void queries();
  void openAndCloseKeepTheWindowsPlaces();
  void operationsActOnShownMapsOnly_data();
  void operationsActOnShownMapsOnly();
  void mapInfoAndRowMenuSpeakOfTheShownRow();
  void escapeBringsEveryRowBackAndKeepsShownMarks();
  void newMapsThatMatchAppear_data();
  void newMapsThatMatchAppear();

 private:
  QLineEdit& field() const { return Child<QLineEdit>(main(), "FilterEdit"); }
  QString countText() const { return Child<QLabel>(main(), "FilterCount").text(); }
  // Ctrl+F, then the query typed into the field key by key.
  void type(const QString& query);
  // Yes in the delete confirmation.
  void confirmDelete();
};

// Game: five maps and the stock levels; backup: two. One level name in Latin-1 bytes, as a
// descriptor of the Windows-1252 era has it, one in UTF-8.
void FilterTest::init() {
  makeFolder();
  folder_->writeSettings();
  folder_->writeMaps("game",
                     {"dustbowl.rcm=Dust Bowl", "xk9.rcm=Red Canyon", "arena.rcm=Caf\xC3\xA9 Arena",
                      "l1.rcm=Ch\xE2teau Fort", "bowling.rcm=Ten Pins"});
  folder_->writeFile("game/dustbowl.lab", "bowl's");
  folder_->writeMaps("backup", {"dusty.rcm=Dusty Trail", "muller.rcm=M\xC3\x9CLLER's Yard"});
  startSession();
  main().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main()));
}

void FilterTest::cleanup() {
  endSession();
}

void FilterTest::type(const QString& query) {
  QTest::keyClick(&main(), Qt::Key_F, Qt::ControlModifier);
  QTRY_VERIFY(field().hasFocus());
  TypeInto(field(), query);
}

void FilterTest::confirmDelete() {
  QTRY_VERIFY(session_->deleteConfirmation->isVisible());
  QTest::mouseClick(&Child<QPushButton>(*session_->deleteConfirmation, "Button1"), Qt::LeftButton);
}

void FilterTest::queries_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("shown");  // in either list; the order is the lists' own

  const QStringList all =
      QStringList{"Dust Bowl", "Red Canyon",  "Caf\u00E9 Arena",   "Ch\u00E2teau Fort",
                  "Ten Pins",  "Dusty Trail", "M\u00DCLLER's Yard"} +
      StockNames();
  QTest::newRow("nothing typed") << "" << all;
  QTest::newRow("blanks only") << "   " << all;
  QTest::newRow("capitals, no accent") << "CAFE" << QStringList{"Caf\u00E9 Arena"};
  QTest::newRow("accent typed") << "caf\u00E9" << QStringList{"Caf\u00E9 Arena"};
  QTest::newRow("accent typed as a combining mark")
      << "cafe\u0301 AR\u00C9NA" << QStringList{"Caf\u00E9 Arena"};
  QTest::newRow("capital with an umlaut") << "muller" << QStringList{"M\u00DCLLER's Yard"};
  QTest::newRow("latin-1 level name") << "CHATEAU" << QStringList{"Ch\u00E2teau Fort"};
  QTest::newRow("words in any order") << "bowl dust" << QStringList{"Dust Bowl"};
  QTest::newRow("blanks around and between") << "  bowl   dust " << QStringList{"Dust Bowl"};
  QTest::newRow("one word, both lists") << "dust" << QStringList{"Dust Bowl", "Dusty Trail"};
  QTest::newRow("file name whatever the level") << "xk9" << QStringList{"Red Canyon"};
  QTest::newRow("level name or file name") << "bowl" << QStringList{"Dust Bowl", "Ten Pins"};
  // Every word in the level name, or every word in the file name.
  QTest::newRow("words split between level and file") << "xk9 canyon" << QStringList{};
  QTest::newRow("extension is no part of the name") << "rcm" << QStringList{};
  QTest::newRow("stock levels by their shown name") << "tvk" << StockNames();
  QTest::newRow("one stock level") << "copper FLATS" << QStringList{"Copper Flats [TVK]"};
  QTest::newRow("stock level's key is no name") << "cprflat" << QStringList{};
  QTest::newRow("nothing matches") << "zzz" << QStringList{};
}

// The counts above the lists keep counting the whole folders; the filter says how many of all
// maps it shows, on screen and to a screen reader.
void FilterTest::queries() {
  QFETCH(QString, query);
  QFETCH(QStringList, shown);
  type(query);

  QCOMPARE(ShownTexts(left()), InListOrder(left(), shown));
  QCOMPARE(ShownTexts(right()), InListOrder(right(), shown));
  const QString count = QStringLiteral("%1 of 18 shown").arg(shown.size());
  QCOMPARE(countText(), count);
  QCOMPARE(field().accessibleDescription(), count);
  QCOMPARE(Rows(left()).size(), 16);
  QCOMPARE(Child<QLabel>(main(), "Label2").text(), QStringLiteral("16"));
  QCOMPARE(Child<QLabel>(main(), "Label4").text(), QStringLiteral("2"));
}

// Closed, the window has its size and every control its place; open, it is taller and nothing
// else moved; closed again, it is as before. The field is named for a screen reader.
void FilterTest::openAndCloseKeepTheWindowsPlaces() {
  const QStringList places = ControlPlaces(main());
  const QSize first = FirstSize(main());
  QCOMPARE(main().size(), first);
  QVERIFY(!field().isVisible());

  type("dust");
  QVERIFY(field().isVisible());
  QVERIFY(main().height() > first.height());
  QCOMPARE(main().width(), 496);
  QVERIFY(main().rect().contains(Child<QWidget>(main(), "FilterBar").geometry()));
  QCOMPARE(ControlPlaces(main()), places);
  QCOMPARE(field().accessibleName(), QStringLiteral("Filter maps"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field());
  QVERIFY(accessible != nullptr);
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Filter maps"));
  QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("2 of 18 shown"));

  // From the keyboard alone: Tab goes on to the game list, Shift+Tab comes back.
  QTest::keyClick(&field(), Qt::Key_Tab);
  QTRY_VERIFY(left().hasFocus());
  QTest::keyClick(&left(), Qt::Key_Backtab);
  QTRY_VERIFY(field().hasFocus());

  // Ctrl+F again, from a list, goes back to the field with what it holds.
  left().setFocus();
  QTest::keyClick(&left(), Qt::Key_F, Qt::ControlModifier);
  QTRY_VERIFY(field().hasFocus());
  QCOMPARE(field().selectedText(), QStringLiteral("dust"));

  QTest::keyClick(&field(), Qt::Key_Escape);
  QVERIFY(!field().isVisible());
  QCOMPARE(field().text(), QString());
  QCOMPARE(main().size(), first);
  QCOMPARE(ControlPlaces(main()), places);
  QVERIFY(left().hasFocus());
}

void FilterTest::operationsActOnShownMapsOnly_data() {
  QTest::addColumn<QString>("action");
  // Whether everything was selected before the query hid rows, or only afterwards.
  QTest::addColumn<bool>("selectedBefore");

  for (const char* action : {"Remove ->", "drag", "Delete"}) {
    QTest::addRow("%s, selected after typing", action) << action << false;
    QTest::addRow("%s, selected before typing", action) << action << true;
  }
}

// With "bowl" typed, Ctrl+A in the game list selects Dust Bowl and Ten Pins, whichever way it
// was reached; the move, the drag and the delete take those two and nothing else: not the
// hidden maps, not the hidden stock levels a move would refuse.
void FilterTest::operationsActOnShownMapsOnly() {
  QFETCH(QString, action);
  QFETCH(bool, selectedBefore);
  if (selectedBefore) {
    left().setFocus();
    QTest::keyClick(&left(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(left().SelectedRows().size(), std::size_t{16});
  }
  type("bowl");
  if (!selectedBefore) {
    QTest::keyClick(&field(), Qt::Key_Down);
    QVERIFY(left().hasFocus());
    QTest::keyClick(&left(), Qt::Key_A, Qt::ControlModifier);
  }
  QCOMPARE(SelectedTexts(left()), (QStringList{"Ten Pins", "Dust Bowl"}));

  if (action == "drag") {
    // What a drag of the game list's rows delivers to the backup list.
    std::unique_ptr<QMimeData> data(MapRowsMimeData(GameSide));
    const QPoint at = right().viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(right().viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(right().viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(right().viewport(), &drop);
    QVERIFY(drop.isAccepted());
  } else {
    QTest::mouseClick(&Child<QPushButton>(main(), action == "Delete" ? "Button3" : "Button2"),
                      Qt::LeftButton);
    if (action == "Delete") {
      QCOMPARE(Child<QLabel>(*session_->deleteConfirmation, "Label1").text(),
               QStringLiteral("the selected maps"));
      confirmDelete();
    }
  }

  const QStringList untouched{"arena.rcm", "l1.rcm", "xk9.rcm"};
  QTRY_COMPARE(folder_->entries("game"), untouched);
  QVERIFY(!session_->errorDialog->isVisible());
  if (action == "Delete") {
    QCOMPARE(folder_->entries("backup"), (QStringList{"dusty.rcm", "muller.rcm"}));
    QCOMPARE(ShownTexts(right()), QStringList{});
  } else {
    QCOMPARE(folder_->entries("backup"), (QStringList{"bowling.rcm", "dustbowl.lab", "dustbowl.rcm",
                                                      "dusty.rcm", "muller.rcm"}));
    // The moved maps match, so they show in their new list.
    QCOMPARE(ShownTexts(right()), (QStringList{"Ten Pins", "Dust Bowl"}));
  }
  QCOMPARE(ShownTexts(left()), QStringList{});
  QCOMPARE(Child<QLabel>(main(), "Label2").text(), QStringLiteral("14"));
  QCOMPARE(countText(),
           action == "Delete" ? QStringLiteral("0 of 16 shown") : QStringLiteral("2 of 18 shown"));
}

// The shown row a user opens is the map Map Info and the row menu speak of, wherever that map
// stands among every row of its list.
void FilterTest::mapInfoAndRowMenuSpeakOfTheShownRow() {
  type("xk9");
  QCOMPARE(ShownTexts(left()), QStringList{"Red Canyon"});
  DoubleClickRow(left(), 0);
  QTRY_VERIFY(session_->mapInfo->isVisible());
  QCOMPARE(Child<QLabel>(*session_->mapInfo, "Label3").text(), QStringLiteral("Red Canyon"));
  const auto& files = Child<QListWidget>(*session_->mapInfo, "ListBox1");
  QCOMPARE(files.count(), 1);
  QCOMPARE(files.item(0)->text(), QStringLiteral("xk9.rcm"));
  QTest::mouseClick(&Child<QPushButton>(*session_->mapInfo, "Button1"), Qt::LeftButton);
  QTRY_VERIFY(main().isEnabled());

  // A stock level has only Map Info in its menu; its place among all rows is not its shown one.
  QTest::keyClick(&main(), Qt::Key_F, Qt::ControlModifier);
  TypeInto(field(), QStringLiteral("copper"));
  QCOMPARE(ShownTexts(left()), QStringList{"Copper Flats [TVK]"});
  const QPoint at = left().visualRect(left().model()->index(0, 0)).center();
  QTest::mousePress(left().viewport(), Qt::RightButton, Qt::NoModifier, at);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, left().viewport()->mapToGlobal(at));
  QApplication::sendEvent(left().viewport(), &menuEvent);
  auto* menu = main().findChild<QMenu*>("RowMenu");
  QVERIFY(menu != nullptr);
  QTRY_VERIFY(menu->isVisible());
  QCOMPARE(menu->actions().size(), 1);
  QCOMPARE(menu->actions().first()->objectName(), QStringLiteral("MapInfoAction"));
  menu->actions().first()->trigger();
  menu->hide();
  QTRY_VERIFY(session_->mapInfo->isVisible());
  QCOMPARE(Child<QLabel>(*session_->mapInfo, "Label3").text(),
           QStringLiteral("Copper Flats [TVK]"));
}

// Red Canyon and Dust Bowl are selected; "bowl" hides Red Canyon, which loses its mark. Escape,
// from the list, brings every row back, with Dust Bowl still selected and current.
void FilterTest::escapeBringsEveryRowBackAndKeepsShownMarks() {
  const QStringList all = Rows(left());
  ClickRow(left(), RowOf(left(), "Red Canyon"));
  ClickRow(left(), RowOf(left(), "Dust Bowl"), Qt::ControlModifier);
  type("bowl");
  QCOMPARE(SelectedTexts(left()), QStringList{"Dust Bowl"});
  QCOMPARE(left().CurrentRow(), std::optional<std::size_t>(RowOf(left(), "Dust Bowl")));

  QTest::keyClick(&field(), Qt::Key_Down);
  QTest::keyClick(&left(), Qt::Key_Escape);
  QVERIFY(!field().isVisible());
  QCOMPARE(ShownTexts(left()), all);
  QCOMPARE(ShownTexts(right()), Rows(right()));
  QCOMPARE(SelectedTexts(left()), QStringList{"Dust Bowl"});
  QCOMPARE(left().CurrentRow(), std::optional<std::size_t>(RowOf(left(), "Dust Bowl")));
  QCOMPARE(main().size(), FirstSize(main()));

  // Opened again, the field starts empty.
  QTest::keyClick(&main(), Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(field().text(), QString());
  QCOMPARE(countText(), QStringLiteral("18 of 18 shown"));
}

void FilterTest::newMapsThatMatchAppear_data() {
  QTest::addColumn<bool>("byRefresh");  // else the lists follow the disk by themselves
  QTest::newRow("Refresh") << true;
  QTest::newRow("folder watch") << false;
}

// Maps that come with a refresh, or that another program writes, show when they match; the
// others are listed but hidden. What was selected stays selected.
void FilterTest::newMapsThatMatchAppear() {
  QFETCH(bool, byRefresh);
  type("dust");
  ClickRow(left(), 0);
  QCOMPARE(SelectedTexts(left()), QStringList{"Dust Bowl"});

  folder_->writeMaps("game", {"devil.rcm=Dust Devil", "zebra.rcm=Zebra", "dustpan.rcm=Broom"});
  if (byRefresh) {
    QTest::mouseClick(&Child<QPushButton>(main(), "Button7"), Qt::LeftButton);
  }
  QTRY_VERIFY_WITH_TIMEOUT(RowOf(left(), "Zebra") >= 0, kFollowTimeoutMs);
  QCOMPARE(ShownTexts(left()), InListOrder(left(), {"Dust Bowl", "Dust Devil", "Broom"}));
  QCOMPARE(ShownTexts(right()), QStringList{"Dusty Trail"});
  QCOMPARE(countText(), QStringLiteral("4 of 21 shown"));
  QCOMPARE(Child<QLabel>(main(), "Label2").text(), QStringLiteral("19"));
  if (!byRefresh) {
    QCOMPARE(SelectedTexts(left()), QStringList{"Dust Bowl"});
  }
}

QTEST_MAIN(FilterTest)
#include "filter_test.moc"
