// SPDX-License-Identifier: GPL-3.0-or-later
// Find Duplicates in the windows: the groups a search finds, a map kept and its group's others
// sent to the Trash from both folders and brought back by one Ctrl+Z, the others parked and
// those whose names are taken put onto the versions shelf, the shelf listed and a map taken back
// from it, and a map changed after the search left alone. Every check that matters is on disk.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
  void othersAreParkedTheShelfTakingThoseWhoseNamesAreTaken();
  void aMapTheShelfRefusesStaysAndTheWindowSaysWhy();
  void theShelfIsListedAndAMapTakenBack();
  void aMapChangedAfterTheSearchIsLeftAlone();
  void keyboardAlone();
  void closingDuringTheSearchHandsTheMainWindowBack();

 private:
  DuplicatesWindow& window() const { return *session_->duplicates; }
  QTreeWidget& tree() const { return Child<QTreeWidget>(window(), "DuplicatesTree"); }
  QString status() const { return Child<QLabel>(window(), "DuplicatesStatus").text(); }
  // The versions shelf of the test's data folder, and the maps' folders on it.
  QString shelf() const { return folder_->statePath("home/.local/share/vexim/versions"); }
  QStringList onShelf() const { return QDir(shelf()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
  void writeOnShelf(const QString& relative, const QByteArray& bytes) const;
  // The tree's last section, the shelf's, as Groups gives it.
  QString shelfSection() const { return Groups(tree()).value(tree().topLevelItemCount() - 1); }
  // Ctrl+Z in the main window's list.
  void undoInMainWindow();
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

void DuplicatesTest::writeOnShelf(const QString& relative, const QByteArray& bytes) const {
  const QString path = shelf() + "/" + relative;
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

void DuplicatesTest::undoInMainWindow() {
  main().activateWindow();
  QTRY_VERIFY(main().isActiveWindow());
  QTest::keyClick(&left(), Qt::Key_Z, Qt::ControlModifier);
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
// folder. The game folder's Canyon cannot go where the other Canyon is parked: the question says
// it goes onto the versions shelf, and it does, in one step that one Ctrl+Z takes back.
void DuplicatesTest::othersAreParkedTheShelfTakingThoseWhoseNamesAreTaken() {
  startSession();
  openAndSearch();
  choose(0, 2);
  keep("ParkOthersButton");
  QCOMPARE(folder_->entries("game"), (QStringList{"ash.rcm", "canyon.lab", "canyon.rcm"}));
  QCOMPARE(folder_->entries("backup"),
           (QStringList{"canyon.lab", "canyon.rcm", "dust.lab", "dust.rcm", "dust2.lab",
                        "dust2.rcm", "dustcopy.lab", "dustcopy.rcm"}));
  QVERIFY(status().startsWith("2 maps parked in the backup folder."));
  QCOMPARE(onShelf(), QStringList());

  // Canyon's versions, after the new search: keep the parked one.
  const QStringList groups = Groups(tree());
  const int canyon = static_cast<int>(groups.indexOf(QRegularExpression("^Versions of Canyon.*")));
  QVERIFY(canyon >= 0);
  choose(canyon, 1);
  QVERIFY(Child<QPushButton>(window(), "ParkOthersButton").isEnabled());
  Child<QPushButton>(window(), "ParkOthersButton").click();
  QMessageBox* question = nullptr;
  QTRY_VERIFY((question = message("KeepQuestion")) != nullptr && question->isVisible());
  QCOMPARE(question->text(),
           QString("Keep Canyon (canyon.rcm, backup folder), and park this map of the game "
                   "folder?\n\nOnto the versions shelf, as its names are taken in the backup "
                   "folder by another version:\n• Canyon (canyon.rcm, game folder)\n\nCtrl+Z in "
                   "the main window takes it back."));
  Child<QPushButton>(*question, "KeepButton").click();
  QTRY_VERIFY(message("KeepQuestion") == nullptr);
  QTRY_VERIFY(!window().Searching());
  QTRY_VERIFY(main().isEnabled());

  QCOMPARE(folder_->entries("game"), QStringList{"ash.rcm"});
  QCOMPARE(folder_->read("backup/canyon.lab"), QByteArray("canyon, the old walls and more"));
  QCOMPARE(onShelf(), QStringList{"canyon~1"});
  QFile shelved(shelf() + "/canyon~1/canyon.lab");
  QVERIFY(shelved.open(QIODevice::ReadOnly));
  QCOMPARE(shelved.readAll(), QByteArray("canyon, the new walls"));
  QVERIFY(status().startsWith("1 map parked on the versions shelf."));
  QCOMPARE(shelfSection(), QString("On the versions shelf: 1 map: Canyon in Versions shelf"));
  QCOMPARE(Child<QLabel>(main(), "UndoNote").toolTip(), QString("Ctrl+Z undoes the Move of 1 Map"));

  undoInMainWindow();
  QTRY_COMPARE(folder_->entries("game"), (QStringList{"ash.rcm", "canyon.lab", "canyon.rcm"}));
  QCOMPARE(folder_->read("game/canyon.lab"), QByteArray("canyon, the new walls"));
  QCOMPARE(onShelf(), QStringList());
  QVERIFY(main().findChild<QMessageBox*>("UndoRefused") == nullptr);
  QVERIFY(Rows(left()).contains("Canyon"));
}

#ifndef _WIN32
// Where the versions shelf cannot be made (the data folder lies below a file), the game folder's
// Canyon stays, and the window says which map and why.
void DuplicatesTest::aMapTheShelfRefusesStaysAndTheWindowSaysWhy() {
  folder_->keepNoTrash();
  startSession();
  openAndSearch();
  const int canyon =
      static_cast<int>(Groups(tree()).indexOf(QRegularExpression("^Versions of Canyon.*")));
  QVERIFY(canyon >= 0);
  choose(canyon, 1);
  keep("ParkOthersButton");
  QMessageBox* told = nullptr;
  QTRY_VERIFY((told = message("NotParked")) != nullptr && told->isVisible());
  QVERIFY2(told->text().startsWith(
               "This map stays in the game folder: its names are taken in the backup folder by "
               "another version, and the versions shelf did not take it.\n"
               "• Canyon (canyon.rcm, game folder): Cannot make the versions shelf "),
           qPrintable(told->text()));
  QCOMPARE(folder_->read("game/canyon.lab"), QByteArray("canyon, the new walls"));
  QCOMPARE(folder_->read("backup/canyon.lab"), QByteArray("canyon, the old walls and more"));
  told->button(QMessageBox::Ok)->click();
  QVERIFY(Child<QLabel>(main(), "UndoNote").toolTip().isEmpty());
}
#else
void DuplicatesTest::aMapTheShelfRefusesStaysAndTheWindowSaysWhy() {
  QSKIP("The data folder cannot be put below a file here");
}
#endif

// The shelf's maps come after the groups, each said to be the same as a folder's map where it
// holds the same bytes. By keyboard alone, Take Back moves one into the backup folder where its
// names are free; one whose names both folders hold stays, and the window says why. One Ctrl+Z
// puts the map back onto the shelf.
void DuplicatesTest::theShelfIsListedAndAMapTakenBack() {
  writeOnShelf("canyon~1/canyon.rcm", Descriptor("Canyon"));
  writeOnShelf("canyon~1/canyon.lab", "canyon, the old walls and more");
  writeOnShelf("mesa~1/mesa.rcm", Descriptor("Mesa"));
  writeOnShelf("mesa~1/mesa.lab", "mesa level bytes");
  startSession();
  openAndSearch();
  QCOMPARE(shelfSection(), QString("On the versions shelf: 2 maps: Canyon in Versions shelf | "
                                   "Mesa in Versions shelf"));
  QVERIFY(status().endsWith(" 2 maps on the versions shelf."));
  const QTreeWidgetItem* section = tree().topLevelItem(tree().topLevelItemCount() - 1);
  QCOMPARE(section->child(0)->text(1), QString("Same as in backup folder"));
  QCOMPARE(section->child(0)->text(3), QString("CANYON"));
  QCOMPARE(section->child(1)->text(1), QString("Only here"));
  QCOMPARE(section->child(1)->childCount(), 2);
  QCOMPARE(section->child(1)->child(0)->text(0), QString("mesa.lab"));
  QCOMPARE(section->child(1)->child(0)->text(4), QString("16 bytes"));
  QVERIFY(!section->child(1)->child(0)->text(5).isEmpty());
  // A group's map has nothing to take back.
  choose(0, 0);
  QVERIFY(!Child<QPushButton>(window(), "TakeBackButton").isEnabled());

  // Canyon's names are taken in both folders.
  tree().setCurrentItem(section->child(0));
  QTRY_VERIFY(window().isActiveWindow());
  QTest::keyClick(&tree(), Qt::Key_B, Qt::AltModifier);
  QMessageBox* told = nullptr;
  QTRY_VERIFY((told = message("CannotTakeBack")) != nullptr && told->isVisible());
  QCOMPARE(told->text(), QString("Canyon (canyon.rcm, versions shelf) stays on the versions "
                                 "shelf. Its names are taken in both folders by other maps: move "
                                 "or park one of them first."));
  QTest::keyClick(told, Qt::Key_Return);
  QTRY_VERIFY(message("CannotTakeBack") == nullptr);

  // Mesa, by the row's menu and Return.
  QTRY_VERIFY(window().isActiveWindow());
  QTest::keyClick(&tree(), Qt::Key_Down);
  QTest::keyClick(&tree(), Qt::Key_Down);
  QTest::keyClick(&tree(), Qt::Key_Down);
  QCOMPARE(tree().currentItem()->text(0), QString("Mesa"));
  QTest::keyClick(&tree(), Qt::Key_Menu);
  auto& menu = Child<QMenu>(window(), "DuplicatesMenu");
  QTRY_VERIFY(menu.isVisible());
  QCOMPARE(menu.activeAction(), &Child<QAction>(window(), "TakeBackAction"));
  QVERIFY(!Child<QAction>(window(), "TrashOthersAction").isEnabled());
  QTest::keyClick(&menu, Qt::Key_Return);
  QMessageBox* question = nullptr;
  QTRY_VERIFY((question = message("TakeBackQuestion")) != nullptr && question->isVisible());
  QCOMPARE(question->text(), QString("Take Mesa (mesa.rcm, versions shelf) back into the backup "
                                     "folder?\n\nCtrl+Z in the main window takes it back."));
  QTest::keyClick(question, Qt::Key_Return);
  QTRY_VERIFY(message("TakeBackQuestion") == nullptr);
  QTRY_VERIFY(!window().Searching());
  QTRY_VERIFY(main().isEnabled());

  QCOMPARE(folder_->read("backup/mesa.lab"), QByteArray("mesa level bytes"));
  QCOMPARE(onShelf(), QStringList{"canyon~1"});
  QVERIFY(Rows(right()).contains("Mesa"));
  QVERIFY(status().startsWith("Mesa taken back into the backup folder."));
  QCOMPARE(shelfSection(), QString("On the versions shelf: 1 map: Canyon in Versions shelf"));

  undoInMainWindow();
  QTRY_VERIFY(!folder_->exists("backup/mesa.lab"));
  QCOMPARE(onShelf().size(), 2);
  QVERIFY(!Rows(right()).contains("Mesa"));
  QVERIFY(main().findChild<QMessageBox*>("UndoRefused") == nullptr);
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
  QCOMPARE(menu.actions().size(), 3);
  QVERIFY(!Child<QAction>(window(), "TakeBackAction").isEnabled());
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
