// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up and its main window, driven as the user drives them.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>

#include "core/operations/journal.h"
#include "core/operations/recovery.h"
#include "core/platform/platform.h"
#include "ui/about_dialog.h"
#include "ui/backup_prompt.h"
#include "ui/delete_confirmation.h"
#include "ui/directory_picker.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/map_info_dialog.h"
#include "ui/map_list.h"
#include "ui/scan_progress.h"
#include "ui/session.h"
#include "ui/setup_dialog.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

class MainWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void eightFormsOnlyMainWindowShown();
  void formFrames_data();
  void formFrames();
  void mainWindowControls_data();
  void mainWindowControls();
  void mainWindowManners();

  void startUpFillsOrderedLists_data();
  void startUpFillsOrderedLists();
  void startUpCountsAndWarning_data();
  void startUpCountsAndWarning();
  void startUpOpensSetupWhenBackupMissing();
  void startUpFinishesAnInterruptedMove();

  void exclusiveSelection();
  void programChangesAreNotTheUsers();
  void moveButtons_data();
  void moveButtons();
  void refreshFindsNewMapAndFailsQuietly();
  void rowsTellTheirFileNames();
  void fiveDigitCountsFitTheirFrames();
  void longRefreshShowsHowManyMapsItHasRead();
  void scanProgressFitsOneLine_data();
  void scanProgressFitsOneLine();
  void longRefreshShowsHourglassAndHoldsThePicture();
  void exitWritesNothing();

 private:
  // Ash and Cedar in the game folder, Dogwood in the backup, no stock levels; started up.
  void startWithThreeMaps();
  QWidget* form(int number) const;
  QString labelText(const char* name) const {
    return Child<QLabel>(*session_->mainWindow, name).text();
  }
};

void MainWindowTest::init() {
  makeFolder();
}

void MainWindowTest::cleanup() {
  endSession();
}

// Each row's tooltip gives the whole level name and the map's descriptor as it is named on
// disk, after a refresh and after the row has moved to the other list; a map that names no
// level is told by its file alone.
void MainWindowTest::rowsTellTheirFileNames() {
  folder_->writeFile("game/BootHill.rcm", "no name line here\r\n");
  {
    // A Latin-1 name, as the bytes of a file of the Windows-1252 era.
    std::ofstream latin(QFile::encodeName(folder_->path("game")).toStdString() + "/caf\xE9.rcm",
                        std::ios::binary);
    latin << "NAME: Caf\xE9 Arena\r\n";
  }
  startWithThreeMaps();
  const auto tip = [](const MapListBox& box, int row) {
    return box.model()->index(row, 0).data(Qt::ToolTipRole).toString();
  };
  // In the order of their files: A, BOOTHILL, C, CAF\xE9.
  QCOMPARE(Rows(left()), (QStringList{"Ash", "", "Cedar", "Caf\u00E9 Arena"}));
  QCOMPARE(tip(left(), 0), QStringLiteral("Ash\na.rcm"));
  QCOMPARE(tip(left(), 1), QStringLiteral("BootHill.rcm"));
  QCOMPARE(tip(left(), 3), "Caf\u00E9 Arena\n" + QFile::decodeName("caf\xE9.rcm"));
  QCOMPARE(tip(right(), 0), QStringLiteral("Dogwood\nd.rcm"));

  ClickRow(left(), 2);
  ClickRow(left(), 1, Qt::ControlModifier);
  QTest::mouseClick(&Child<QPushButton>(main(), "Button2"), Qt::LeftButton);
  QTRY_COMPARE(Rows(right()), (QStringList{"", "Cedar", "Dogwood"}));
  QCOMPARE(tip(right(), 0), QStringLiteral("BootHill.rcm"));
  QCOMPARE(tip(right(), 1), QStringLiteral("Cedar\nc.rcm"));
  QCOMPARE(tip(right(), 2), QStringLiteral("Dogwood\nd.rcm"));
  QCOMPARE(tip(left(), 0), QStringLiteral("Ash\na.rcm"));

  // The game's own levels are no files: their rows give the name alone.
  session_->library.settings.stockLevelsListed = true;
  QTest::mouseClick(&Child<QPushButton>(main(), "Button7"), Qt::LeftButton);
  QCOMPARE(tip(left(), RowOf(left(), "Badlands [TVK]")), QStringLiteral("Badlands [TVK]"));
}

// A refresh that runs a while tells how many descriptors it has read, over the game list,
// without a control of the main window moving; the progress goes once the lists are whole.
void MainWindowTest::scanProgressFitsOneLine_data() {
  QTest::addColumn<QString>("family");
  QTest::addColumn<int>("points");
  QTest::addColumn<qulonglong>("total");

  for (const QString& family :
       {QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")}) {
    for (const int points : {8, 11, 16}) {
      for (const qulonglong total :
           {qulonglong{9}, qulonglong{60'000}, qulonglong{4'000'000'000}}) {
        QTest::addRow("%s %dpt of %llu", qPrintable(family), points, total)
            << family << points << total;
      }
    }
  }
}

// The count of a long refresh shows whole on one line inside its bar, at every count and in
// every font: too long or too tall for the bar, it is drawn smaller.
void MainWindowTest::scanProgressFitsOneLine() {
  QFETCH(QString, family);
  QFETCH(int, points);
  QFETCH(qulonglong, total);
  const QFont before = QApplication::font();
  QApplication::setFont(QFont(family, points));
  QWidget owner;
  QListWidget list(&owner);
  list.setGeometry(0, 0, 178, 340);  // the game list's size
  owner.show();
  ScanProgress progress(&owner);
  progress.ShowOver(list, total - 1, total);
  QApplication::setFont(before);

  QVERIFY(progress.Text().startsWith(QStringLiteral("Reading maps: ")));
  const QFontMetrics metrics(progress.TextFont());
  QVERIFY2(metrics.horizontalAdvance(progress.Text()) <= progress.TextRoom().width(),
           qPrintable(progress.Text()));
  QVERIFY(metrics.height() <= progress.TextRoom().height());
  QCOMPARE(progress.height(), ScanProgress::kHeight);
}

void MainWindowTest::longRefreshShowsHowManyMapsItHasRead() {
  startWithThreeMaps();
  QVERIFY(QTest::qWaitForWindowExposed(&main()));
  QByteArrayList added;
  for (int k = 0; k < 2000; ++k) {
    added.append("m" + QByteArray::number(k) + ".rcm=Level " + QByteArray::number(k));
  }
  folder_->writeMaps("game", added);
  main().SetLongWorkTimings(0, 0);
  main().SetProgressDelay(0);
  session_->library.scanTuning.readers = 1;  // progress at every few hundred descriptors
  const QStringList before = ControlPlaces(main());

  QStringList texts;
  QRect place;
  QTimer observer;
  observer.setInterval(0);
  connect(&observer, &QTimer::timeout, this, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == "ScanProgress" && window->isVisible()) {
        texts.append(window->findChild<QProgressBar*>()->text());
        place = window->geometry();
      }
    }
  });
  observer.start();
  QTest::mouseClick(&Child<QPushButton>(main(), "Button7"), Qt::LeftButton);  // Refresh
  observer.stop();

  QVERIFY(!texts.isEmpty());
  QVERIFY2(texts.first().startsWith("Reading maps: "), qPrintable(texts.first()));
  QVERIFY2(texts.first().endsWith(" of 2,003"), qPrintable(texts.first()));
  const QRect list(left().mapToGlobal(QPoint(0, 0)), left().size());
  QVERIFY2(list.contains(place), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                                .arg(place.x())
                                                .arg(place.y())
                                                .arg(place.width())
                                                .arg(place.height())
                                                .arg(list.x())
                                                .arg(list.y())
                                                .arg(list.width())
                                                .arg(list.height())));
  QCOMPARE(ControlPlaces(main()), before);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    QVERIFY(window->objectName() != "ScanProgress" || !window->isVisible());
  }
  QCOMPARE(labelText("Label2"), QStringLiteral("2002"));
}

void MainWindowTest::fiveDigitCountsFitTheirFrames() {
  startWithThreeMaps();
  for (const char* name : {"Label2", "Label4"}) {
    QLabel& count = Child<QLabel>(main(), name);
    name == QByteArray("Label2") ? main().ShowGameCount("88888") : main().ShowBackupCount("88888");
    QCOMPARE(count.width(), MainWindow::kCountLabelWidth);
    QVERIFY(QFontMetrics(count.font()).horizontalAdvance(count.text()) <= count.width());
    QVERIFY(QFontMetrics(count.font()).height() <= count.height() + 1);
    QVERIFY(count.font().bold());
  }
}

void MainWindowTest::startWithThreeMaps() {
  SettingsLines settings;
  settings.stockLevels = false;
  folder_->writeSettings(settings);
  folder_->writeMaps("game", {"a.rcm=Ash", "c.rcm=Cedar"});
  folder_->writeMaps("backup", {"d.rcm=Dogwood"});
  createSession();
  QTRY_VERIFY(StartedUp(*session_));
}

QWidget* MainWindowTest::form(int number) const {
  return windows().at(number - 1);
}

void MainWindowTest::eightFormsOnlyMainWindowShown() {
  folder_->writeSettings();
  createSession();
  // What a script finds each window by: its name and its title, each a window of its own.
  const QStringList titles = {"Wyldrun Level Manager",
                              "About",
                              "Setup",
                              "Map Info",
                              "Delete Map?",
                              "Error",
                              "Locate Directory",
                              "Make Backup Directory?"};
  for (int number = 1; number <= 8; ++number) {
    QCOMPARE(form(number)->objectName(), QStringLiteral("Form%1").arg(number));
    QCOMPARE(form(number)->windowTitle(), titles[number - 1]);
    QVERIFY(form(number)->isWindow());
    QCOMPARE(form(number)->isVisible(), number == 1);
  }
  QTRY_VERIFY(StartedUp(*session_));
  for (int number = 2; number <= 8; ++number) {
    QVERIFY2(!form(number)->isVisible(), qPrintable(form(number)->objectName()));
  }
}

void MainWindowTest::formFrames_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QRect>("frame");  // client size, at its screen position
  QTest::addColumn<QString>("titleButtons");
  // Setup grows wider, never narrower, where the platform's font needs the room for its texts.
  QTest::addColumn<bool>("mayGrowWider");

  // The main window grows by its menu bar, and can be made larger.
  QTest::newRow("main window") << 1 << "Wyldrun Level Manager" << QRect(206, 124, 496, 424) << "all"
                               << false;
  QTest::newRow("About") << 2 << "About" << QRect(271, 127, 305, 296) << "none" << false;
  QTest::newRow("Setup") << 3 << "Setup" << QRect(220, 156, 464, 251) << "none" << true;
  QTest::newRow("Map Info") << 4 << "Map Info" << QRect(280, 151, 298, 349) << "none" << false;
  QTest::newRow("delete confirmation")
      << 5 << "Delete Map?" << QRect(286, 190, 279, 80) << "none" << false;
  QTest::newRow("error") << 6 << "Error" << QRect(267, 199, 318, 78) << "none" << false;
  QTest::newRow("directory picker")
      << 7 << "Locate Directory" << QRect(288, 111, 264, 264) << "all" << false;
  QTest::newRow("backup prompt") << 8 << "Make Backup Directory?" << QRect(255, 202, 342, 81)
                                 << "none" << false;
}

void MainWindowTest::formFrames() {
  QFETCH(int, number);
  QFETCH(QString, caption);
  QFETCH(QRect, frame);
  QFETCH(QString, titleButtons);
  QFETCH(bool, mayGrowWider);

  folder_->writeSettings();
  createSession();
  const QWidget* window = form(number);
  QCOMPARE(window->windowTitle(), caption);
  const auto* menuBar = window->findChild<QMenuBar*>(QStringLiteral("MenuBar"));
  const int menuHeight = number == 1 && menuBar != nullptr ? menuBar->height() : 0;
  QCOMPARE(window->height(), frame.height() + menuHeight);
  if (mayGrowWider) {
    QVERIFY(window->width() >= frame.width());
  } else {
    QCOMPARE(window->width(), frame.width());
  }
  QCOMPARE(window->minimumSize(), window->size());
  if (number == 1) {
    // Below the menu bar, the area the window was drawn as, at its size.
    QVERIFY(menuHeight > 0);
    QCOMPARE(Child<QWidget>(*window, "ClientArea").geometry(),
             QRect(0, menuHeight, frame.width(), frame.height()));
  } else {
    QCOMPARE(window->maximumSize(), window->size());
  }
  QCOMPARE(window->pos(), frame.topLeft());

  const Qt::WindowFlags flags = window->windowFlags();
  QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
  QVERIFY(flags.testFlag(Qt::WindowTitleHint));
  const bool minimize = flags.testFlag(Qt::WindowMinimizeButtonHint);
  const bool maximize = flags.testFlag(Qt::WindowMaximizeButtonHint);
  const bool close = flags.testFlag(Qt::WindowCloseButtonHint);
  if (titleButtons == QLatin1String("none")) {
    QVERIFY(!minimize && !maximize && !close);
  } else if (titleButtons == QLatin1String("all")) {
    QVERIFY(minimize && maximize && close);
  } else {
    QVERIFY(minimize && !maximize && close);
  }
}

void MainWindowTest::mainWindowControls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");

  QTest::newRow("GroupBox1") << "GroupBox1"
                             << "ClientArea" << QRect(8, 8, 185, 409) << " Wyldrun ";
  QTest::newRow("Bevel1") << "Bevel1"
                          << "GroupBox1" << QRect(72, 24, 41, 17) << "";
  QTest::newRow("Label2") << "Label2"
                          << "GroupBox1" << QRect(73, 26, 39, 13) << "0";
  QTest::newRow("Label5") << "Label5"
                          << "GroupBox1" << QRect(8, 45, 169, 13) << "MP Maps Over Limit";
  QTest::newRow("GroupBox2") << "GroupBox2"
                             << "ClientArea" << QRect(304, 8, 185, 409) << " Backup ";
  QTest::newRow("Bevel2") << "Bevel2"
                          << "GroupBox2" << QRect(72, 24, 41, 17) << "";
  QTest::newRow("Label4") << "Label4"
                          << "GroupBox2" << QRect(73, 26, 39, 13) << "0";
  QTest::newRow("ListBox1") << "ListBox1"
                            << "ClientArea" << QRect(16, 72, 169, 337) << "";
  QTest::newRow("ListBox2") << "ListBox2"
                            << "ClientArea" << QRect(312, 72, 169, 337) << "";
  QTest::newRow("Button4") << "Button4"
                           << "ClientArea" << QRect(216, 24, 65, 25) << "Setup";
  QTest::newRow("Button5") << "Button5"
                           << "ClientArea" << QRect(216, 56, 65, 25) << "About";
  QTest::newRow("Button7") << "Button7"
                           << "ClientArea" << QRect(216, 88, 65, 25) << "Refresh";
  QTest::newRow("Button1") << "Button1"
                           << "ClientArea" << QRect(208, 160, 81, 25) << "<-  Add  ";
  QTest::newRow("Button2") << "Button2"
                           << "ClientArea" << QRect(208, 200, 81, 25) << "Remove ->";
  QTest::newRow("Button3") << "Button3"
                           << "ClientArea" << QRect(208, 256, 81, 25) << "Delete";
  QTest::newRow("Button6") << "Button6"
                           << "ClientArea" << QRect(208, 296, 81, 25) << "Exit";
  QTest::newRow("BitBtn1") << "BitBtn1"
                           << "ClientArea" << QRect(224, 352, 48, 48) << "";
}

void MainWindowTest::mainWindowControls() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);

  createSession();
  const auto* widget = session_->mainWindow->findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  QCOMPARE(widget->parentWidget()->objectName(), parent);
  QCOMPARE(widget->geometry(), geometry);
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    QCOMPARE(label->text(), text);
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    QCOMPARE(button->text(), text);
  } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
    QCOMPARE(box->title(), text);
  }
}

void MainWindowTest::mainWindowManners() {
  createSession();
  MainWindow& main = *session_->mainWindow;
  QCOMPARE(main.font().pointSize(), 8);
  QCOMPARE(main.font().styleHint() == QFont::SansSerif || main.font().family() == "Sans Serif",
           true);

  // Counts bold and centred; the warning red italic, centred and hidden.
  for (const char* name : {"Label2", "Label4"}) {
    const QLabel& count = Child<QLabel>(main, name);
    QVERIFY(count.font().bold());
    QVERIFY(count.alignment().testFlag(Qt::AlignHCenter));
  }
  const QLabel& warning = Child<QLabel>(main, "Label5");
  QVERIFY(warning.isHidden());
  QVERIFY(warning.font().italic());
  QVERIFY(warning.alignment().testFlag(Qt::AlignHCenter));

  for (const char* name : {"ListBox1", "ListBox2"}) {
    QCOMPARE(Child<MapListBox>(main, name).selectionMode(), QAbstractItemView::ExtendedSelection);
  }

  // The launch button shows its glyph and no text.
  const QPushButton& launch = Child<QPushButton>(main, "BitBtn1");
  QVERIFY(launch.text().isEmpty());
  QVERIFY(!launch.icon().isNull());

  // No button answers Enter on its own behalf.
  for (const QPushButton* button : main.findChildren<QPushButton*>()) {
    QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
  }

  // Tab order, following the focus chain from the first list box.
  const QStringList expected = {"ListBox1", "ListBox2", "Button1", "Button2", "Button3",
                                "Button4",  "Button5",  "BitBtn1", "Button6", "Button7"};
  QStringList chain;
  QWidget* widget = &Child<QWidget>(main, "ListBox1");
  do {
    if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName())) {
      chain.append(widget->objectName());
    }
    widget = widget->nextInFocusChain();
  } while (widget != &Child<QWidget>(main, "ListBox1") && chain.size() < expected.size());
  QCOMPARE(chain, expected);
}

void MainWindowTest::startUpFillsOrderedLists_data() {
  QTest::addColumn<bool>("stockLevels");
  QTest::addColumn<bool>("sortByFile");
  QTest::addColumn<QByteArrayList>("gameMaps");
  QTest::addColumn<QByteArrayList>("backupMaps");
  QTest::addColumn<QStringList>("left");
  QTest::addColumn<QStringList>("right");

  const QByteArrayList game = {"ZULU.rcm=Alpha Ridge", "alpha.RCM=Zigzag", "Mid.rcm=Middle"};
  const QByteArrayList backup = {"b1.rcm=Beta", "a1.rcm=Gamma"};
  QTest::newRow("by file") << false << true << game << backup
                           << QStringList{"Zigzag", "Middle", "Alpha Ridge"}
                           << QStringList{"Gamma", "Beta"};
  QTest::newRow("by level name") << false << false << game << backup
                                 << QStringList{"Alpha Ridge", "Middle", "Zigzag"}
                                 << QStringList{"Beta", "Gamma"};
  // Stock levels sort among the maps by their keys: COPPER < CPRFLAT#*# < DAWN.
  QTest::newRow("stock levels by file")
      << true << true << QByteArrayList{"dawn.rcm=Dawn Patrol", "copper.rcm=Copper Town"}
      << QByteArrayList{}
      << QStringList{"Badlands [TVK]",    "Bell Tower [TVK]",       "Refuge [TVK]",
                     "Copper Town",       "Copper Flats [TVK]",     "Dawn Patrol",
                     "The Mill [TVK]",    "Lanterns At Dusk [TVK]", "Pickett's Wagon Works [TVK]",
                     "Red Mesa [TVK]",    "Riverbend [TVK]",        "Trenches [TVK]",
                     "The Stockade [TVK]"}
      << QStringList{};
  // Level names in UTF-8 and in Latin-1 both show their accented letters.
  QTest::newRow("accented names") << false << true
                                  << QByteArrayList{"lat.rcm=\xC9t\xE9 Fields",
                                                    "utf.rcm=\xC3\x89t\xC3\xA9 Hills"}
                                  << QByteArrayList{"x.rcm=Caf\xE9"}
                                  << QStringList{QStringLiteral("\u00C9t\u00E9 Fields"),
                                                 QStringLiteral("\u00C9t\u00E9 Hills")}
                                  << QStringList{QStringLiteral("Caf\u00E9")};
}

void MainWindowTest::startUpFillsOrderedLists() {
  QFETCH(bool, stockLevels);
  QFETCH(bool, sortByFile);
  QFETCH(QByteArrayList, gameMaps);
  QFETCH(QByteArrayList, backupMaps);
  QFETCH(QStringList, left);
  QFETCH(QStringList, right);

  SettingsLines settings;
  settings.stockLevels = stockLevels;
  settings.sortByFile = sortByFile;
  folder_->writeSettings(settings);
  folder_->writeMaps("game", gameMaps);
  folder_->writeMaps("backup", backupMaps);
  // Neither a file without a descriptor nor one without an extension is a map.
  folder_->writeFile("game/orphan.lab", "x");
  folder_->writeFile("game/readme", "x");

  createSession();
  QVERIFY(Rows(this->left()).isEmpty());  // nothing before the first tick
  QTRY_VERIFY(StartedUp(*session_));
  QCOMPARE(Rows(this->left()), left);
  QCOMPARE(Rows(this->right()), right);
  QCOMPARE(labelText("Label2"), QString::number(left.size()));
  QCOMPARE(labelText("Label4"), QString::number(right.size()));
  QVERIFY(session_->mainWindow->isEnabled());
  QVERIFY(!session_->setup->isVisible());
}

void MainWindowTest::startUpCountsAndWarning_data() {
  QTest::addColumn<int>("customMaps");
  QTest::addColumn<bool>("stockLevels");
  QTest::addColumn<QString>("gameCount");
  QTest::addColumn<QString>("warning");  // empty: hidden

  QTest::newRow("empty game folder, stock levels") << 0 << true << "11"
                                                   << "";
  QTest::newRow("at the limit") << 89 << true << "100"
                                << "";
  QTest::newRow("one over") << 90 << true << "101"
                            << "1 Map Over Limit";
  QTest::newRow("three over") << 92 << true << "103"
                              << "3 Maps Over Limit";
  QTest::newRow("one over without stock levels") << 90 << false << "90"
                                                 << "1 Map Over Limit";
}

void MainWindowTest::startUpCountsAndWarning() {
  QFETCH(int, customMaps);
  QFETCH(bool, stockLevels);
  QFETCH(QString, gameCount);
  QFETCH(QString, warning);

  SettingsLines settings;
  settings.stockLevels = stockLevels;
  folder_->writeSettings(settings);
  QByteArrayList maps;
  for (int i = 0; i < customMaps; ++i) {
    maps.append(QByteArray("m") + QByteArray::number(i) + ".rcm=Map " + QByteArray::number(i));
  }
  folder_->writeMaps("game", maps);
  folder_->writeMaps("backup", {"a.rcm=A", "b.rcm=B"});

  createSession();
  QTRY_VERIFY(StartedUp(*session_));
  QCOMPARE(labelText("Label2"), gameCount);
  QCOMPARE(labelText("Label4"), QStringLiteral("2"));
  const QLabel& label = Child<QLabel>(*session_->mainWindow, "Label5");
  QCOMPARE(label.isVisible(), !warning.isEmpty());
  if (!warning.isEmpty()) {
    QCOMPARE(label.text(), warning);
  }
  // The labels keep their widths, so the centred texts stay in their places.
  QCOMPARE(Child<QLabel>(*session_->mainWindow, "Label2").width(), MainWindow::kCountLabelWidth);
  QCOMPARE(Child<QLabel>(*session_->mainWindow, "Label4").width(), MainWindow::kCountLabelWidth);
  QCOMPARE(label.width(), MainWindow::kWarningLabelWidth);
}

void MainWindowTest::startUpOpensSetupWhenBackupMissing() {
  SettingsLines settings;
  settings.backupDirectory = folder_->path("parked");  // does not exist
  folder_->writeSettings(settings);
  folder_->writeMaps("game", {"map1.rcm=Canyon Run"});

  createSession();
  QTRY_VERIFY(StartedUp(*session_));
  QVERIFY(session_->setup->isVisible());
  QVERIFY(!session_->mainWindow->isEnabled());
  QVERIFY(!session_->backupPrompt->isVisible());
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(Rows(left()).isEmpty());
  QVERIFY(Rows(right()).isEmpty());
  // Setup shows the directories in use, so that the user can correct them.
  QCOMPARE(Child<QLineEdit>(*session_->setup, "Edit2").text(), folder_->path("parked"));
  QCOMPARE(Child<QLineEdit>(*session_->setup, "Edit1").text(), folder_->path("game"));
  QVERIFY(!folder_->exists("parked"));
}

// A move an earlier run was killed in: the start-up puts the split map whole where it was going
// before the lists are read, and says so.
void MainWindowTest::startUpFinishesAnInterruptedMove() {
  folder_->writeSettings();
  folder_->writeMaps("game", {"map1.rcm=Canyon Run", "map2.rcm=Dust Bowl"});
  folder_->writeFile("game/map1.lab", "lab");
  QVERIFY(QDir(folder_->statePath()).mkpath(QStringLiteral("vexim")));
  // The journal names each file with the identity it had when the move took it.
  JournalRecord record{JournalOperation::kMove,
                       QFile::encodeName(folder_->path("game")).toStdString(),
                       QFile::encodeName(folder_->path("backup")).toStdString(),
                       {{"map1.rcm", "map1.lab"}}};
  record.stamps.emplace_back();
  for (const std::string& name : record.maps[0]) {
    record.stamps[0].push_back(
        platform::StampAt(platform::NativeSystem(), platform::JoinPath(record.from, name)));
  }
  QVERIFY(QFile::rename(folder_->path("game/map1.lab"), folder_->path("backup/map1.lab")));
  QFile journal(folder_->statePath(QStringLiteral("vexim/operation-1.journal")));
  QVERIFY(journal.open(QIODevice::WriteOnly));
  journal.write(QByteArray::fromStdString(JournalText(record)));
  journal.close();

  createSession();
  QTRY_VERIFY(StartedUp(*session_));
  QPointer<QMessageBox> report =
      session_->mainWindow->findChild<QMessageBox*>(QStringLiteral("RecoveryReport"));
  QVERIFY(report != nullptr);
  QTRY_VERIFY(report->isVisible());
  QVERIFY(report->text().contains(QStringLiteral("A move of 1 map into")));
  QCOMPARE(folder_->entries("backup"), (QStringList{"map1.lab", "map1.rcm"}));
  QCOMPARE(folder_->entries("game"), QStringList{"map2.rcm"});
  QCOMPARE(Rows(right()), QStringList{"Canyon Run"});
  QVERIFY(Rows(left()).contains(QStringLiteral("Dust Bowl")));
  QVERIFY(!Rows(left()).contains(QStringLiteral("Canyon Run")));
  QVERIFY(!QFile::exists(journal.fileName()));
  QTest::keyClick(report, Qt::Key_Return);
  QTRY_VERIFY(report.isNull() || !report->isVisible());
  QVERIFY(session_->mainWindow->isEnabled());
}

void MainWindowTest::exclusiveSelection() {
  folder_->writeSettings();
  folder_->writeMaps("game", {"a.rcm=Ash", "b.rcm=Birch"});
  folder_->writeMaps("backup", {"c.rcm=Cedar", "d.rcm=Dogwood", "e.rcm=Elm"});
  createSession();
  QVERIFY(QTest::qWaitForWindowExposed(session_->mainWindow.get()));
  QTRY_VERIFY(StartedUp(*session_));
  MainWindow& main = *session_->mainWindow;
  QVERIFY(!main.LastClickedList);

  ClickRow(left(), RowOf(left(), "Ash"));
  ClickRow(left(), RowOf(left(), "Birch"), Qt::ControlModifier);
  QCOMPARE(SelectedTexts(left()), (QStringList{"Ash", "Birch"}));
  QVERIFY(main.LastClickedList == GameSide);

  // A click on the other side takes the selection away from the first, which is the program's
  // doing and no click of the user's there.
  QSignalSpy leftChanges(&left(), &MapListBox::userChangedSelection);
  ClickRow(right(), RowOf(right(), "Cedar"));
  QVERIFY(left().SelectedRows().empty());
  QCOMPARE(leftChanges.count(), 0);
  QCOMPARE(SelectedTexts(right()), QStringList{"Cedar"});
  QVERIFY(main.LastClickedList == BackupSide);

  // Further rows on the same side with Ctrl held add to it and leave the other side alone.
  ClickRow(right(), RowOf(right(), "Elm"), Qt::ControlModifier);
  QCOMPARE(SelectedTexts(right()), (QStringList{"Cedar", "Elm"}));
  QVERIFY(main.LastClickedList == BackupSide);

  // The keyboard counts as the user's change as well.
  left().setFocus();
  // The keyboard starts from the current row, which alone selects nothing.
  left().selectionModel()->setCurrentIndex(left().model()->index(0, 0),
                                           QItemSelectionModel::NoUpdate);
  QVERIFY(main.LastClickedList == BackupSide);
  QTest::keyClick(&left(), Qt::Key_Down);
  QCOMPARE(SelectedTexts(left()), QStringList{"Birch"});
  QVERIFY(right().SelectedRows().empty());
  QVERIFY(main.LastClickedList == GameSide);
}

void MainWindowTest::programChangesAreNotTheUsers() {
  folder_->writeSettings();
  folder_->writeMaps("game", {"a.rcm=Ash", "b.rcm=Birch", "c.rcm=Cedar"});
  folder_->writeMaps("backup", {"d.rcm=Dogwood"});
  createSession();
  QVERIFY(QTest::qWaitForWindowExposed(session_->mainWindow.get()));
  QTRY_VERIFY(StartedUp(*session_));
  MainWindow& main = *session_->mainWindow;

  ClickRow(right(), RowOf(right(), "Dogwood"));
  ClickRow(left(), RowOf(left(), "Ash"));
  ClickRow(left(), RowOf(left(), "Cedar"), Qt::ControlModifier);
  QVERIFY(main.LastClickedList == GameSide);

  QSignalSpy leftSpy(&left(), &MapListBox::userChangedSelection);
  QSignalSpy rightSpy(&right(), &MapListBox::userChangedSelection);
  // The move appends and sorts rows on the right and removes rows on the left: none of it is
  // the user's doing, so the last clicked list stays the left one.
  QTest::mouseClick(&Child<QPushButton>(main, "Button2"), Qt::LeftButton);
  QCOMPARE(Rows(right()), (QStringList{"Ash", "Cedar", "Dogwood"}));
  QCOMPARE(leftSpy.count(), 0);
  QCOMPARE(rightSpy.count(), 0);
  QVERIFY(main.LastClickedList == GameSide);

  QTest::mouseClick(&Child<QPushButton>(main, "Button7"), Qt::LeftButton);  // Refresh
  QCOMPARE(leftSpy.count(), 0);
  QCOMPARE(rightSpy.count(), 0);
  QVERIFY(main.LastClickedList == GameSide);
}

void MainWindowTest::moveButtons_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("from");
  QTest::addColumn<QString>("row");
  QTest::addColumn<QStringList>("left");
  QTest::addColumn<QStringList>("right");
  QTest::addColumn<QStringList>("gameFiles");
  QTest::addColumn<QStringList>("backupFiles");

  QTest::newRow("Remove ->") << "Button2"
                             << "game"
                             << "Canyon Run" << QStringList{"Boulder Pass"}
                             << QStringList{"Aardvark", "Canyon Run", "Zephyr"}
                             << QStringList{"MAP1", "b.rcm", "map1.old.lab"}
                             << QStringList{"Map1.ITM", "aa.rcm", "map1.lab", "map1.rcm", "zz.rcm"};
  QTest::newRow("<-  Add  ") << "Button1"
                             << "backup"
                             << "Zephyr" << QStringList{"Boulder Pass", "Canyon Run", "Zephyr"}
                             << QStringList{"Aardvark"}
                             << QStringList{"MAP1",         "Map1.ITM", "b.rcm", "map1.lab",
                                            "map1.old.lab", "map1.rcm", "zz.rcm"}
                             << QStringList{"aa.rcm"};
}

void MainWindowTest::moveButtons() {
  QFETCH(QString, button);
  QFETCH(QString, from);
  QFETCH(QString, row);
  QFETCH(QStringList, left);
  QFETCH(QStringList, right);
  QFETCH(QStringList, gameFiles);
  QFETCH(QStringList, backupFiles);

  SettingsLines settings;
  settings.stockLevels = false;
  folder_->writeSettings(settings);
  folder_->writeMaps("game", {"map1.rcm=Canyon Run", "b.rcm=Boulder Pass"});
  folder_->writeFile("game/map1.lab", "lab");
  folder_->writeFile("game/Map1.ITM", "itm");
  folder_->writeFile("game/map1.old.lab", "another map's");  // belongs to MAP1.OLD
  folder_->writeFile("game/MAP1", "no extension");           // belongs to no map
  folder_->writeMaps("backup", {"zz.rcm=Zephyr", "aa.rcm=Aardvark"});

  createSession();
  QVERIFY(QTest::qWaitForWindowExposed(session_->mainWindow.get()));
  QTRY_VERIFY(StartedUp(*session_));
  MapListBox& source = from == QLatin1String("game") ? this->left() : this->right();
  ClickRow(source, RowOf(source, row));
  QTest::mouseClick(&Child<QPushButton>(*session_->mainWindow, qPrintable(button)), Qt::LeftButton);

  QCOMPARE(Rows(this->left()), left);
  QCOMPARE(Rows(this->right()), right);
  QCOMPARE(folder_->entries("game"), gameFiles);
  QCOMPARE(folder_->entries("backup"), backupFiles);
  QCOMPARE(
      folder_->read(from == QLatin1String("game") ? "backup/map1.lab" : "game/zz.rcm").isEmpty(),
      false);
  QCOMPARE(labelText("Label2"), QString::number(left.size()));
  QCOMPARE(labelText("Label4"), QString::number(right.size()));
  // The busy state is over.
  QVERIFY(session_->mainWindow->isEnabled());
  QCOMPARE(session_->mainWindow->cursor().shape(), Qt::ArrowCursor);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QVERIFY(!session_->errorDialog->isVisible());
}

void MainWindowTest::refreshFindsNewMapAndFailsQuietly() {
  startWithThreeMaps();

  folder_->writeMaps("game", {"b.rcm=Birch"});  // put there by another program
  QTest::mouseClick(&Child<QPushButton>(*session_->mainWindow, "Button7"), Qt::LeftButton);
  QCOMPARE(Rows(left()), (QStringList{"Ash", "Birch", "Cedar"}));
  QCOMPARE(labelText("Label2"), QStringLiteral("3"));

  // A refresh that cannot open the backup folder empties both lists and says nothing; the
  // counts say what the lists show.
  QVERIFY(QDir(folder_->path()).rename("backup", "gone"));
  QTest::mouseClick(&Child<QPushButton>(*session_->mainWindow, "Button7"), Qt::LeftButton);
  QVERIFY(Rows(left()).isEmpty());
  QVERIFY(Rows(right()).isEmpty());
  QCOMPARE(labelText("Label2"), QStringLiteral("0"));
  QCOMPARE(labelText("Label4"), QStringLiteral("0"));
  QVERIFY(!session_->errorDialog->isVisible());
  QVERIFY(!session_->setup->isVisible());
  QVERIFY(session_->mainWindow->isEnabled());
}

// What the window shows on the screen: the picture last painted for it.
static QImage ScreenPicture(QWidget& window) {
  return window.screen()->grabWindow(window.winId()).toImage();
}

void MainWindowTest::longRefreshShowsHourglassAndHoldsThePicture() {
#ifdef _WIN32
  // There the offscreen platform keeps the held picture on the screen after updates are turned
  // back on, until the window is painted for another reason; the windows platform shows the new
  // lists at once.
  QSKIP("The offscreen platform on Windows does not renew the screen's picture here");
#endif
  startWithThreeMaps();
  MainWindow& main = *session_->mainWindow;
  QVERIFY(QTest::qWaitForWindowExposed(&main));

  // Enough maps for the scan to report progress several times; every refresh counts as long,
  // and the window is given its events at every report.
  QByteArrayList added;
  for (int k = 0; k < 1200; ++k) {
    added.append("m" + QByteArray::number(k) + ".rcm=Level " + QByteArray::number(k));
  }
  folder_->writeMaps("game", added);
  main.SetLongWorkTimings(0, 0);
  // Read in turn, the descriptors give the window its events at every few hundred.
  session_->library.scanTuning.readers = 1;

  QTest::qWait(50);
  const QImage before = ScreenPicture(main);
  QVERIFY(!before.isNull());

  // Whatever runs while the refresh works: the window system's and the timers' events do.
  struct Seen {
    bool hourglass;
    bool oldPicture;
  };
  QList<Seen> seen;
  QTimer observer;
  observer.setInterval(0);
  connect(&observer, &QTimer::timeout, this, [&] {
    if (QApplication::overrideCursor() != nullptr) {
      seen.append({QApplication::overrideCursor()->shape() == Qt::WaitCursor,
                   ScreenPicture(main) == before});
    }
  });
  observer.start();
  QTest::mouseClick(&Child<QPushButton>(main, "Button7"), Qt::LeftButton);  // Refresh
  observer.stop();

  QVERIFY(!seen.isEmpty());
  for (const Seen& moment : seen) {
    QVERIFY(moment.hourglass);
    QVERIFY(moment.oldPicture);  // never a half-done refresh on the screen
  }
  // Afterwards: the arrow, the new lists whole and in order, and on the screen.
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QVERIFY(main.updatesEnabled());
  QVERIFY(main.isEnabled());
  const QStringList rows = Rows(left());
  QCOMPARE(rows.size(), 1202);
  QCOMPARE(rows.first(), QStringLiteral("Ash"));
  QCOMPARE(rows.last(), QStringLiteral("Level 999"));
  QCOMPARE(Rows(right()), QStringList{"Dogwood"});
  QCOMPARE(labelText("Label2"), QStringLiteral("1202"));
  QTRY_VERIFY(ScreenPicture(main) != before);
}

void MainWindowTest::exitWritesNothing() {
  folder_->writeSettings();
  folder_->writeMaps("game", {"a.rcm=Ash"});
  createSession();
  QTRY_VERIFY(StartedUp(*session_));

  // Backdate the settings file, so that any write would show.
  const QString ini = folder_->path("Vexim.ini");
  const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6));
  {
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
  }
  const QByteArray before = folder_->read("Vexim.ini");
  const QStringList entriesBefore = folder_->entries("");
  QVERIFY(!Rows(left()).isEmpty());

  QSignalSpy closed(session_->mainWindow.get(), &MainWindow::closed);
  QTest::mouseClick(&Child<QPushButton>(*session_->mainWindow, "Button6"), Qt::LeftButton);
  QCOMPARE(closed.count(), 1);
  QVERIFY(!session_->mainWindow->isVisible());
  QCOMPARE(folder_->read("Vexim.ini"), before);
  QCOMPARE(QFileInfo(ini).lastModified(), past);
  QCOMPARE(folder_->entries(""), entriesBefore);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
