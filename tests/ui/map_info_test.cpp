// SPDX-License-Identifier: GPL-3.0-or-later
// Map Info, the delete confirmation with the request that opens it, and About, driven from the
// main window as the user drives them.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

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

  QTest::newRow("Map Info") << 4 << QStringList{"ListBox1", "Button1", "Button2"};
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
