// SPDX-License-Identifier: GPL-3.0-or-later
// Find Duplicates in the windows: the groups a search finds, a map kept and its group's others
// sent to the Trash from both folders and brought back by one Ctrl+Z, the others parked but
// those whose names are taken, and a map changed after the search left alone. Every check that
// matters is on disk.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

#include "ui/duplicates_window.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

QByteArray Descriptor(const QByteArray& levelName) {
  return "[level]\r\nNAME:   " + levelName + "\r\nPLAYERS: 8\r\n";
}

// A top-level row of the tree and its children's first column, "heading: a | b".
QStringList Groups(const QTreeWidget& tree) {
  QStringList groups;
  for (int top = 0; top < tree.topLevelItemCount(); ++top) {
    const QTreeWidgetItem* item = tree.topLevelItem(top);
    QStringList maps;
    for (int child = 0; child < item->childCount(); ++child) {
      maps.append(item->child(child)->text(0) + " in " + item->child(child)->text(2));
    }
    groups.append(item->text(0) + ": " + maps.join(" | "));
  }
  return groups;
}

}  // namespace

class DuplicatesTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void groupsAreShown();
  void nothingFoundIsSaid();
  void othersGoToTheTrashAndComeBackWithOneCtrlZ();
  void othersAreParkedButThoseWhoseNamesAreTaken();
  void aMapChangedAfterTheSearchIsLeftAlone();
  void keyboardAlone();
  void closingDuringTheSearchHandsTheMainWindowBack();

 private:
  DuplicatesWindow& window() const { return *session_->duplicates; }
  QTreeWidget& tree() const { return Child<QTreeWidget>(window(), "DuplicatesTree"); }
  QString status() const { return Child<QLabel>(window(), "DuplicatesStatus").text(); }
  // Opens the window from the Edit menu's command and waits for its search.
  void openAndSearch();
  // Makes the map row of `group`, `map` the chosen one.
  void choose(int group, int map);
  // Presses the button, answers the question with its own button, and waits for the search
  // that follows.
  void keep(const char* button);
  QMessageBox* message(const char* name) const {
    return window().findChild<QMessageBox*>(QString::fromLatin1(name));
  }
  QString trash_;
};

// Dust Bowl three times, the same bytes: twice in the game folder (dust, dust2), once parked
// (dustcopy); Canyon in two versions under one key, one in each folder; Ash once.
void DuplicatesTest::init() {
  makeFolder();
  trash_ = folder_->keepTrashHere();
  SettingsLines settings;
  settings.stockLevels = false;  // the lists show only the maps a test checks
  folder_->writeSettings(settings);
  for (const QString& map : {QStringLiteral("game/dust"), QStringLiteral("game/dust2"),
                             QStringLiteral("backup/dustcopy")}) {
    folder_->writeFile(map + ".rcm", Descriptor("Dust Bowl"));
    folder_->writeFile(map + ".lab", "dust level bytes");
  }
  folder_->writeFile("game/canyon.rcm", Descriptor("Canyon"));
  folder_->writeFile("game/canyon.lab", "canyon, the new walls");
  folder_->writeFile("backup/canyon.rcm", Descriptor("Canyon"));
  folder_->writeFile("backup/canyon.lab", "canyon, the old walls and more");
  folder_->writeMaps("game", {"ash.rcm=Ash Valley"});
}

void DuplicatesTest::cleanup() {
  endSession();
}

void DuplicatesTest::openAndSearch() {
  main().findChild<QAction*>("FindDuplicatesAction")->trigger();
  QTRY_VERIFY(window().isVisible());
  QTRY_VERIFY(!window().Searching());
  QTRY_VERIFY(main().isEnabled());
}

void DuplicatesTest::choose(int group, int map) {
  tree().setCurrentItem(tree().topLevelItem(group)->child(map));
}

void DuplicatesTest::keep(const char* button) {
  Child<QPushButton>(window(), button).click();
  QMessageBox* question = nullptr;
  QTRY_VERIFY((question = message("KeepQuestion")) != nullptr && question->isVisible());
  Child<QPushButton>(*question, "KeepButton").click();
  QTRY_VERIFY(message("KeepQuestion") == nullptr);
  QTRY_VERIFY(!window().Searching());
  QTRY_VERIFY(main().isEnabled());
}

// Duplicates first, then versions, each map with its folder, the game folder's first, and its
// files; the main window is free once the search is over, and asking again raises the one window.
void DuplicatesTest::groupsAreShown() {
  startSession();
  openAndSearch();

  QCOMPARE(Groups(tree()),
           (QStringList{"Same content: 3 maps: Dust Bowl in Game folder | Dust Bowl in Game "
                        "folder | Dust Bowl in Backup folder",
                        "Versions of Canyon: 2 maps, 2 versions: Canyon in Game folder | Canyon "
                        "in Backup folder"}));
  const QTreeWidgetItem* parked = tree().topLevelItem(0)->child(2);
  QCOMPARE(parked->text(3), QString("DUSTCOPY"));
  QCOMPARE(parked->childCount(), 2);
  QCOMPARE(parked->child(0)->text(0), QString("dustcopy.lab"));
  QCOMPARE(parked->child(0)->text(4), QString("16 bytes"));
  QVERIFY(!parked->child(0)->text(5).isEmpty());
  const QTreeWidgetItem* versions = tree().topLevelItem(1);
  QCOMPARE(versions->child(0)->text(1), QString("Version 1"));
  QCOMPARE(versions->child(1)->text(1), QString("Version 2"));
  QCOMPARE(status(), QString("Among 6 maps: 1 group of the same content and 1 group of versions."));
  // The first map of the first group is the one chosen.
  QCOMPARE(tree().currentItem(), tree().topLevelItem(0)->child(0));
  QVERIFY(Child<QPushButton>(window(), "TrashOthersButton").isEnabled());

  main().activateWindow();
  main().findChild<QAction*>("FindDuplicatesAction")->trigger();
  QTRY_VERIFY(window().isActiveWindow());
  const QWidgetList windows = QApplication::topLevelWidgets();
  QCOMPARE(std::count_if(windows.begin(), windows.end(),
                         [](const QWidget* w) { return w->objectName() == "DuplicatesWindow"; }),
           1);
  QCOMPARE(Groups(tree()).size(), 2);
}

void DuplicatesTest::nothingFoundIsSaid() {
  for (const char* file : {"game/dust2.rcm", "game/dust2.lab", "backup/dustcopy.rcm",
                           "backup/dustcopy.lab", "backup/canyon.rcm", "backup/canyon.lab"}) {
    QVERIFY(QFile::remove(folder_->path(file)));
  }
  startSession();
  openAndSearch();
  QCOMPARE(tree().topLevelItemCount(), 0);
  QCOMPARE(status(), QString("No duplicates and no versions among 3 maps."));
  QVERIFY(!Child<QPushButton>(window(), "TrashOthersButton").isEnabled());
  QVERIFY(!Child<QPushButton>(window(), "ParkOthersButton").isEnabled());
}

// Keeping the game folder's dust sends dust2 and the parked dustcopy to the Trash; the lists
// follow, the window searches again, and one Ctrl+Z in the main window brings both back.
void DuplicatesTest::othersGoToTheTrashAndComeBackWithOneCtrlZ() {
  startSession();
  openAndSearch();
  const QStringList game = folder_->entries("game");
  const QStringList backup = folder_->entries("backup");
  choose(0, 0);
  Child<QPushButton>(window(), "TrashOthersButton").click();
  QMessageBox* question = nullptr;
  QTRY_VERIFY((question = message("KeepQuestion")) != nullptr && question->isVisible());
  QVERIFY(question->text().contains("Dust Bowl (dust2.rcm, game folder)"));
  QVERIFY(question->text().contains("Dust Bowl (dustcopy.rcm, backup folder)"));
  Child<QPushButton>(*question, "KeepButton").click();
  QTRY_VERIFY(!window().Searching());
  QTRY_VERIFY(main().isEnabled());

  QCOMPARE(folder_->entries("game"),
           (QStringList{"ash.rcm", "canyon.lab", "canyon.rcm", "dust.lab", "dust.rcm"}));
  QCOMPARE(folder_->entries("backup"), (QStringList{"canyon.lab", "canyon.rcm"}));
  QCOMPARE(Rows(left()), (QStringList{"Ash Valley", "Canyon", "Dust Bowl"}));
  QCOMPARE(Rows(right()), QStringList{"Canyon"});
  QCOMPARE(Groups(tree()).size(), 1);
  QVERIFY(status().startsWith("2 maps moved to the Trash."));
  QCOMPARE(Child<QLabel>(main(), "UndoNote").toolTip(),
           QString("Ctrl+Z undoes the Move to Trash of 2 Maps"));

  main().activateWindow();
  QTRY_VERIFY(main().isActiveWindow());
  QTest::keyClick(&left(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_COMPARE(folder_->entries("game"), game);
  QCOMPARE(folder_->entries("backup"), backup);
  QCOMPARE(Rows(right()), (QStringList{"Canyon", "Dust Bowl"}));
  QVERIFY(main().findChild<QMessageBox*>("UndoRefused") == nullptr);
  // The groups shown are the ones from before the undo, and the window says so.
  QVERIFY(status().startsWith("The folders changed since this search"));
#ifndef _WIN32
  QCOMPARE(QDir(trash_ + "/files").entryList(QDir::Files), QStringList{});
#endif
}

// Parking the duplicates of the parked dustcopy moves both game folder copies into the backup
// folder; the game folder's Canyon cannot go where the other Canyon is parked, and the window
// says so without moving it.
void DuplicatesTest::othersAreParkedButThoseWhoseNamesAreTaken() {
  startSession();
  openAndSearch();
  choose(0, 2);
  keep("ParkOthersButton");
  QCOMPARE(folder_->entries("game"), (QStringList{"ash.rcm", "canyon.lab", "canyon.rcm"}));
  QCOMPARE(folder_->entries("backup"),
           (QStringList{"canyon.lab", "canyon.rcm", "dust.lab", "dust.rcm", "dust2.lab",
                        "dust2.rcm", "dustcopy.lab", "dustcopy.rcm"}));
  QVERIFY(status().startsWith("2 maps parked in the backup folder."));

  // Canyon's versions, after the new search: keep the parked one.
  const QStringList groups = Groups(tree());
  const int canyon = static_cast<int>(groups.indexOf(QRegularExpression("^Versions of Canyon.*")));
  QVERIFY(canyon >= 0);
  choose(canyon, 1);
  QVERIFY(Child<QPushButton>(window(), "ParkOthersButton").isEnabled());
  Child<QPushButton>(window(), "ParkOthersButton").click();
  QMessageBox* told = nullptr;
  QTRY_VERIFY((told = message("NotParked")) != nullptr && told->isVisible());
  QCOMPARE(told->text(), QString("This map stays in the game folder: its names are taken in the "
                                 "backup folder by another version.\n"
                                 "• Canyon (canyon.rcm, game folder)"));
  QCOMPARE(folder_->entries("game"), (QStringList{"ash.rcm", "canyon.lab", "canyon.rcm"}));
  told->button(QMessageBox::Ok)->click();
  // Keeping the game folder's Canyon has nothing to park: the others are parked already.
  choose(canyon, 0);
  QVERIFY(!Child<QPushButton>(window(), "ParkOthersButton").isEnabled());
}

// A map rewritten after the search: nothing moves, the window says what changed and searches
// again.
void DuplicatesTest::aMapChangedAfterTheSearchIsLeftAlone() {
  startSession();
  openAndSearch();
  folder_->writeFile("backup/dustcopy.lab", "dust level bytes, edited since");
  const QStringList game = folder_->entries("game");
  const QStringList backup = folder_->entries("backup");
  choose(0, 0);
  keep("TrashOthersButton");
  QMessageBox* told = nullptr;
  QTRY_VERIFY((told = message("ChangedSinceSearch")) != nullptr && told->isVisible());
  QVERIFY(told->text().contains("dustcopy.lab in the backup folder was changed or replaced."));
  QCOMPARE(folder_->entries("game"), game);
  QCOMPARE(folder_->entries("backup"), backup);
  QCOMPARE(folder_->read("backup/dustcopy.lab"), QByteArray("dust level bytes, edited since"));
  QVERIFY(Child<QLabel>(main(), "UndoNote").toolTip().isEmpty());
  // The search after it finds the copies that are still the same.
  QTRY_VERIFY(Groups(tree()).join('\n').contains("Same content: 2 maps"));
}

// The tree has the keyboard; the context menu key offers the actions; Alt+T asks; Escape closes
// the question, then the window; every control is named.
void DuplicatesTest::keyboardAlone() {
  startSession();
  openAndSearch();
  QTRY_VERIFY(window().isActiveWindow());
  QCOMPARE(QApplication::focusWidget(), &tree());
  for (QWidget* control : window().findChildren<QWidget*>()) {
    if (control->focusPolicy() != Qt::NoFocus && control->isVisible() &&
        qobject_cast<QAbstractItemView*>(control->parentWidget()) == nullptr) {
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
  }
  QTest::keyClick(&tree(), Qt::Key_Down);
  QCOMPARE(tree().currentItem(), tree().topLevelItem(0)->child(1));
  QVERIFY(Child<QPushButton>(window(), "TrashOthersButton").isEnabled());

  QTest::keyClick(&tree(), Qt::Key_Menu);
  auto& menu = Child<QMenu>(window(), "DuplicatesMenu");
  QTRY_VERIFY(menu.isVisible());
  QCOMPARE(menu.actions().size(), 2);
  QVERIFY(menu.actions()[0]->isEnabled());
  QTest::keyClick(&menu, Qt::Key_Escape);
  QTRY_VERIFY(!menu.isVisible());

  QTest::keyClick(&tree(), Qt::Key_T, Qt::AltModifier);
  QMessageBox* question = nullptr;
  QTRY_VERIFY((question = message("KeepQuestion")) != nullptr && question->isVisible());
  QTest::keyClick(question, Qt::Key_Escape);
  QTRY_VERIFY(message("KeepQuestion") == nullptr);
  QCOMPARE(folder_->entries("backup").size(), 4);

  QTRY_VERIFY(window().isActiveWindow());
  QTest::keyClick(&tree(), Qt::Key_Escape);
  QTRY_VERIFY(!window().isVisible());
  QVERIFY(main().isEnabled());
}

// The search holds the main window while it reads; closing the window stops it and hands the
// main window back.
void DuplicatesTest::closingDuringTheSearchHandsTheMainWindowBack() {
  startSession();
  main().findChild<QAction*>("FindDuplicatesAction")->trigger();
  QVERIFY(window().Searching());
  QVERIFY(!main().isEnabled());
  Child<QPushButton>(window(), "CloseButton").click();
  QVERIFY(!window().isVisible());
  QTRY_VERIFY(!window().Searching());
  QVERIFY(main().isEnabled());
  QCOMPARE(folder_->entries("backup").size(), 4);
}

QTEST_MAIN(DuplicatesTest)
#include "duplicates_test.moc"
