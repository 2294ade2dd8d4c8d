// SPDX-License-Identifier: GPL-3.0-or-later
// Map Info, the delete confirmation with the request that opens it, and About, driven from the
// main window as the user drives them.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/notes/map_notes.h"
#include "core/operations/history.h"
#include "core/operations/undo.h"
#include "core/platform/platform.h"
#include "ui/about_dialog.h"
#include "ui/backup_prompt.h"
#include "ui/delete_confirmation.h"
#include "ui/directory_picker.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/map_info_dialog.h"
#include "ui/map_list.h"
#include "ui/player_notes.h"
#include "ui/session.h"
#include "ui/setup_dialog.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

const QString kStockRefused = QStringLiteral("Can't delete or move TVK's maps");
const QChar kEllipsis(0x2026);

// The names among `names` in the order in which the file system lists the folder.
QStringList InListingOrder(const QString& folder, const QStringList& names) {
  QStringList ordered;
  QDirIterator entries(folder,
                       QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (entries.hasNext()) {
    entries.next();
    if (names.contains(entries.fileName())) {
      ordered.append(entries.fileName());
    }
  }
  return ordered;
}

QStringList Items(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) {
    texts.append(list.item(row)->text());
  }
  return texts;
}

// The widgets' names along the focus chain from `first`, as far as they are among `names`.
QStringList FocusChain(QWidget& first, const QStringList& names) {
  QStringList chain;
  QWidget* widget = &first;
  do {
    if (names.contains(widget->objectName()) && !chain.contains(widget->objectName())) {
      chain.append(widget->objectName());
    }
    widget = widget->nextInFocusChain();
  } while (widget != &first && chain.size() < names.size());
  return chain;
}

QImage Image(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ResourceImage(const QString& path) {
  return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::vector<std::string> Utf8(const QStringList& texts) {
  std::vector<std::string> bytes;
  for (const QString& text : texts) {
    bytes.push_back(text.toStdString());
  }
  return bytes;
}

QStringList Texts(const std::vector<std::string>& bytes) {
  QStringList texts;
  for (const std::string& text : bytes) {
    texts.append(QString::fromStdString(text));
  }
  return texts;
}

// The player's own part of a map's notes, for comparing: the star, the tags and the note.
struct Own {
  bool favourite = false;
  QStringList tags;
  QString note;
  bool operator==(const Own&) const = default;
};

Own OwnOf(const MapNotes& notes) {
  return {notes.favourite, Texts(notes.tags), QString::fromStdString(notes.note)};
}

char* toString(const Own& own) {
  return QTest::toString(QStringLiteral("favourite %1, tags [%2], note \"%3\"")
                             .arg(own.favourite ? "yes" : "no", own.tags.join("|"), own.note));
}

// The key's letter after '&' in a control's text; nothing where it has none.
QChar Mnemonic(const QString& text) {
  for (qsizetype at = 0; at + 1 < text.size(); ++at) {
    if (text[at] == '&') {
      if (text[at + 1] != '&') {
        return text[at + 1].toLower();
      }
      ++at;
    }
  }
  return {};
}

}  // namespace

class MapInfoTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controls_data();
  void controls();
  void tabOrder_data();
  void tabOrder();
  void artwork();

  void mapInfoListsFilesAndRunsTheMap_data();
  void mapInfoListsFilesAndRunsTheMap();
  void runThisMapOnlyForTheGameSide();
  void gameThatDidNotStartIsReported();
  void runThisMapOnAMapGoneMeanwhile();
  void mapInfoSaysWhenItsMapWentWhileAway();
  void levelNameShownWhole_data();
  void levelNameShownWhole();

  void notesAreaBelowTheControls();
  void notesShownForAMap_data();
  void notesShownForAMap();
  void notesEditIsOneStepTakenBackInTheMainWindow_data();
  void notesEditIsOneStepTakenBackInTheMainWindow();
  void notesChangedElsewhereShowAtOnce();
  void stockLevelKeepsNoNotes();
  void notesUnavailableLeaveMapInfoWorking();

  void deleteNamesTheSelectedRowNotTheFocusedOne();
  void deleteRefusesOneStockLevel();
  void deleteStopsAtTheStockLevel();
  void deleteFromTheBackupList();

  void aboutOpensWithItsOK();

 private:
  void startSession();
  void installStandInGame();
  // What the stand-in game recorded: its working directory, its path, then its arguments.
  QStringList gameRecord() const;
  void pressDelete();
  // Opens Map Info on the row named `row` of `list`, as a double click does, and waits until it
  // has the keyboard.
  void openMapInfo(MapListBox& list, const QString& row);
};

// Sorted by file with the stock levels, the game list reads: Alpha, Bravo, Charlie, Delta, Echo,
// the stock levels from Badlands to Copper Flats, Canyon Run (MAP1), the other stock levels,
// Zulu.
void MapInfoTest::init() {
  makeFolder();
  folder_->writeSettings();
  folder_->writeMaps("game", {"MAP1.RCM=Canyon Run", "a1.rcm=Alpha", "a2.rcm=Bravo",
                              "a3.rcm=Charlie", "a4.rcm=Delta", "a5.rcm=Echo", "zulu.rcm=Zulu"});
  for (const char* name :
       {"map1.lab", "Map1.ITM", "map1.old.lab", "MAP1", "a3.lab", "a5.lab", "zulu.lab", "A4.ITM"}) {
    folder_->writeFile(QStringLiteral("game/") + name, name);
  }
  folder_->writeMaps("backup", {"zz.rcm=Zephyr", "yy.rcm=Yankee"});
  folder_->writeFile("backup/ZZ.lab", "zephyr's lab");
}

void MapInfoTest::cleanup() {
  endSession();
}

void MapInfoTest::startSession() {
  WindowTest::startSession();
  if (QTest::currentTestFailed()) {
    return;
  }
  QCOMPARE(Rows(left()).first(), QStringLiteral("Alpha"));
}

void MapInfoTest::installStandInGame() {
#ifdef _WIN32
  // A Windows program built beside the tests, which writes game-ran where it was started.
  QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/stand_in_game.exe",
                      folder_->path("game/kavro.exe")));
#else
  // Written under another name and then renamed, so that a waiting test never reads half of it.
  const QString record = folder_->path("game-ran");
  folder_->writeFile("game/kavro.exe", "#!/bin/sh\n{ pwd -P; printf '%s\\n' \"$0\" \"$@\"; } > '" +
                                           QFile::encodeName(record) + ".part' && mv '" +
                                           QFile::encodeName(record) + ".part' '" +
                                           QFile::encodeName(record) + "'\n");
  QVERIFY(QFile::setPermissions(folder_->path("game/kavro.exe"),
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
#endif
}

QStringList MapInfoTest::gameRecord() const {
  return QString::fromUtf8(folder_->read("game-ran")).split('\n', Qt::SkipEmptyParts);
}

void MapInfoTest::pressDelete() {
  QTest::mouseClick(&Child<QPushButton>(main(), "Button3"), Qt::LeftButton);
}

void MapInfoTest::openMapInfo(MapListBox& list, const QString& row) {
  const int index = RowOf(list, row);
  QVERIFY2(index >= 0, qPrintable(row));
  DoubleClickRow(list, index);
  QTRY_VERIFY(session_->mapInfo->isActiveWindow());
}

void MapInfoTest::controls_data() {
  QTest::addColumn<int>("form");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");  // a label that sizes itself: only its place
  QTest::addColumn<QString>("text");

  const auto place = [](int left, int top) { return QRect(left, top, -1, -1); };
  QTest::newRow("Map Info Label1") << 4 << "Label1" << place(8, 8) << "Name:";
  QTest::newRow("Map Info Label2") << 4 << "Label2" << place(8, 24) << "Files:";
  QTest::newRow("Map Info ListBox1") << 4 << "ListBox1" << QRect(8, 40, 201, 57) << "";
  QTest::newRow("Map Info Button2") << 4 << "Button2" << QRect(24, 104, 177, 25) << "Run This Map";
  QTest::newRow("Map Info Button1") << 4 << "Button1" << QRect(232, 112, 57, 25) << "OK";
  QTest::newRow("confirmation Label2")
      << 5 << "Label2" << place(16, 8) << "Are you sure you wish to permenatly delete";
  QTest::newRow("confirmation Label1") << 5 << "Label1" << place(16, 24) << "\"map name\"";
  QTest::newRow("confirmation Button1") << 5 << "Button1" << QRect(120, 48, 65, 25) << "Yes";
  QTest::newRow("confirmation Button2") << 5 << "Button2" << QRect(192, 47, 65, 25) << "No";
  QTest::newRow("About Bevel1") << 2 << "Bevel1" << QRect(9, 9, 287, 143) << "";
  QTest::newRow("About Image1") << 2 << "Image1" << QRect(10, 10, 285, 141) << "";
  QTest::newRow("About Label1") << 2 << "Label1" << QRect(8, 160, 289, -1)
                                << "Wyldrun Level Manager - Version 1.1";
  QTest::newRow("About Label2") << 2 << "Label2" << QRect(8, 184, 289, -1) << "";
  QTest::newRow("About Label3") << 2 << "Label3" << QRect(8, 200, 289, -1) << "";
  QTest::newRow("About Label4") << 2 << "Label4" << QRect(8, 234, 289, -1) << "22 July1999";
  QTest::newRow("About Button1") << 2 << "Button1" << QRect(120, 264, 65, 25) << "OK";
}

// The controls as the windows are drawn, before any of them has been opened. The level name in
// Map Info has its own test.
void MapInfoTest::controls() {
  QFETCH(int, form);
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);

  startSession();
  QWidget* window = form == 2   ? static_cast<QWidget*>(session_->about.get())
                    : form == 4 ? static_cast<QWidget*>(session_->mapInfo.get())
                                : static_cast<QWidget*>(session_->deleteConfirmation.get());
  const QWidget& widget = Child<QWidget>(*window, qPrintable(name));
  QCOMPARE(widget.parentWidget(), window);
  QCOMPARE(widget.pos(), geometry.topLeft());
  if (geometry.width() > 0) {
    QCOMPARE(widget.width(), geometry.width());
  }
  if (geometry.height() > 0) {
    QCOMPARE(widget.height(), geometry.height());
  }
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (!text.isEmpty()) {
      QCOMPARE(label->text(), text);
    }
    // The whole text has room, in the platform's font too.
    QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(name));
    QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
    QCOMPARE(button->text(), text);
  }
}

void MapInfoTest::tabOrder_data() {
  QTest::addColumn<int>("form");
  QTest::addColumn<QStringList>("order");

  QTest::newRow("Map Info") << 4
                            << QStringList{"ListBox1",     "Button1",        "Button2",
                                           "FavouriteBox", "TagsEdit",       "NoteEdit",
                                           "AddedEdit",    "LastPlayedEdit", "TimesPlayedEdit"};
  QTest::newRow("confirmation") << 5 << QStringList{"Button1", "Button2"};
}

void MapInfoTest::tabOrder() {
  QFETCH(int, form);
  QFETCH(QStringList, order);

  startSession();
  QWidget& window =
      form == 4 ? static_cast<QWidget&>(*session_->mapInfo) : *session_->deleteConfirmation;
  QCOMPARE(FocusChain(Child<QWidget>(window, qPrintable(order.first())), order), order);
}

// The program's own artwork: its icon on every window, the glyph on the launch button and the
// picture in About.
void MapInfoTest::artwork() {
  startSession();
  const QImage icon = ResourceImage(":/icons/vexim-48.png");
  QVERIFY(!icon.isNull());
  for (const QWidget* form : windows()) {
    QVERIFY2(Image(form->windowIcon().pixmap(48, 48)) == icon, qPrintable(form->objectName()));
  }

  const QPushButton& launch = Child<QPushButton>(main(), "BitBtn1");
  const QImage glyph = ResourceImage(":/icons/launch-40.png");
  QVERIFY(!glyph.isNull());
  QCOMPARE(Image(launch.icon().pixmap(launch.iconSize())), glyph);

  const QLabel& picture = Child<QLabel>(*session_->about, "Image1");
  const QImage about = ResourceImage(":/icons/about.png");
  QCOMPARE(about.size(), picture.size());  // the picture fills its place, unscaled
  QCOMPARE(Image(picture.pixmap()), about);
}

void MapInfoTest::mapInfoListsFilesAndRunsTheMap_data() {
  QTest::addColumn<QString>("row");
  QTest::addColumn<QStringList>("files");  // as spelled on disk
  QTest::addColumn<QString>("key");        // what the game is told after "/level"

  // map1.old.lab belongs to MAP1.OLD, and MAP1 without an extension to no map.
  QTest::newRow("custom map") << "Canyon Run" << QStringList{"MAP1.RCM", "map1.lab", "Map1.ITM"}
                              << "MAP1";
  QTest::newRow("stock level") << "Copper Flats [TVK]" << QStringList{} << "cprflat";
}

void MapInfoTest::mapInfoListsFilesAndRunsTheMap() {
  QFETCH(QString, row);
  QFETCH(QStringList, files);
  QFETCH(QString, key);

  installStandInGame();
  startSession();
  DoubleClickRow(left(), RowOf(left(), row));
  MapInfoDialog& info = *session_->mapInfo;
  QTRY_VERIFY(info.isVisible());
  QVERIFY(!main().isEnabled());
  QCOMPARE(Child<QLabel>(info, "Label3").text(), row);
  QListWidget& box = Child<QListWidget>(info, "ListBox1");
  QCOMPARE(Items(box), InListingOrder(folder_->path("game"), files));
  QCOMPARE(box.count(), files.size());
  if (box.count() > 1) {
    // One file at a time, in rows as high as the main window's.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::NoModifier,
                      box.visualItemRect(box.item(0)).center());
    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      box.visualItemRect(box.item(1)).center());
    QCOMPARE(box.selectedItems().size(), 1);
    QCOMPARE(box.visualItemRect(box.item(1)).height(), MapListBox::kRowHeight);
  }

  QPushButton& run = Child<QPushButton>(info, "Button2");
  QVERIFY(run.isEnabled());
  QTest::mouseClick(&run, Qt::LeftButton);
  QVERIFY(!info.isVisible());
  QVERIFY(main().isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());
  QTRY_VERIFY(folder_->exists("game-ran"));
  // The start counts as a play of the map; a stock level keeps no notes.
  const bool stock = row.endsWith(QLatin1String("[TVK]"));
  const MapNotes played = session_->notes.NotesOf(stock ? key.toStdString() + "#*#" : "MAP1");
  QCOMPARE(played.timesPlayed, stock ? 0 : 1);
  QCOMPARE(played.lastPlayed > 0, !stock);
  // The game starts in this program's working directory, told the map's key, never its name.
#ifdef _WIN32
  // Named by its short path, each of whose parts has at most eight letters and a three-letter
  // extension, as the game has always been started on Windows.
  const std::wstring game =
      QDir::toNativeSeparators(folder_->path("game/kavro.exe")).toStdWString();
  std::wstring shortGame(MAX_PATH, L'\0');
  shortGame.resize(::GetShortPathNameW(game.c_str(), shortGame.data(), MAX_PATH));
  QVERIFY(!shortGame.empty());
  QCOMPARE(gameRecord(),
           (QStringList{QDir::toNativeSeparators(QDir(folder_->path()).canonicalPath()),
                        QString::fromStdWString(shortGame), "/level", key}));
#else
  QCOMPARE(gameRecord(), (QStringList{QDir(folder_->path()).canonicalPath(),
                                      folder_->path("game/kavro.exe"), "/level", key}));
#endif
}

void MapInfoTest::runThisMapOnlyForTheGameSide() {
  startSession();
  MapInfoDialog& info = *session_->mapInfo;
  const QPushButton& run = Child<QPushButton>(info, "Button2");
  const QListWidget& list = Child<QListWidget>(info, "ListBox1");

  DoubleClickRow(right(), RowOf(right(), "Zephyr"));
  QTRY_VERIFY(info.isVisible());
  QCOMPARE(Child<QLabel>(info, "Label3").text(), QStringLiteral("Zephyr"));
  QCOMPARE(Items(list), InListingOrder(folder_->path("backup"), {"zz.rcm", "ZZ.lab"}));
  QVERIFY(!run.isEnabled());
  QTest::mouseClick(&Child<QPushButton>(info, "Button1"), Qt::LeftButton);
  QVERIFY(!info.isVisible());
  QVERIFY(main().isEnabled());
  QCOMPARE(list.count(), 2);  // kept until the next map is opened

  DoubleClickRow(left(), RowOf(left(), "Badlands [TVK]"));
  QTRY_VERIFY(info.isVisible());
  QVERIFY(run.isEnabled());
  QCOMPARE(list.count(), 0);
  QCOMPARE(Child<QLabel>(info, "Label3").text(), QStringLiteral("Badlands [TVK]"));
}

// A Windows game with no wine to run it (on Windows, a game file that is no program): the
// player is told why nothing started, from the launch button and from "Run This Map", and Vexim
// stays open although it was to close.
void MapInfoTest::gameThatDidNotStartIsReported() {
  SettingsLines lines;
  lines.exitOnLaunch = true;
  folder_->writeSettings(lines);
  folder_->writeFile("game/kavro.exe", QByteArray("MZ\x90\0", 4));
  QVERIFY(QDir(folder_->path()).mkdir("no-wine"));
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(folder_->path("no-wine")));
  const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
  startSession();
  QSignalSpy closed(&main(), &MainWindow::closed);

  const auto takeMessage = [&](QWidget& over) -> QString {
    QMessageBox* box = nullptr;
    [&] { QTRY_VERIFY((box = over.findChild<QMessageBox*>("LaunchFailure")) != nullptr); }();
    if (box == nullptr) {
      return {};
    }
    [&] { QTRY_VERIFY(box->isVisible()); }();
    const QString text = box->text();
    box->button(QMessageBox::Ok)->click();
    [&] { QTRY_VERIFY(over.findChild<QMessageBox*>("LaunchFailure") == nullptr); }();
    return text;
  };
#ifdef _WIN32
  // In the system's own words, which differ between its versions and languages.
  const auto told = [](const QString& text) {
    return text.startsWith("Wyldrun could not be started: kavro.exe could not be run (") &&
                   text.endsWith(").")
               ? QStringLiteral("told")
               : text;
  };
  const QString expected = QStringLiteral("told");
#else
  const auto told = [](const QString& text) { return text; };
  const QString expected = QStringLiteral(
      "Wyldrun could not be started: wine was not found. Install Wine to run kavro.exe.");
#endif

  QTest::mouseClick(&Child<QPushButton>(main(), "BitBtn1"), Qt::LeftButton);
  QCOMPARE(told(takeMessage(main())), expected);

  DoubleClickRow(left(), RowOf(left(), "Canyon Run"));
  MapInfoDialog& info = *session_->mapInfo;
  QTRY_VERIFY(info.isVisible());
  QTest::mouseClick(&Child<QPushButton>(info, "Button2"), Qt::LeftButton);
  QCOMPARE(told(takeMessage(main())), expected);  // Map Info has closed: the main window asked
  QCOMPARE(session_->notes.NotesOf("MAP1").timesPlayed, 0);  // no play: nothing started

  QCOMPARE(closed.count(), 0);
  QVERIFY(main().isVisible());
  QVERIFY(main().isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());  // not one of the numbered errors
}

// Canyon Run's descriptor is deleted by another program while Map Info shows it: "Run This Map"
// says so, and the window shows it, and the game is not started on it.
void MapInfoTest::runThisMapOnAMapGoneMeanwhile() {
#ifndef _WIN32
  // A game that writes down every start, one line each, so that a start that should not have
  // been is seen beside the one that should.
  const QByteArray runs = QFile::encodeName(folder_->path("game-runs"));
  folder_->writeFile("game/kavro.exe", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + runs + "'\n");
  QVERIFY(QFile::setPermissions(folder_->path("game/kavro.exe"),
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
#endif
  startSession();
  DoubleClickRow(left(), RowOf(left(), "Canyon Run"));
  MapInfoDialog& info = *session_->mapInfo;
  QTRY_VERIFY(info.isVisible());
  QListWidget& files = Child<QListWidget>(info, "ListBox1");
  QPushButton& run = Child<QPushButton>(info, "Button2");
  QCOMPARE(files.count(), 3);
  QVERIFY(QFile::remove(folder_->path("game/MAP1.RCM")));

  QTest::mouseClick(&run, Qt::LeftButton);
  QMessageBox* notice = nullptr;
  QTRY_VERIFY((notice = info.findChild<QMessageBox*>("Notice")) != nullptr);
  QTRY_VERIFY(notice->isVisible());
  QCOMPARE(notice->text(), QStringLiteral("The map \"Canyon Run\" is no longer in its folder: it "
                                          "has been moved or deleted since the list was read. "
                                          "Wyldrun was not started."));
  QVERIFY(info.isVisible());
  QVERIFY(!main().isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());
  QCOMPARE(Items(files), QStringList{"No longer in its folder"});
  QVERIFY(!(files.item(0)->flags() & Qt::ItemIsSelectable));
  QVERIFY(!run.isEnabled());
  QCOMPARE(run.toolTip(), QStringLiteral("This map is no longer in its folder"));
  notice->button(QMessageBox::Ok)->click();
  QTRY_VERIFY(info.findChild<QMessageBox*>("Notice") == nullptr);
  QTest::keyClick(&Child<QPushButton>(info, "Button1"), Qt::Key_Escape);
  QVERIFY(!info.isVisible());
  QVERIFY(main().isEnabled());

  // The next map opened is itself again, and runs.
  DoubleClickRow(left(), RowOf(left(), "Alpha"));
  QTRY_VERIFY(info.isVisible());
  QCOMPARE(Items(files), QStringList{"a1.rcm"});
  QVERIFY(run.isEnabled());
  QCOMPARE(run.toolTip(), QStringLiteral("Starts Wyldrun on this map"));
  QTest::mouseClick(&run, Qt::LeftButton);
  QVERIFY(!info.isVisible());
  QCOMPARE(session_->notes.NotesOf("A1").timesPlayed, 1);
  QCOMPARE(session_->notes.NotesOf("MAP1").timesPlayed, 0);
#ifndef _WIN32
  // Canyon Run never had a start of its own.
  QTRY_COMPARE(folder_->read("game-runs"), QByteArray("/level A1\n"));
#endif
}

// Back from another program that took the map away, Map Info shows that it is gone, before
// anything is pressed; a map of the backup folder too.
void MapInfoTest::mapInfoSaysWhenItsMapWentWhileAway() {
  startSession();
  MapInfoDialog& info = *session_->mapInfo;
  const QListWidget& files = Child<QListWidget>(info, "ListBox1");
  const QPushButton& run = Child<QPushButton>(info, "Button2");
  QWidget fileManager;

  DoubleClickRow(right(), RowOf(right(), "Zephyr"));
  QTRY_VERIFY(info.isActiveWindow());
  QCOMPARE(files.count(), 2);
  QCOMPARE(run.toolTip(), QStringLiteral("Only a map in the Wyldrun directory can be run; this "
                                         "one is in the backup directory"));
  fileManager.show();
  fileManager.activateWindow();
  QTRY_VERIFY(fileManager.isActiveWindow());
  QCOMPARE(files.count(), 2);  // nothing has changed yet
  QVERIFY(QFile::remove(folder_->path("backup/zz.rcm")));
  info.activateWindow();
  QTRY_VERIFY(info.isActiveWindow());
  QTRY_COMPARE(Items(files), QStringList{"No longer in its folder"});
  QVERIFY(!run.isEnabled());
  // Told in the window, not in a message of its own.
  QVERIFY(info.findChild<QMessageBox*>() == nullptr);
}

void MapInfoTest::levelNameShownWhole_data() {
  QTest::addColumn<QByteArray>("levelName");  // as the descriptor holds it
  QTest::addColumn<QString>("shown");         // as the list shows it
  QTest::addColumn<bool>("shortened");

  QTest::newRow("plain") << QByteArray("Dusty Gulch") << "Dusty Gulch" << false;
  QTest::newRow("empty") << QByteArray() << "" << false;
  QTest::newRow("markup is text") << QByteArray("<b>Bold</b> & <i>Co</i>")
                                  << "<b>Bold</b> & <i>Co</i>" << false;
  QTest::newRow("Latin-1") << QByteArray("Caf\xE9 Ol\xE9") << QString::fromUtf8("Café Olé")
                           << false;
  QTest::newRow("long, two bytes a letter")
      << QByteArray("Dune ") + QByteArray("\xC3\xBC").repeated(100)
      << "Dune " + QString(100, QChar(0xFC)) << true;
}

// A level name in Map Info and in the confirmation: as text, never as markup, decoded, and a
// name too wide for the window shortened with an ellipsis between two letters, whole in the
// tooltip. Whatever is shown, "Yes" deletes the map with all its bytes.
void MapInfoTest::levelNameShownWhole() {
  QFETCH(QByteArray, levelName);
  QFETCH(QString, shown);
  QFETCH(bool, shortened);

  folder_->writeDescriptor("game/named.rcm", levelName);
  folder_->writeFile("game/named.txt", "x");
  startSession();
  const int row = RowOf(left(), shown);
  QVERIFY(row >= 0);

  const auto check = [&](const QWidget& window, const char* name, const QString& whole) {
    const QLabel& label = Child<QLabel>(window, name);
    QVERIFY(label.geometry().right() < window.width());
    QVERIFY(label.width() >= label.sizeHint().width());
    if (!shortened) {
      QCOMPARE(label.text(), whole);
      QVERIFY(label.toolTip().isEmpty());
      // Markup would show narrower than its text.
      QVERIFY(label.sizeHint().width() >= QFontMetrics(label.font()).horizontalAdvance(whole));
      return;
    }
    QCOMPARE(label.toolTip(), whole);
    const qsizetype ellipsis = label.text().indexOf(kEllipsis);
    QVERIFY(ellipsis > 0);
    QVERIFY(whole.startsWith(label.text().left(ellipsis)));
  };

  DoubleClickRow(left(), row);
  MapInfoDialog& info = *session_->mapInfo;
  QTRY_VERIFY(info.isVisible());
  check(info, "Label3", shown);
  if (QTest::currentTestFailed()) {
    return;
  }
  QCOMPARE(Child<QLabel>(info, "Label3").y(), 8);
  // Beside "Name:", never into it.
  QVERIFY(Child<QLabel>(info, "Label3").x() >= 48);
  QVERIFY(Child<QLabel>(info, "Label3").x() > Child<QLabel>(info, "Label1").geometry().right());
  QTest::mouseClick(&Child<QPushButton>(info, "Button1"), Qt::LeftButton);

  ClickRow(left(), row);
  pressDelete();
  DeleteConfirmation& confirmation = *session_->deleteConfirmation;
  QVERIFY(confirmation.isVisible());
  check(confirmation, "Label1", "the map: \"" + shown + "\"");
  if (QTest::currentTestFailed()) {
    return;
  }
  if (shortened) {
    QVERIFY(Child<QLabel>(confirmation, "Label1").text().endsWith(QString(kEllipsis) + "\""));
  }
  // The window is never narrower than drawn, and its buttons stay inside it.
  QVERIFY(confirmation.width() >= 279);
  QVERIFY(Child<QPushButton>(confirmation, "Button2").geometry().right() < confirmation.width());
  QVERIFY(Child<QLabel>(confirmation, "Label2").geometry().right() < confirmation.width());

  QTest::mouseClick(&Child<QPushButton>(confirmation, "Button1"), Qt::LeftButton);
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(!folder_->exists("game/named.rcm"));
  QVERIFY(!folder_->exists("game/named.txt"));
  QCOMPARE(RowOf(left(), shown), -1);
  QVERIFY(folder_->exists("game/MAP1.RCM"));
}

// The notes sit below the controls the window was drawn with, inside the window; each field is
// named by its label, which the keyboard reaches it by, and no two keys of the window are one.
void MapInfoTest::notesAreaBelowTheControls() {
  startSession();
  MapInfoDialog& info = *session_->mapInfo;
  const QWidget& area = Child<QGroupBox>(info, "NotesBox");
  QVERIFY(info.rect().contains(area.geometry()));
  for (const char* name : {"Label1", "Label2", "ListBox1", "Button1", "Button2"}) {
    QVERIFY2(Child<QWidget>(info, name).geometry().bottom() < area.y(), name);
  }
  const QList<QPair<const char*, const char*>> pairs = {{"TagsLabel", "TagsEdit"},
                                                        {"NoteLabel", "NoteEdit"},
                                                        {"AddedLabel", "AddedEdit"},
                                                        {"LastPlayedLabel", "LastPlayedEdit"},
                                                        {"TimesPlayedLabel", "TimesPlayedEdit"}};
  for (const auto& [labelName, fieldName] : pairs) {
    const QLabel& label = Child<QLabel>(info, labelName);
    const QWidget& field = Child<QWidget>(info, fieldName);
    QCOMPARE(label.buddy(), &field);
    QVERIFY2(label.width() >= label.sizeHint().width(), labelName);
    QVERIFY2(label.geometry().right() < field.x(), labelName);
    QVERIFY2(area.rect().contains(field.geometry()), fieldName);
  }
  QStringList keys;
  for (const QWidget* widget : info.findChildren<QWidget*>()) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      text = button->text();
    }
    const QChar key = Mnemonic(text);
    if (!key.isNull()) {
      QVERIFY2(!keys.contains(key), qPrintable(text));
      keys.append(key);
    }
  }
  QCOMPARE(keys.size(), 6);
}

void MapInfoTest::notesShownForAMap_data() {
  QTest::addColumn<bool>("backup");
  QTest::addColumn<QString>("row");
  QTest::addColumn<QString>("key");
  QTest::addColumn<bool>("favourite");
  QTest::addColumn<QStringList>("tags");
  QTest::addColumn<QString>("note");
  QTest::addColumn<int>("plays");
  QTest::addColumn<QString>("tagsShown");

  QTest::newRow("nothing of the player's") << false << "Bravo"
                                           << "A2" << false << QStringList{} << "" << 0 << "";
  QTest::newRow("everything") << false << "Alpha"
                              << "A1" << true << QStringList{"lan", "Big Maps", "2v2"}
                              << "Two\nlines" << 2 << "lan, Big Maps, 2v2";
  QTest::newRow("a backup map") << true << "Zephyr"
                                << "ZZ" << false << QStringList{"later"} << "Keep for the weekend"
                                << 1 << "later";
}

// The notes of the map Map Info opens on, with the dates in the local format: the map came when
// its oldest file was written.
void MapInfoTest::notesShownForAMap() {
  QFETCH(bool, backup);
  QFETCH(QString, row);
  QFETCH(QString, key);
  QFETCH(bool, favourite);
  QFETCH(QStringList, tags);
  QFETCH(QString, note);
  QFETCH(int, plays);
  QFETCH(QString, tagsShown);

  const QDateTime came = QDateTime::fromString("2021-06-15T12:30:00Z", Qt::ISODate);
  for (const char* side : {"game", "backup"}) {
    for (const QString& name : folder_->entries(side)) {
      QFile file(folder_->path(side + QStringLiteral("/") + name));
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(came, QFileDevice::FileModificationTime));
    }
  }
  startSession();
  PlayerNotes& notes = session_->notes;
  notes.NoteListedMaps();  // as after the lists are read
  const std::string mapKey = key.toStdString();
  QCOMPARE(notes.NotesOf(mapKey).added, came.toSecsSinceEpoch());
  MapNotes own;
  own.favourite = favourite;
  own.tags = Utf8(tags);
  own.note = note.toStdString();
  QVERIFY(notes.Restore({{mapKey, own}}));
  for (int play = 0; play < plays; ++play) {
    notes.NotePlayed(mapKey);
  }

  openMapInfo(backup ? right() : left(), row);
  MapInfoDialog& info = *session_->mapInfo;
  QVERIFY(Child<QGroupBox>(info, "NotesBox").isEnabled());
  QVERIFY(Child<QLabel>(info, "NotesStatus").isHidden());
  QCOMPARE(Child<QCheckBox>(info, "FavouriteBox").isChecked(), favourite);
  QCOMPARE(Child<QLineEdit>(info, "TagsEdit").text(), tagsShown);
  QCOMPARE(Child<QPlainTextEdit>(info, "NoteEdit").toPlainText(), note);
  const QLocale locale;
  QCOMPARE(Child<QLineEdit>(info, "AddedEdit").text(),
           locale.toString(came.toLocalTime().date(), QLocale::ShortFormat));
  const std::int64_t played = notes.NotesOf(mapKey).lastPlayed;
  QCOMPARE(Child<QLineEdit>(info, "LastPlayedEdit").text(),
           plays == 0 ? QStringLiteral("Never")
                      : locale.toString(QDateTime::fromSecsSinceEpoch(played).toLocalTime(),
                                        QLocale::ShortFormat));
  QCOMPARE(Child<QLineEdit>(info, "TimesPlayedEdit").text(), QString::number(plays));
  for (const char* name : {"AddedEdit", "LastPlayedEdit", "TimesPlayedEdit"}) {
    QVERIFY2(Child<QLineEdit>(info, name).isReadOnly(), name);
  }
}

void MapInfoTest::notesEditIsOneStepTakenBackInTheMainWindow_data() {
  QTest::addColumn<QString>("field");    // where the player types, or the box they tick
  QTest::addColumn<QString>("typed");    // lines typed over what the field held
  QTest::addColumn<QString>("leaving");  // Tab, Return, OK, Escape or close
  QTest::addColumn<QString>("step");     // the step's name in the history
  QTest::addColumn<QStringList>("tags");
  QTest::addColumn<QString>("note");
  QTest::addColumn<bool>("favourite");
  QTest::addColumn<QString>("tagsShown");

  const QStringList before = {"lan", "old"};
  QTest::newRow("tags, Tab") << "TagsEdit"
                             << " lan, New ,,  big, LAN"
                             << "Tab"
                             << "Tags of 1 Map" << QStringList{"lan", "New", "big"} << "Old note"
                             << false << "lan, New, big";
  QTest::newRow("tags, letter case, Return")
      << "TagsEdit"
      << "Old"
      << "Return"
      << "Tags of 1 Map" << QStringList{"Old"} << "Old note" << false << "Old";
  QTest::newRow("tags emptied, OK")
      << "TagsEdit"
      << ""
      << "OK"
      << "Tags of 1 Map" << QStringList{} << "Old note" << false << "";
  QTest::newRow("note, Tab") << "NoteEdit"
                             << "First\nsecond"
                             << "Tab"
                             << "Note of 1 Map" << before << "First\nsecond" << false << "lan, old";
  QTest::newRow("note, Escape") << "NoteEdit"
                                << "Kept"
                                << "Escape"
                                << "Note of 1 Map" << before << "Kept" << false << "lan, old";
  QTest::newRow("note, window manager") << "NoteEdit"
                                        << ""
                                        << "close"
                                        << "Note of 1 Map" << before << "" << false << "lan, old";
  QTest::newRow("favourite, Space")
      << "FavouriteBox"
      << ""
      << "OK"
      << "Favourite of 1 Map" << before << "Old note" << true << "lan, old";
}

// What the player changes in Map Info reaches the library as they leave the field or close the
// window, as one step that Ctrl+Z in the main window takes back whole.
void MapInfoTest::notesEditIsOneStepTakenBackInTheMainWindow() {
  QFETCH(QString, field);
  QFETCH(QString, typed);
  QFETCH(QString, leaving);
  QFETCH(QString, step);
  QFETCH(QStringList, tags);
  QFETCH(QString, note);
  QFETCH(bool, favourite);
  QFETCH(QString, tagsShown);

  startSession();
  PlayerNotes& notes = session_->notes;
  History& history = session_->library.history;
  MapNotes was = notes.NotesOf("A1");
  was.tags = {"lan", "old"};
  was.note = "Old note";
  QVERIFY(notes.Restore({{"A1", was}}));
  QVERIFY(history.NextUndo() == nullptr);

  openMapInfo(left(), "Alpha");
  MapInfoDialog& info = *session_->mapInfo;
  QWidget& control = Child<QWidget>(info, qPrintable(field));
  control.setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(control.hasFocus());
  if (field == QLatin1String("FavouriteBox")) {
    QTest::keyClick(&control, Qt::Key_Space);
  } else {
    QTest::keyClick(&control, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&control, Qt::Key_Delete);
    const QStringList lines = typed.split('\n');
    for (qsizetype line = 0; line < lines.size(); ++line) {
      if (line > 0) {
        QTest::keyClick(&control, Qt::Key_Return);
      }
      QTest::keyClicks(&control, lines[line]);
    }
    QCOMPARE(OwnOf(notes.NotesOf("A1")), OwnOf(was));  // nothing yet while typing
  }

  if (leaving == QLatin1String("Tab")) {
    QTest::keyClick(&control, Qt::Key_Tab);
    QVERIFY(!control.hasFocus());
    QVERIFY(info.isVisible());
  } else if (leaving == QLatin1String("Return")) {
    QTest::keyClick(&control, Qt::Key_Return);
    QVERIFY(info.isVisible());
  } else if (leaving == QLatin1String("OK")) {
    QTest::mouseClick(&Child<QPushButton>(info, "Button1"), Qt::LeftButton);
  } else if (leaving == QLatin1String("Escape")) {
    QTest::keyClick(&control, Qt::Key_Escape);
    QVERIFY(!info.isVisible());
  } else {
    info.close();
    QVERIFY(!info.isVisible());
  }
  const Own now{favourite, tags, note};
  QCOMPARE(OwnOf(notes.NotesOf("A1")), now);
  QCOMPARE(Child<QLineEdit>(info, "TagsEdit").text(), tagsShown);
  QVERIFY(history.NextUndo() != nullptr && history.NextUndo()->notes != nullptr);
  QCOMPARE(QString::fromStdString(history.NextUndo()->notes->Name()), step);

  if (info.isVisible()) {
    QTest::mouseClick(&Child<QPushButton>(info, "Button1"), Qt::LeftButton);
  }
  QVERIFY(main().isEnabled());
  QCOMPARE(OwnOf(notes.NotesOf("A1")), now);  // closing added nothing
  QTRY_VERIFY(main().isActiveWindow());
  QTest::keyClick(&left(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_COMPARE(OwnOf(notes.NotesOf("A1")), OwnOf(was));
  QVERIFY(history.NextUndo() == nullptr);
}

// Map Info follows the notes while it is open: a change from elsewhere and one taken back show
// at once, and a field the player is typing in keeps what they typed until they leave it.
void MapInfoTest::notesChangedElsewhereShowAtOnce() {
  startSession();
  PlayerNotes& notes = session_->notes;
  openMapInfo(left(), "Alpha");
  MapInfoDialog& info = *session_->mapInfo;
  const QCheckBox& favourite = Child<QCheckBox>(info, "FavouriteBox");
  QLineEdit& tags = Child<QLineEdit>(info, "TagsEdit");
  const QPlainTextEdit& note = Child<QPlainTextEdit>(info, "NoteEdit");

  QVERIFY(notes.SetNote("A1", "From elsewhere"));
  QCOMPARE(note.toPlainText(), QStringLiteral("From elsewhere"));
  tags.setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(tags.hasFocus());
  QTest::keyClicks(&tags, "draft");
  QVERIFY(notes.SetFavourite({"A1"}, true));
  QVERIFY(favourite.isChecked());
  QCOMPARE(tags.text(), QStringLiteral("draft"));
  UndoLastStep(session_->library);
  QVERIFY(!favourite.isChecked());
  QCOMPARE(tags.text(), QStringLiteral("draft"));
  UndoLastStep(session_->library);
  QCOMPARE(note.toPlainText(), QString());

  QTest::keyClick(&tags, Qt::Key_Tab);
  QCOMPARE(OwnOf(notes.NotesOf("A1")), (Own{false, {"draft"}, ""}));
  QTest::mouseClick(&Child<QPushButton>(info, "Button1"), Qt::LeftButton);

  // Another map, opened next, shows its own notes, nothing of the last one's.
  openMapInfo(left(), "Bravo");
  QCOMPARE(tags.text(), QString());
  QCOMPARE(OwnOf(notes.NotesOf("A2")), Own{});
}

// A stock level keeps no notes: the area is disabled and says why, and the game started on it
// counts no play. The next map opened has its notes again, in a window of the first height.
void MapInfoTest::stockLevelKeepsNoNotes() {
  installStandInGame();
  startSession();
  MapInfoDialog& info = *session_->mapInfo;
  const QSize drawn = info.size();
  const QGroupBox& area = Child<QGroupBox>(info, "NotesBox");
  const QLabel& status = Child<QLabel>(info, "NotesStatus");
  const QString why = QStringLiteral("The game's own levels keep no notes.");

  openMapInfo(left(), "Copper Flats [TVK]");
  QVERIFY(!area.isEnabled());
  QCOMPARE(area.toolTip(), why);
  QVERIFY(status.isVisible());
  QCOMPARE(status.text(), why);
  QVERIFY(info.rect().contains(status.geometry()));
  QVERIFY(status.y() > area.geometry().bottom());
  QCOMPARE(Child<QLineEdit>(info, "TimesPlayedEdit").text(), QString());
  QTest::mouseClick(&Child<QPushButton>(info, "Button2"), Qt::LeftButton);
  QTRY_VERIFY(folder_->exists("game-ran"));
  QVERIFY(session_->notes.Find("cprflat#*#") == nullptr);

  openMapInfo(left(), "Alpha");
  QVERIFY(area.isEnabled());
  QVERIFY(area.toolTip().isEmpty());
  QVERIFY(status.isHidden());
  QCOMPARE(info.size(), drawn);
  QCOMPARE(Child<QLineEdit>(info, "TimesPlayedEdit").text(), QStringLiteral("0"));
}

// No library file can be made in the data folder: Map Info says why there are no notes, and
// shows the files and starts the game as ever.
void MapInfoTest::notesUnavailableLeaveMapInfoWorking() {
#ifdef _WIN32
  QSKIP("The data folder on Windows follows no variable the test could point elsewhere.");
#else
  folder_->keepNoTrash();
  installStandInGame();
  startSession();
  PlayerNotes& notes = session_->notes;
  QVERIFY(!notes.Available());
  QVERIFY(!notes.UnavailableReason().isEmpty());

  openMapInfo(left(), "Canyon Run");
  MapInfoDialog& info = *session_->mapInfo;
  QVERIFY(!Child<QGroupBox>(info, "NotesBox").isEnabled());
  const QLabel& status = Child<QLabel>(info, "NotesStatus");
  QVERIFY(status.isVisible());
  QCOMPARE(status.text(), notes.UnavailableReason());
  QVERIFY(status.height() >= status.heightForWidth(status.width()));
  QVERIFY(info.rect().contains(status.geometry()));
  QCOMPARE(Items(Child<QListWidget>(info, "ListBox1")),
           InListingOrder(folder_->path("game"), {"MAP1.RCM", "map1.lab", "Map1.ITM"}));
  QTest::mouseClick(&Child<QPushButton>(info, "Button2"), Qt::LeftButton);
  QVERIFY(!info.isVisible());
  QTRY_VERIFY(folder_->exists("game-ran"));
  QVERIFY(main().isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());
#endif
}

// Rows 3 and 5 selected, then row 5 deselected with Ctrl: it keeps the focus, yet row 3 is the
// one asked about and deleted.
void MapInfoTest::deleteNamesTheSelectedRowNotTheFocusedOne() {
  startSession();
  ClickRow(left(), 2);
  ClickRow(left(), 4, Qt::ControlModifier);
  ClickRow(left(), 4, Qt::ControlModifier);
  QCOMPARE(SelectedTexts(left()), QStringList{"Charlie"});
  QCOMPARE(left().CurrentRow().value_or(0), std::size_t{4});

  pressDelete();
  DeleteConfirmation& confirmation = *session_->deleteConfirmation;
  QVERIFY(confirmation.isVisible());
  QVERIFY(!main().isEnabled());
  QCOMPARE(Child<QLabel>(confirmation, "Label2").text(),
           QStringLiteral("Are you sure you wish to permenatly delete"));
  QCOMPARE(Child<QLabel>(confirmation, "Label1").text(), QStringLiteral("the map: \"Charlie\""));

  QTest::mouseClick(&Child<QPushButton>(confirmation, "Button1"), Qt::LeftButton);
  QVERIFY(!confirmation.isVisible());
  QVERIFY(main().isEnabled());
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(!folder_->exists("game/a3.rcm"));
  QVERIFY(!folder_->exists("game/a3.lab"));
  QVERIFY(folder_->exists("game/a5.rcm"));
  QVERIFY(folder_->exists("game/a5.lab"));
  QCOMPARE(Rows(left()).mid(0, 4), (QStringList{"Alpha", "Bravo", "Delta", "Echo"}));
}

void MapInfoTest::deleteRefusesOneStockLevel() {
  startSession();
  const QStringList files = folder_->entries("game");
  const QStringList rows = Rows(left());
  ClickRow(left(), RowOf(left(), "Copper Flats [TVK]"));
  pressDelete();

  // Refused at once, without asking.
  QVERIFY(!session_->deleteConfirmation->isVisible());
  QVERIFY(session_->errorDialog->isVisible());
  QCOMPARE(Child<QLabel>(*session_->errorDialog, "Label1").text(), kStockRefused);
  QVERIFY(!main().isEnabled());
  QTest::mouseClick(&Child<QPushButton>(*session_->errorDialog, "Button1"), Qt::LeftButton);
  QVERIFY(main().isEnabled());
  QCOMPARE(folder_->entries("game"), files);
  QCOMPARE(Rows(left()), rows);
}

// Three rows, the middle one a stock level: the map below it is deleted, then the deletion stops
// at the stock level and the map above it stays.
void MapInfoTest::deleteStopsAtTheStockLevel() {
  startSession();
  ClickRow(left(), RowOf(left(), "Delta"));
  ClickRow(left(), RowOf(left(), "Badlands [TVK]"), Qt::ControlModifier);
  ClickRow(left(), RowOf(left(), "Zulu"), Qt::ControlModifier);
  pressDelete();
  DeleteConfirmation& confirmation = *session_->deleteConfirmation;
  QVERIFY(confirmation.isVisible());
  QCOMPARE(Child<QLabel>(confirmation, "Label1").text(), QStringLiteral("the selected maps"));

  QTest::mouseClick(&Child<QPushButton>(confirmation, "Button1"), Qt::LeftButton);
  QVERIFY(!confirmation.isVisible());
  QVERIFY(session_->errorDialog->isVisible());
  QCOMPARE(Child<QLabel>(*session_->errorDialog, "Label1").text(), kStockRefused);
  QVERIFY(!main().isEnabled());
  QVERIFY(!folder_->exists("game/zulu.rcm"));
  QVERIFY(!folder_->exists("game/zulu.lab"));
  QVERIFY(folder_->exists("game/a4.rcm"));
  QVERIFY(folder_->exists("game/A4.ITM"));
  QCOMPARE(RowOf(left(), "Zulu"), -1);
  QCOMPARE(SelectedTexts(left()), (QStringList{"Delta", "Badlands [TVK]"}));

  QTest::mouseClick(&Child<QPushButton>(*session_->errorDialog, "Button1"), Qt::LeftButton);
  QVERIFY(main().isEnabled());
}

// The backup list has no stock levels to refuse: one row is named, several are not; "No"
// deletes nothing.
void MapInfoTest::deleteFromTheBackupList() {
  startSession();
  DeleteConfirmation& confirmation = *session_->deleteConfirmation;
  const QLabel& question = Child<QLabel>(confirmation, "Label1");
  ClickRow(right(), RowOf(right(), "Zephyr"));
  pressDelete();
  QVERIFY(confirmation.isVisible());
  QCOMPARE(question.text(), QStringLiteral("the map: \"Zephyr\""));
  QTest::mouseClick(&Child<QPushButton>(confirmation, "Button2"), Qt::LeftButton);
  QVERIFY(!confirmation.isVisible());
  QVERIFY(main().isEnabled());
  QCOMPARE(folder_->entries("backup"), (QStringList{"ZZ.lab", "yy.rcm", "zz.rcm"}));

  ClickRow(right(), RowOf(right(), "Yankee"), Qt::ControlModifier);
  pressDelete();
  QCOMPARE(question.text(), QStringLiteral("the selected maps"));
  QTest::mouseClick(&Child<QPushButton>(confirmation, "Button1"), Qt::LeftButton);
  QVERIFY(!session_->errorDialog->isVisible());
  QCOMPARE(folder_->entries("backup"), QStringList{});
  QCOMPARE(Rows(right()), QStringList{});
  QVERIFY(folder_->exists("game/MAP1.RCM"));
}

void MapInfoTest::aboutOpensWithItsOK() {
  startSession();
  AboutDialog& about = *session_->about;
  QPushButton& ok = Child<QPushButton>(about, "Button1");
  QVERIFY(ok.isHidden());

  QTest::mouseClick(&Child<QPushButton>(main(), "Button5"), Qt::LeftButton);
  QVERIFY(about.isVisible());
  QVERIFY(ok.isVisible());
  QVERIFY(!main().isEnabled());
  // Two credit lines, centred over the window's width like the lines around them.
  for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
    const QLabel& line = Child<QLabel>(about, name);
    QVERIFY2(!line.text().isEmpty(), name);
    QVERIFY2(line.alignment().testFlag(Qt::AlignHCenter), name);
  }
  // The picture lies inside its bevel.
  const QRect bevel = Child<QWidget>(about, "Bevel1").geometry();
  QVERIFY(bevel.contains(Child<QLabel>(about, "Image1").geometry()));
  QVERIFY(bevel != Child<QLabel>(about, "Image1").geometry());

  // Escape closes it, as "OK" does.
  QTest::keyClick(&ok, Qt::Key_Escape);
  QVERIFY(!about.isVisible());
  QVERIFY(main().isEnabled());
}

QTEST_MAIN(MapInfoTest)
#include "map_info_test.moc"
