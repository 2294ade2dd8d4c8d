// SPDX-License-Identifier: GPL-3.0-or-later
// A big collection handled by hand: rows dragged across, keys, the menu on a row, and lists
// that follow what other programs do in the folders.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

#include "ui/about_dialog.h"
#include "ui/delete_confirmation.h"
#include "ui/error_dialog.h"
#include "ui/folder_watch.h"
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

// Long enough for any burst the watch has noticed to have been reported.
constexpr int kSettleMs = 3 * FolderWatch::kLongestWaitMs;
constexpr int kFollowTimeoutMs = 5000;

// Takes the file manager's place: records what would have been opened.
class UrlCatcher final : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

// The menu's entry of that objectName: the window's own command where the menu shows one.
QAction& Entry(const QMenu& menu, const char* name) {
  for (QAction* action : menu.actions()) {
    if (action->objectName() == QLatin1String(name)) {
      return *action;
    }
  }
  throw std::runtime_error(std::string("no menu entry named ") + name);
}

// An entry's text as it is read, without the letter's mark.
QString Said(const QAction& action) {
  return QString(action.text()).remove(QLatin1Char('&'));
}

}  // namespace

class CollectionTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void dropMovesAsTheButton_data();
  void dropMovesAsTheButton();
  void dropOnItsOwnListIsRefused();
  void dragFromUnselectedRowSelectsRange();
  void keys_data();
  void keys();
  void rowMenuEntries_data();
  void rowMenuEntries();
  void rowMenuSelection();
  void rowMenuFromTheKeyboard_data();
  void rowMenuFromTheKeyboard();
  void openFolderWithoutFileManager();
  void trashWithoutATrash();
  void trashTakenBackWithCtrlZ();
  void externalChangeShowsAndPlaceStays();
  void vanishedFolderEmptiesItsList();
  void descriptorEditedInPlaceShowsItsNewName();
  void burstIsOneRefresh();
  void noFollowWhileErrorHolds();
  void ownMoveIsNotFollowed();
  void undoAndRedo();
  void undoThatNoLongerFitsIsRefused();

 private:
  // Game: Ash, Cedar and the stock levels; backup: Dogwood; a stray c.lab in the backup that
  // Cedar's own c.lab clashes with. Started up.
  void startWithMaps();
  // Delivers enter, move and drop of `from`'s rows onto `onto`, as a drag does; whether the
  // list took the drop.
  bool dropRows(MapListBox& from, MapListBox& onto);
  // A right-click on a row, with the menu it asks for; the menu, open.
  QMenu& rightClickRow(MapListBox& box, int row);
  QString errorText() const { return Child<QLabel>(*session_->errorDialog, "Label1").text(); }
  QString countText(const char* name) const { return Child<QLabel>(main(), name).text(); }
};

void CollectionTest::init() {
  makeFolder();
}

void CollectionTest::cleanup() {
  endSession();
}

void CollectionTest::startWithMaps() {
  folder_->writeSettings();
  folder_->writeMaps("game", {"a.rcm=Ash", "c.rcm=Cedar"});
  folder_->writeFile("game/a.lab", "ash's");
  folder_->writeFile("game/c.lab", "cedar's");
  folder_->writeMaps("backup", {"d.rcm=Dogwood"});
  folder_->writeFile("backup/c.lab", "someone else's");
  startSession();
}

bool CollectionTest::dropRows(MapListBox& from, MapListBox& onto) {
  std::unique_ptr<QMimeData> data(MapRowsMimeData(from.Side()));
  const QPoint at = onto.viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(onto.viewport(), &enter);
  QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton,
                      Qt::NoModifier);
  QApplication::sendEvent(onto.viewport(), &move);
  if (!enter.isAccepted() || !move.isAccepted()) {
    return false;
  }
  // The cursor shows a move, never a copy.
  if (enter.dropAction() != Qt::MoveAction || move.dropAction() != Qt::MoveAction) {
    return false;
  }
  QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(onto.viewport(), &drop);
  return drop.isAccepted() && drop.dropAction() == Qt::MoveAction;
}

QMenu& CollectionTest::rightClickRow(MapListBox& box, int row) {
  const QModelIndex index = box.model()->index(row, 0);
  box.scrollTo(index);
  const QPoint at = box.visualRect(index).center();
  QTest::mousePress(box.viewport(), Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseRelease(box.viewport(), Qt::RightButton, Qt::NoModifier, at);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
  QApplication::sendEvent(box.viewport(), &event);
  QMenu& menu = Child<QMenu>(main(), "RowMenu");
  [&] { QTRY_VERIFY(menu.isVisible()); }();
  return menu;
}

// A drop runs the move of the button for that direction: its order, its errors, its counts.
void CollectionTest::dropMovesAsTheButton_data() {
  QTest::addColumn<bool>("fromGame");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("error");  // empty: none
  QTest::addColumn<QStringList>("gameFiles");
  QTest::addColumn<QStringList>("backupFiles");

  const QStringList game{"a.lab", "a.rcm", "c.lab", "c.rcm"};
  QTest::newRow("to the backup") << true << QStringList{"Ash"} << QString()
                                 << QStringList{"c.lab", "c.rcm"}
                                 << QStringList{"a.lab", "a.rcm", "c.lab", "d.rcm"};
  QTest::newRow("to the game") << false << QStringList{"Dogwood"} << QString()
                               << QStringList{"a.lab", "a.rcm", "c.lab", "c.rcm", "d.rcm"}
                               << QStringList{"c.lab"};
  QTest::newRow("stock level") << true << QStringList{"Badlands [TVK]"}
                               << "Can't delete or move TVK's maps" << game
                               << QStringList{"c.lab", "d.rcm"};
  // A map moves whole or not at all: Cedar's c.rcm stays beside the c.lab that clashes.
  QTest::newRow("clash") << true << QStringList{"Cedar"}
                         << "Can't move map - may aready exist there." << game
                         << QStringList{"c.lab", "d.rcm"};
}

void CollectionTest::dropMovesAsTheButton() {
  QFETCH(bool, fromGame);
  QFETCH(QStringList, rows);
  QFETCH(QString, error);
  QFETCH(QStringList, gameFiles);
  QFETCH(QStringList, backupFiles);
  startWithMaps();
  MapListBox& from = fromGame ? left() : right();
  MapListBox& onto = fromGame ? right() : left();
  const QStringList leftBefore = Rows(left());
  const QStringList rightBefore = Rows(right());
  ClickRow(from, RowOf(from, rows.first()));

  QVERIFY(dropRows(from, onto));
  if (error.isEmpty()) {
    QTRY_COMPARE(RowOf(from, rows.first()), -1);
    QVERIFY(RowOf(onto, rows.first()) >= 0);
    QCOMPARE(Rows(onto).size(), (fromGame ? rightBefore : leftBefore).size() + 1);
    QCOMPARE(countText("Label2"), QString::number(Rows(left()).size()));
    QCOMPARE(countText("Label4"), QString::number(Rows(right()).size()));
    QVERIFY(main().isEnabled());
    QVERIFY(!session_->errorDialog->isVisible());
  } else {
    QTRY_VERIFY(session_->errorDialog->isVisible());
    QCOMPARE(errorText(), error);
    QVERIFY(!main().isEnabled());
    // The row stays where it was.
    QCOMPARE(Rows(right()), rightBefore);
    QVERIFY(RowOf(left(), rows.first()) >= 0);
  }
  QCOMPARE(folder_->entries("game"), gameFiles);
  QCOMPARE(folder_->entries("backup"), backupFiles);
  QCOMPARE(folder_->read("backup/c.lab"), QByteArray("someone else's"));
}

// Rows dropped back where they came from, or what another running copy hands over, do nothing.
void CollectionTest::dropOnItsOwnListIsRefused() {
  startWithMaps();
  ClickRow(left(), RowOf(left(), "Ash"));
  QVERIFY(!dropRows(left(), left()));

  QMimeData foreign;
  foreign.setData(QString::fromLatin1(kMapRowsMimeType), "1 game");
  QVERIFY(!MapRowsSource(&foreign).has_value());
  QMimeData text;
  text.setText("Ash");
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(right().viewport(), &enter);
  QVERIFY(!enter.isAccepted());

  QTest::qWait(0);
  QCOMPARE(folder_->entries("game"), (QStringList{"a.lab", "a.rcm", "c.lab", "c.rcm"}));
  QCOMPARE(SelectedTexts(left()), QStringList{"Ash"});
}

// A drag that starts on a row that is not selected still selects a range.
void CollectionTest::dragFromUnselectedRowSelectsRange() {
  startWithMaps();
  QWidget* viewport = left().viewport();
  const auto centre = [&](int row) {
    return left().visualRect(left().model()->index(row, 0)).center();
  };
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre(1));
  for (int row = 1; row <= 3; ++row) {
    QMouseEvent move(QEvent::MouseMove, centre(row), viewport->mapToGlobal(centre(row)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre(3));
  QCOMPARE(left().SelectedRows(), (std::vector<std::size_t>{1, 2, 3}));
  QCOMPARE(main().LastClickedList, std::optional<MapSide>(GameSide));
}

void CollectionTest::keys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("onList");
  QTest::newRow("Delete") << int(Qt::Key_Delete) << true;
  QTest::newRow("Return") << int(Qt::Key_Return) << true;
  QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
  QTest::newRow("F5 on a list") << int(Qt::Key_F5) << true;
  QTest::newRow("F5 on a button") << int(Qt::Key_F5) << false;
}

void CollectionTest::keys() {
  QFETCH(int, key);
  QFETCH(bool, onList);
  startWithMaps();
  ClickRow(right(), RowOf(right(), "Dogwood"));
  folder_->writeMaps("game", {"b.rcm=Birch"});  // for F5 to find, before any watch reports it
  QWidget* target =
      onList ? static_cast<QWidget*>(&right()) : &Child<QPushButton>(main(), "Button5");
  target->setFocus();
  QTest::keyClick(target, Qt::Key(key));

  switch (key) {
    case Qt::Key_Delete:
      QVERIFY(session_->deleteConfirmation->isVisible());
      QCOMPARE(Child<QLabel>(*session_->deleteConfirmation, "Label1").text(),
               QStringLiteral("the map: \"Dogwood\""));
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      QVERIFY(session_->mapInfo->isVisible());
      QCOMPARE(Child<QLabel>(*session_->mapInfo, "Label3").text(), QStringLiteral("Dogwood"));
      QVERIFY(!Child<QPushButton>(*session_->mapInfo, "Button2").isEnabled());
      break;
    default:
      QVERIFY(RowOf(left(), "Birch") >= 0);
      QVERIFY(!session_->about->isVisible());
      break;
  }
}

// Each entry runs its button's way; checked on disk where it changes files.
void CollectionTest::rowMenuEntries_data() {
  QTest::addColumn<bool>("onGame");
  QTest::addColumn<QString>("row");
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("text");

  QTest::newRow("info, game") << true << "Ash"
                              << "MapInfoAction"
                              << "Map Info";
  QTest::newRow("info, backup") << false << "Dogwood"
                                << "MapInfoAction"
                                << "Map Info";
  QTest::newRow("move, game") << true << "Ash"
                              << "MoveToBackupAction"
                              << "Move to Backup";
  QTest::newRow("move, backup") << false << "Dogwood"
                                << "MoveToWyldrunAction"
                                << "Move to Wyldrun";
  QTest::newRow("delete, game") << true << "Ash"
                                << "DeleteAction"
                                << "Delete...";
  QTest::newRow("delete, backup") << false << "Dogwood"
                                  << "DeleteAction"
                                  << "Delete...";
  QTest::newRow("trash, game") << true << "Ash"
                               << "TrashAction"
                               << "Move to Trash";
  QTest::newRow("trash, backup") << false << "Dogwood"
                                 << "TrashAction"
                                 << "Move to Trash";
  QTest::newRow("folder, game") << true << "Ash"
                                << "OpenFolderAction"
                                << "Open Folder";
  QTest::newRow("folder, backup") << false << "Dogwood"
                                  << "OpenFolderAction"
                                  << "Open Folder";
}

void CollectionTest::rowMenuEntries() {
  QFETCH(bool, onGame);
  QFETCH(QString, row);
  QFETCH(QString, entry);
  QFETCH(QString, text);
  const QString trash = folder_->keepTrashHere();
  startWithMaps();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  MapListBox& box = onGame ? left() : right();
  const QString ownFolder = onGame ? "game" : "backup";
  const QString otherFolder = onGame ? "backup" : "game";
  const QString descriptor = onGame ? "a.rcm" : "d.rcm";

  QMenu& menu = rightClickRow(box, RowOf(box, row));
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) {
      texts.append(Said(*action));
    }
  }
  QCOMPARE(texts,
           (QStringList{"Map Info", onGame ? "Move to Backup" : "Move to Wyldrun", "Delete...",
                        "Move to Trash", "Open Folder", "Save as Map Set...", "Map Sets...",
                        "Favourite", "Tags...", "Note..."}));
  QAction& action = Entry(menu, qPrintable(entry));
  QCOMPARE(Said(action), text);
  action.trigger();
  menu.hide();

  if (entry == "MapInfoAction") {
    QVERIFY(session_->mapInfo->isVisible());
    QCOMPARE(Child<QLabel>(*session_->mapInfo, "Label3").text(), row);
  } else if (entry.startsWith("MoveTo")) {
    QVERIFY(!folder_->exists(ownFolder + "/" + descriptor));
    QVERIFY(folder_->exists(otherFolder + "/" + descriptor));
    QCOMPARE(RowOf(box, row), -1);
  } else if (entry == "DeleteAction") {
    QVERIFY(session_->deleteConfirmation->isVisible());
    QTest::mouseClick(&Child<QPushButton>(*session_->deleteConfirmation, "Button1"),
                      Qt::LeftButton);
    QVERIFY(!folder_->exists(ownFolder + "/" + descriptor));
    QVERIFY(!folder_->exists(otherFolder + "/" + descriptor));
    QCOMPARE(RowOf(box, row), -1);
  } else if (entry == "TrashAction") {
    // No question asked: the map is in the Trash, whole, and off the list.
    QVERIFY(!session_->deleteConfirmation->isVisible());
#ifdef _WIN32
    // The Recycle Bin is the system's own, and no test's: the files have left the folder, and
    // no refusal was told (below).
    QCOMPARE(folder_->entries(ownFolder),
             onGame ? (QStringList{"c.lab", "c.rcm"}) : QStringList{"c.lab"});
#else
    QCOMPARE(QDir(trash + "/files").entryList(QDir::Files),
             onGame ? (QStringList{"a.lab", "a.rcm"}) : QStringList{"d.rcm"});
#endif
    QVERIFY(!folder_->exists(ownFolder + "/" + descriptor));
    QCOMPARE(RowOf(box, row), -1);
    QCOMPARE(countText(onGame ? "Label2" : "Label4"), onGame ? QString("12") : QString("0"));
    QVERIFY(main().findChild<QMessageBox*>("TrashProblem") == nullptr);
    QVERIFY(main().isEnabled());
  } else {
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder_->path(ownFolder))});
    QVERIFY(main().findChild<QMessageBox*>("OpenFolderFailure") == nullptr);
  }
  if (entry != "OpenFolderAction") {
    QVERIFY(catcher.opened.isEmpty());
  }
  QDesktopServices::unsetUrlHandler("file");
}

// With no file manager to open it, the folder's name comes back in a warning over the main
// window, instead of nothing at all.
void CollectionTest::openFolderWithoutFileManager() {
  startWithMaps();
  QMenu& menu = rightClickRow(right(), RowOf(right(), "Dogwood"));
  Entry(menu, "OpenFolderAction").trigger();
  menu.hide();

  QMessageBox* box = nullptr;
  QTRY_VERIFY((box = main().findChild<QMessageBox*>("OpenFolderFailure")) != nullptr &&
              box->isVisible());
  QCOMPARE(box->icon(), QMessageBox::Warning);
  QCOMPARE(box->text(), "No program could open the folder " + folder_->path("backup") + ".");
  QCOMPARE(box->parentWidget(), &main());
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  QTRY_VERIFY(main().findChild<QMessageBox*>("OpenFolderFailure") == nullptr);
  QVERIFY(main().isEnabled());
}

// Where no Trash can be made, the map stays whole in its list and its folder, the warning says
// so, and nothing of a Trash is left in the working folder.
void CollectionTest::trashWithoutATrash() {
#ifdef _WIN32
  QSKIP("the Recycle Bin follows no XDG_DATA_HOME, and a test cannot make a folder without one");
#endif
  folder_->keepTrashHere();
  folder_->keepNoTrash();
  startWithMaps();
  const QStringList before = folder_->entries(QString());
  QMenu& menu = rightClickRow(left(), RowOf(left(), "Ash"));
  Entry(menu, "TrashAction").trigger();
  menu.hide();

  QMessageBox* box = nullptr;
  QTRY_VERIFY((box = main().findChild<QMessageBox*>("TrashProblem")) != nullptr &&
              box->isVisible());
  QCOMPARE(box->icon(), QMessageBox::Warning);
  QCOMPARE(box->text(), QString("1 map could not be moved to the Trash and stays in the game "
                                "folder:\na.rcm stays whole (a.lab: no Trash takes files from "
                                "this folder)."));
  QCOMPARE(box->parentWidget(), &main());
  QCOMPARE(folder_->entries("game"), (QStringList{"a.lab", "a.rcm", "c.lab", "c.rcm"}));
  QCOMPARE(folder_->entries(QString()), before);
  QCOMPARE(SelectedTexts(left()), QStringList{"Ash"});
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  QTRY_VERIFY(main().findChild<QMessageBox*>("TrashProblem") == nullptr);
  QVERIFY(main().isEnabled());
}

// Ctrl+Z gives a map back from the Trash whole, its row with it, and nothing of it stays in
// the Trash. Where the Trash told no place for its files (Wine's shell), it stays there whole,
// and the warning says why.
void CollectionTest::trashTakenBackWithCtrlZ() {
  const QString trash = folder_->keepTrashHere();
  startWithMaps();
  QMenu& menu = rightClickRow(left(), RowOf(left(), "Ash"));
  Entry(menu, "TrashAction").trigger();
  menu.hide();
  QTRY_VERIFY(!folder_->exists("game/a.rcm") && !folder_->exists("game/a.lab"));
  QCOMPARE(RowOf(left(), "Ash"), -1);

  QTest::keyClick(&left(), Qt::Key_Z, Qt::ControlModifier);

  if (RunsUnderWine()) {
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = main().findChild<QMessageBox*>("TrashProblem")) != nullptr &&
                box->isVisible());
    QCOMPARE(box->text(), QString("1 map could not come back from the Trash:\na.rcm stays in the "
                                  "Trash: a.lab: the Trash did not tell where it keeps it; it can "
                                  "be restored from there by hand."));
    QCOMPARE(folder_->entries("game"), (QStringList{"c.lab", "c.rcm"}));
    QCOMPARE(RowOf(left(), "Ash"), -1);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(main().findChild<QMessageBox*>("TrashProblem") == nullptr);
    QVERIFY(main().isEnabled());
    return;
  }
  QCOMPARE(folder_->read("game/a.lab"), QByteArray("ash's"));
  QVERIFY(folder_->exists("game/a.rcm"));
  QVERIFY(RowOf(left(), "Ash") >= 0);
  QCOMPARE(countText("Label2"), QString("13"));
  QVERIFY(main().findChild<QMessageBox*>("TrashProblem") == nullptr);
#ifndef _WIN32
  QCOMPARE(QDir(trash + "/files").entryList(QDir::Files), QStringList{});
  QCOMPARE(QDir(trash + "/info").entryList(QDir::Files), QStringList{});
#endif
}

void CollectionTest::rowMenuFromTheKeyboard_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
  QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

// From the keyboard the menu speaks of the current row, and keeps the selection as it is.
void CollectionTest::rowMenuFromTheKeyboard() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  folder_->writeSettings();
  QByteArrayList maps;
  for (int i = 10; i < 70; ++i) {
    maps.append(QByteArray("m") + QByteArray::number(i) + ".rcm=Map " + QByteArray::number(i));
  }
  folder_->writeMaps("game", maps);
  startSession();
  ClickRow(left(), RowOf(left(), "Map 20"));
  ClickRow(left(), RowOf(left(), "Map 65"), Qt::ControlModifier);  // scrolled far down
  left().scrollToTop();
  left().setFocus();

  QTest::keyClick(&left(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QMenu& menu = Child<QMenu>(main(), "RowMenu");
  QTRY_VERIFY(menu.isVisible());
  QCOMPARE(SelectedTexts(left()), (QStringList{"Map 20", "Map 65"}));
  // Shown beside the current row, which was scrolled into sight for it.
  const QRect row = left().visualRect(left().model()->index(RowOf(left(), "Map 65"), 0));
  QVERIFY(left().viewport()->rect().contains(row.center()));
  QCOMPARE(menu.pos(), left().viewport()->mapToGlobal(row.center()));
  // The first entry is highlighted, for the screen reader and for Return.
  QCOMPARE(menu.activeAction(), &Entry(menu, "MapInfoAction"));
  Entry(menu, "MapInfoAction").trigger();
  menu.hide();
  QVERIFY(session_->mapInfo->isVisible());
}

// A right-click is the user's click: it selects an unselected row alone (and clears the other
// list), keeps a selection it falls in, and a stock level offers only Map Info.
void CollectionTest::rowMenuSelection() {
  startWithMaps();
  ClickRow(right(), 0);
  QMenu* menu = &rightClickRow(left(), RowOf(left(), "Cedar"));
  menu->hide();
  QCOMPARE(SelectedTexts(left()), QStringList{"Cedar"});
  QVERIFY(right().SelectedRows().empty());
  QCOMPARE(main().LastClickedList, std::optional<MapSide>(GameSide));

  ClickRow(left(), RowOf(left(), "Ash"), Qt::ControlModifier);
  menu = &rightClickRow(left(), RowOf(left(), "Ash"));
  menu->hide();
  QCOMPARE(SelectedTexts(left()), (QStringList{"Ash", "Cedar"}));
  QCOMPARE(left().CurrentRow(), std::optional<std::size_t>(RowOf(left(), "Ash")));

  menu = &rightClickRow(left(), RowOf(left(), "Badlands [TVK]"));
  QCOMPARE(menu->actions().size(), 1);
  QCOMPARE(menu->actions().first()->objectName(), QStringLiteral("MapInfoAction"));
  QCOMPARE(SelectedTexts(left()), QStringList{"Badlands [TVK]"});
  menu->hide();
}

// A map written into the game folder by another program shows up by itself; the user keeps
// the marked maps, the current one and the place in the list.
void CollectionTest::externalChangeShowsAndPlaceStays() {
  folder_->writeSettings();
  QByteArrayList maps;
  for (int i = 10; i < 70; ++i) {
    maps.append(QByteArray("m") + QByteArray::number(i) + ".rcm=Map " + QByteArray::number(i));
  }
  folder_->writeMaps("game", maps);
  folder_->writeMaps("backup", {"d.rcm=Dogwood"});
  startSession();
  ClickRow(right(), 0);
  const int first = RowOf(left(), "Map 40");
  ClickRow(left(), first);
  ClickRow(left(), first + 2, Qt::ControlModifier);
  left().scrollTo(left().model()->index(first - 1, 0), QAbstractItemView::PositionAtTop);
  const QString top = left().RowText(left().indexAt(QPoint(1, 1)).row());
  QSignalSpy followed(&main(), &MainWindow::foldersFollowed);

  folder_->writeMaps("game", {"b.rcm=Birch"});  // sorts above them all
  QTRY_VERIFY_WITH_TIMEOUT(RowOf(left(), "Birch") >= 0, kFollowTimeoutMs);
  QCOMPARE(followed.count(), 1);
  QCOMPARE(SelectedTexts(left()), (QStringList{"Map 40", "Map 42"}));
  QCOMPARE(left().CurrentRow(), std::optional<std::size_t>(RowOf(left(), "Map 42")));
  QCOMPARE(left().RowText(left().indexAt(QPoint(1, 1)).row()), top);
  QCOMPARE(main().LastClickedList, std::optional<MapSide>(GameSide));
  QCOMPARE(countText("Label2"), QString::number(Rows(left()).size()));

  // Renamed and removed by another program.
  QVERIFY(QFile::rename(folder_->path("game/m40.rcm"), folder_->path("game/zz.rcm")));
  QVERIFY(QFile::remove(folder_->path("backup/d.rcm")));
  QTRY_VERIFY_WITH_TIMEOUT(Rows(right()).isEmpty(), kFollowTimeoutMs);
  QTRY_COMPARE_WITH_TIMEOUT(SelectedTexts(left()), QStringList{"Map 42"}, kFollowTimeoutMs);
  QCOMPARE(Rows(left()).last(), QStringLiteral("Map 40"));
  QCOMPARE(countText("Label4"), QStringLiteral("0"));
}

// The folder itself goes: its list empties and says 0; nothing asks the user anything.
void CollectionTest::vanishedFolderEmptiesItsList() {
  startWithMaps();
  QVERIFY(QDir(folder_->path()).rename("backup", "gone"));
  QTRY_VERIFY_WITH_TIMEOUT(Rows(right()).isEmpty(), kFollowTimeoutMs);
  QCOMPARE(countText("Label4"), QStringLiteral("0"));
  QVERIFY(RowOf(left(), "Ash") >= 0);
  QVERIFY(!session_->setup->isVisible());
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(main().isEnabled());
}

// An editor saves a descriptor over itself, truncated and written anew: no entry comes or goes,
// yet the level name changed. Another file of the map written the same way changes nothing
// shown, and is not followed.
void CollectionTest::descriptorEditedInPlaceShowsItsNewName() {
  startWithMaps();
  QSignalSpy followed(&main(), &MainWindow::foldersFollowed);
  const auto rewrite = [this](const char* name, const QByteArray& contents) {
    QFile file(folder_->path(QString::fromLatin1(name)));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
    file.close();
  };
  rewrite("game/a.lab", "ash's, edited");
  QTest::qWait(kSettleMs);
  QCOMPARE(followed.count(), 0);

  rewrite("game/a.rcm", "NAME: Aspen\r\n");
  QTRY_VERIFY_WITH_TIMEOUT(RowOf(left(), "Aspen") >= 0, kFollowTimeoutMs);
  QCOMPARE(RowOf(left(), "Ash"), -1);
  rewrite("backup/d.rcm", "NAME: Douglas Fir\r\n");
  QTRY_VERIFY_WITH_TIMEOUT(RowOf(right(), "Douglas Fir") >= 0, kFollowTimeoutMs);
  QCOMPARE(followed.count(), 2);
}

void CollectionTest::burstIsOneRefresh() {
  startWithMaps();
  QSignalSpy followed(&main(), &MainWindow::foldersFollowed);
  const int before = static_cast<int>(left().Count());
  QByteArrayList maps;
  for (int i = 0; i < 1000; ++i) {
    maps.append(QByteArray("new") + QByteArray::number(i) + ".rcm=New " + QByteArray::number(i));
  }
  folder_->writeMaps("game", maps);
  QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(left().Count()), before + 1000, kFollowTimeoutMs);
  QTest::qWait(kSettleMs);
  QCOMPARE(followed.count(), 1);
}

// A change seen while an error holds the window waits for the window, then is followed once.
void CollectionTest::noFollowWhileErrorHolds() {
  startWithMaps();
  QSignalSpy followed(&main(), &MainWindow::foldersFollowed);
  ClickRow(left(), RowOf(left(), "Cedar"));
  QTest::mouseClick(&Child<QPushButton>(main(), "Button2"), Qt::LeftButton);
  QVERIFY(session_->errorDialog->isVisible());

  folder_->writeMaps("game", {"b.rcm=Birch"});
  QTest::qWait(kSettleMs);
  QCOMPARE(followed.count(), 0);
  QCOMPARE(RowOf(left(), "Birch"), -1);

  QTest::mouseClick(&Child<QPushButton>(*session_->errorDialog, "Button1"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(RowOf(left(), "Birch") >= 0, kFollowTimeoutMs);
  QCOMPARE(followed.count(), 1);
  QCOMPARE(SelectedTexts(left()), QStringList{"Cedar"});
}

// The program's own moves already changed the lists; they are not read again, whether by the
// button or by a drop.
void CollectionTest::ownMoveIsNotFollowed() {
  startWithMaps();
  QSignalSpy followed(&main(), &MainWindow::foldersFollowed);
  ClickRow(left(), RowOf(left(), "Ash"));
  QTest::mouseClick(&Child<QPushButton>(main(), "Button2"), Qt::LeftButton);
  QVERIFY(folder_->exists("backup/a.rcm"));
  ClickRow(right(), RowOf(right(), "Dogwood"));
  QVERIFY(dropRows(right(), left()));
  QTRY_VERIFY(folder_->exists("game/d.rcm"));
  QTest::qWait(kSettleMs);
  QCOMPARE(followed.count(), 0);
}

// Ctrl+Z takes the move back, the note says what it would take back, and the row menu offers
// the redo; Ctrl+Shift+Z does it again.
void CollectionTest::undoAndRedo() {
  startWithMaps();
  auto& note = Child<QLabel>(main(), "UndoNote");
  QVERIFY(!note.isVisible());
  const QRect exitButton = Child<QPushButton>(main(), "Button6").geometry();
  const QRect launchButton = Child<QPushButton>(main(), "BitBtn1").geometry();

  ClickRow(left(), RowOf(left(), "Ash"));
  QTest::mouseClick(&Child<QPushButton>(main(), "Button2"), Qt::LeftButton);
  QTRY_VERIFY(folder_->exists("backup/a.rcm"));
  QVERIFY(note.isVisible());
  QCOMPARE(note.text(), QStringLiteral("Ctrl+Z undoes the Move of 1 Map"));
  QCOMPARE(note.accessibleName(), note.text());
  QVERIFY(!note.geometry().intersects(exitButton) && !note.geometry().intersects(launchButton));

  QTest::keyClick(&left(), Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(folder_->exists("game/a.rcm") && folder_->exists("game/a.lab"));
  QVERIFY(!folder_->exists("backup/a.rcm"));
  QVERIFY(RowOf(left(), "Ash") >= 0);
  QCOMPARE(RowOf(right(), "Ash"), -1);
  QVERIFY(!note.isVisible());

  QMenu& menu = rightClickRow(right(), RowOf(right(), "Dogwood"));
  QAction& redo = Entry(menu, "RedoAction");
  QCOMPARE(Said(redo), QStringLiteral("Redo Move of 1 Map"));
  QVERIFY(menu.findChild<QAction*>("UndoAction") == nullptr);
  menu.hide();
  QTest::keyClick(&right(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(folder_->exists("backup/a.rcm") && folder_->exists("backup/a.lab"));
  QVERIFY(RowOf(right(), "Ash") >= 0);

  QMenu& again = rightClickRow(right(), RowOf(right(), "Ash"));
  QAction& undo = Entry(again, "UndoAction");
  QCOMPARE(Said(undo), QStringLiteral("Undo Move of 1 Map"));
  undo.trigger();
  again.hide();
  QVERIFY(folder_->exists("game/a.rcm"));
}

// A file of the move rewritten by another program: the undo is refused with its name, and
// nothing moves. The move can never be undone now and is dropped: the note and the next Ctrl+Z
// reach the move before it.
void CollectionTest::undoThatNoLongerFitsIsRefused() {
  startWithMaps();
  ClickRow(right(), RowOf(right(), "Dogwood"));
  QTest::mouseClick(&Child<QPushButton>(main(), "Button1"), Qt::LeftButton);
  QTRY_VERIFY(folder_->exists("game/d.rcm"));
  ClickRow(left(), RowOf(left(), "Ash"));
  QTest::mouseClick(&Child<QPushButton>(main(), "Button2"), Qt::LeftButton);
  QTRY_VERIFY(folder_->exists("backup/a.rcm"));
  folder_->writeFile("backup/a.lab", "ash's, edited");

  QTest::keyClick(&left(), Qt::Key_Z, Qt::ControlModifier);
  QMessageBox* box = nullptr;
  QTRY_VERIFY((box = main().findChild<QMessageBox*>("UndoRefused")) != nullptr && box->isVisible());
  QVERIFY(box->text().contains(QStringLiteral("a.lab was changed or replaced.")));
  QVERIFY(box->text().endsWith(
      QStringLiteral("It can never be undone now and is dropped; Ctrl+Z goes on to the step "
                     "before it.")));
  QVERIFY(folder_->exists("backup/a.rcm") && !folder_->exists("game/a.rcm"));
  box->accept();
  QTRY_VERIFY(main().findChild<QMessageBox*>("UndoRefused") == nullptr);
  auto& note = Child<QLabel>(main(), "UndoNote");
  QTRY_VERIFY(note.isVisible());
  QCOMPARE(note.text(), QStringLiteral("Ctrl+Z undoes the Move of 1 Map"));

  QTest::keyClick(&left(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_VERIFY(folder_->exists("backup/d.rcm") && !folder_->exists("game/d.rcm"));
  QCOMPARE(folder_->read("backup/a.lab"), QByteArray("ash's, edited"));
  QVERIFY(!note.isVisible());
}

QTEST_MAIN(CollectionTest)
#include "collection_test.moc"
