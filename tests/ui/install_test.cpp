// SPDX-License-Identifier: GPL-3.0-or-later
// Installing maps from downloads: dropped on either list, given on the command line, confirmed
// or cancelled in the Install Maps window.

#include <archive.h>
#include <archive_entry.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/install/map_install.h"
#include "core/platform/platform.h"
#include "forwarding_system.h"
#include "test_zip.h"
#include "ui/folder_watch.h"
#include "ui/install_dialog.h"
#include "ui/install_flow.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/single_instance.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

using Entries = ZipEntries;

// Bytes that do not compress, as a map's textures do not: no archive bomb.
QByteArray Noise(qsizetype size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (char& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

QByteArray Descriptor(const QByteArray& levelName) {
  return "[level]\r\nNAME:   " + levelName + "\r\nPLAYERS: 8\r\n";
}

// Every file under the folder with its bytes.
std::map<QString, QByteArray> Disk(const QString& root) {
  std::map<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>");
  }
  return files;
}

QStringList Column(const QTreeWidget& table, int column) {
  QStringList texts;
  for (int row = 0; row < table.topLevelItemCount(); ++row) {
    texts.append(table.topLevelItem(row)->text(column));
  }
  return texts;
}

// What a screen reader says for the widget.
QString AccessibleName(QWidget& widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
  return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

// The shown widgets of a window that a screen reader stops at and that have no name to say.
QStringList Unnamed(QWidget& window) {
  QStringList unnamed;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // A table's header is read as part of the table.
    if (qobject_cast<QHeaderView*>(widget) != nullptr) {
      continue;
    }
    const bool control = qobject_cast<QLabel*>(widget) != nullptr ||
                         qobject_cast<QAbstractButton*>(widget) != nullptr ||
                         qobject_cast<QAbstractItemView*>(widget) != nullptr ||
                         qobject_cast<QProgressBar*>(widget) != nullptr;
    if (control && widget->isVisible() && AccessibleName(*widget).isEmpty()) {
      unnamed.append(widget->objectName() + " " + widget->metaObject()->className());
    }
  }
  return unnamed;
}

// Maps written straight into a folder, "oldN.rcm" for N from 0.
QByteArrayList ManyMaps(int count) {
  QByteArrayList maps;
  for (int map = 0; map < count; ++map) {
    maps.append("old" + QByteArray::number(map) + ".rcm=Old " + QByteArray::number(map));
  }
  return maps;
}

// A download of `count` maps, a descriptor and a level file each, named "newN".
Entries NewMaps(int count) {
  Entries entries;
  for (int map = 0; map < count; ++map) {
    const QByteArray name = "new" + QByteArray::number(map);
    entries.push_back({name + ".rcm", Descriptor("New " + QByteArray::number(map))});
    entries.push_back({name + ".lab", "lab " + name});
  }
  return entries;
}

// The real file system, where the install's worker can be held: the k-th call of one kind made
// off the window thread waits there until the test lets it go on. Calls from the window thread
// are never held, so work that ran there instead of on a worker is never held either.
class HeldSystem final : public testing::ForwardingSystem {
 public:
  HeldSystem() : ForwardingSystem(platform::NativeSystem()) {}
  // The calls are counted on the map folders alone: no journal is kept here.
  std::string StateDirectory() override { return {}; }
  enum class Call { kOpenDirectory, kMove };

  // Holds the k-th call of `call` (counted from 1) made off the window thread from now on.
  void HoldAt(Call call, int k) {
    const std::lock_guard lock(mutex_);
    call_ = call;
    at_ = k;
    count_ = 0;
    released_ = false;
  }
  // Whether a worker waits at the hold now.
  bool Holding() {
    const std::lock_guard lock(mutex_);
    return holding_;
  }
  // Lets the held worker go on, and every call after it.
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    releasedChanged_.notify_all();
  }

  std::unique_ptr<platform::Directory> OpenDirectory(const std::string& path) override;

  // Counts a call of `call`, and waits there if it is the one to hold.
  void Pass(Call call) {
    if (std::this_thread::get_id() == window_) {
      return;
    }
    std::unique_lock lock(mutex_);
    if (at_ == 0 || call != call_ || ++count_ != at_) {
      return;
    }
    holding_ = true;
    releasedChanged_.wait(lock, [this] { return released_; });
    holding_ = false;
  }

 private:
  const std::thread::id window_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable releasedChanged_;
  Call call_ = Call::kOpenDirectory;
  int at_ = 0;
  int count_ = 0;
  bool holding_ = false;
  bool released_ = false;
};

// A directory the worker opened, whose moves can be held.
class HeldDirectory final : public platform::Directory {
 public:
  HeldDirectory(HeldSystem& system, std::unique_ptr<platform::Directory> real)
      : system_(system), real_(std::move(real)) {}

  void Rewind() override { real_->Rewind(); }
  bool Next(std::string& name) override { return real_->Next(name); }
  bool NextListed(platform::ListedEntry& entry) override { return real_->NextListed(entry); }
  bool ListingFailed() const override { return real_->ListingFailed(); }
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& name) override {
    return real_->OpenFile(name);
  }
  std::unique_ptr<platform::InputFile> OpenListedFile(const std::string& name,
                                                      platform::ListedKind kind) override {
    return real_->OpenListedFile(name, kind);
  }
  bool OpensConcurrently() const override { return real_->OpensConcurrently(); }
  bool Contains(const std::string& name) override { return real_->Contains(name); }
  std::optional<platform::FileStamp> Stamp(const std::string& name) override {
    return real_->Stamp(name);
  }
  bool MoveEntryTo(const std::string& name, platform::Directory& target) override {
    system_.Pass(HeldSystem::Call::kMove);
    auto* held = dynamic_cast<HeldDirectory*>(&target);
    return real_->MoveEntryTo(name, held != nullptr ? *held->real_ : target);
  }
  bool DeleteEntry(const std::string& name) override { return real_->DeleteEntry(name); }
  std::unique_ptr<platform::OutputFile> CreateFile(const std::string& name) override {
    return real_->CreateFile(name);
  }
  std::unique_ptr<platform::HeldFile> CreateHeldFile(const std::string& name) override {
    return real_->CreateHeldFile(name);
  }
  std::unique_ptr<platform::HeldFile> HoldFile(const std::string& name) override {
    return real_->HoldFile(name);
  }
  std::string LastError() const override { return real_->LastError(); }

 private:
  HeldSystem& system_;
  std::unique_ptr<platform::Directory> real_;
};

std::unique_ptr<platform::Directory> HeldSystem::OpenDirectory(const std::string& path) {
  if (std::this_thread::get_id() == window_) {
    return real_.OpenDirectory(path);
  }
  Pass(Call::kOpenDirectory);
  auto real = real_.OpenDirectory(path);
  if (!real) {
    return nullptr;
  }
  return std::make_unique<HeldDirectory>(*this, std::move(real));
}

// The maps of big.zip, "m0" to "m39": which are whole in the folder, and which are there only
// in part.
std::pair<int, QStringList> WholeAndPartMaps(const QStringList& entries) {
  int whole = 0;
  QStringList part;
  for (int map = 0; map < 40; ++map) {
    const QString name = "m" + QString::number(map);
    const bool rcm = entries.contains(name + ".rcm");
    const bool lab = entries.contains(name + ".lab");
    whole += rcm && lab ? 1 : 0;
    if (rcm != lab) {
      part.append(name);
    }
  }
  return {whole, part};
}

}  // namespace

class InstallTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void dropInstallsIntoThatList_data();
  void dropInstallsIntoThatList();
  void cancelWritesNothing();
  void confirmationSaysWhatAndWhere();
  void commandLineOffersAfterStartUp();
  void progressCancelLeavesFolder();
  void filesGoToTheRunningWindow();
  void confirmationTakesTheKeyboard();
  void returnOnTheConfirmation_data();
  void returnOnTheConfirmation();
  void confirmationResizesAndItsTablesGrow();
  void overTheLimitOffersTheBackupFolder_data();
  void overTheLimitOffersTheBackupFolder();
  void progressFillsOnceThroughItsPhases();
  void windowAnswersWhileThePlanRuns();
  void quitDuringInstallLeavesMapsWhole();
  void mapSetIsOfferedOnceItsMapsAreIn_data();
  void mapSetIsOfferedOnceItsMapsAreIn();
  void anotherVersionComesInKeepingThePlayers();

 private:
  InstallDialog& confirmation() const;
  // startSession on a file system where the test can hold the install's worker.
  void startHeldSession();
  // big.zip: 40 maps of 64 KiB each, long enough to be watched and cancelled while it installs.
  void downloadBigZip() {
    Entries entries;
    for (int map = 0; map < 40; ++map) {
      const QByteArray name = "m" + QByteArray::number(map);
      entries.push_back({name + ".rcm", Descriptor("Map " + QByteArray::number(map))});
      entries.push_back({name + ".lab", Noise(64 * 1024, static_cast<quint32>(map))});
    }
    download("big.zip", entries);
  }
  void download(const QString& name, const Entries& entries) {
    folder_->writeFile("downloads/" + name, Zip(entries));
  }

  std::unique_ptr<HeldSystem> held_;
};

void InstallTest::init() {
  makeFolder();
  folder_->writeSettings();
  QVERIFY(QDir(folder_->path()).mkdir("downloads"));
  folder_->writeMaps("game", {"ash.rcm=Ash Valley"});
  folder_->writeMaps("backup", {"dogwood.rcm=Dogwood"});
}

void InstallTest::cleanup() {
  if (held_ != nullptr) {
    held_->Release();  // a test that failed while the worker waited still ends
  }
  endSession();
  held_.reset();
}

void InstallTest::startHeldSession() {
  held_ = std::make_unique<HeldSystem>();
  session_ = std::make_unique<Session>(*held_);
  QVERIFY(QTest::qWaitForWindowExposed(session_->mainWindow.get()));
  QTRY_VERIFY(StartedUp(*session_));
}

InstallDialog& InstallTest::confirmation() const {
  InstallDialog* dialog = session_->install->Dialog();
  if (dialog == nullptr) {
    throw std::runtime_error("no confirmation");
  }
  return *dialog;
}

void InstallTest::dropInstallsIntoThatList_data() {
  QTest::addColumn<bool>("onLeft");
  QTest::addColumn<bool>("archive");
  QTest::addColumn<QString>("folder");
  QTest::newRow("archive on the game list") << true << true << "game";
  QTest::newRow("archive on the backup list") << false << true << "backup";
  QTest::newRow("loose files on the game list") << true << false << "game";
  QTest::newRow("loose files on the backup list") << false << false << "backup";
}

void InstallTest::dropInstallsIntoThatList() {
  QFETCH(bool, onLeft);
  QFETCH(bool, archive);
  QFETCH(QString, folder);
  QStringList dropped;
  if (archive) {
    download("fern.zip", {{"Fern/fern.rcm", Descriptor("Fern Hollow")}, {"Fern/fern.lab", "lab"}});
    dropped = {folder_->path("downloads/fern.zip")};
  } else {
    folder_->writeFile("downloads/fern.rcm", Descriptor("Fern Hollow"));
    folder_->writeFile("downloads/fern.lab", "lab");
    dropped = {folder_->path("downloads/fern.rcm"), folder_->path("downloads/fern.lab")};
  }
  const QString trash = folder_->keepTrashHere();
  startSession();
  MapListBox& box = onLeft ? left() : right();

  QVERIFY(DropFiles(box, dropped));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QVERIFY(!main().isEnabled());
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QSignalSpy followed(&main(), &MainWindow::foldersFollowed);
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);

  QTRY_COMPARE(done.count(), 1);
  QVERIFY(main().isEnabled());
  // The install's own files are never taken for another program's: no second refresh.
  QTest::qWait(3 * FolderWatch::kLongestWaitMs);
  QCOMPARE(followed.count(), 0);
  QCOMPARE(folder_->read(folder + "/fern.rcm"), Descriptor("Fern Hollow"));
  QCOMPARE(folder_->read(folder + "/fern.lab"), QByteArray("lab"));
  QVERIFY(Rows(box).contains("Fern Hollow"));
  QCOMPARE(SelectedTexts(box), QStringList{"Fern Hollow"});
  QCOMPARE(SelectedTexts(onLeft ? right() : left()), QStringList{});
  // Loose files are copied, never moved.
  for (const QString& path : dropped) {
    QVERIFY(QFileInfo::exists(path));
  }

  // The new map was new: Ctrl+Z sends it to the Trash, Ctrl+Shift+Z brings it back.
  QCOMPARE(Child<QLabel>(main(), "UndoNote").text(),
           QStringLiteral("Ctrl+Z undoes the Install of 1 Map"));
  // The commands themselves: their keys are the commands test's, and right after the
  // confirmation closes the offscreen platform may not have given the main window back the
  // activation its keys need.
  Child<QAction>(main(), "UndoAction").trigger();
  QVERIFY(!folder_->exists(folder + "/fern.rcm") && !folder_->exists(folder + "/fern.lab"));
  QVERIFY(!Rows(box).contains("Fern Hollow"));
#ifndef _WIN32
  QVERIFY(QFileInfo::exists(trash + "/files/fern.rcm"));
#endif
  if (RunsUnderWine()) {
    // Wine's shell does not tell where in the Trash a file went: nothing comes back from there
    // (the collection test reads the words the player is given).
    return;
  }
  Child<QAction>(main(), "RedoAction").trigger();
  QCOMPARE(folder_->read(folder + "/fern.lab"), QByteArray("lab"));
  QVERIFY(Rows(box).contains("Fern Hollow"));
}

void InstallTest::cancelWritesNothing() {
  download("fern.zip", {{"fern.rcm", Descriptor("Fern Hollow")}, {"fern.lab", "lab"}});
  startSession();
  const auto before = Disk(folder_->path());
  const QStringList rows = Rows(left());

  QVERIFY(DropFiles(left(), {folder_->path("downloads/fern.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "CancelButton"), Qt::LeftButton);

  QVERIFY(!confirmation().isVisible());
  QVERIFY(main().isEnabled());
  QVERIFY(Disk(folder_->path()) == before);
  QCOMPARE(Rows(left()), rows);
}

void InstallTest::confirmationSaysWhatAndWhere() {
  download("pack.zip", {{"pack/fern.rcm", Descriptor("Fern Hollow")},
                        {"pack/fern.lab", "lab"},
                        {"pack/ash.rcm", Descriptor("Other Ash")},
                        {"pack/readme.txt", "hello"},
                        {"pack/moss.rcm", Descriptor("Moss Bank")}});
  startSession();
  QVERIFY(DropFiles(left(), {folder_->path("downloads/pack.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  InstallDialog& dialog = confirmation();

  QCOMPARE(dialog.windowTitle(), QStringLiteral("Install Maps"));
  QVERIFY(dialog.isWindow());
  QCOMPARE(Column(Child<QTreeWidget>(dialog, "MapTable"), 0),
           (QStringList{"Fern Hollow", "Moss Bank"}));
  QCOMPARE(Column(Child<QTreeWidget>(dialog, "MapTable"), 1),
           (QStringList{"fern.rcm", "moss.rcm"}));
  const QString target = Child<QLabel>(dialog, "TargetLabel").text();
  QVERIFY2(target.contains(folder_->path("game")), qPrintable(target));
  QVERIFY2(target.contains("game folder"), qPrintable(target));
  const QTreeWidget& leftOut = Child<QTreeWidget>(dialog, "LeftOutTable");
  QCOMPARE(Column(leftOut, 0), (QStringList{"Other Ash (ash.rcm)", "pack/readme.txt"}));
  QCOMPARE(Column(leftOut, 1), (QStringList{"your Ash Valley in the game folder is another version",
                                            "belongs to no map"}));
  QCOMPARE(Child<QLabel>(dialog, "TotalsLabel").text(), QStringLiteral("2 maps, 3 files"));
  // However narrow a column, every cell still gives its whole text.
  for (const char* name : {"MapTable", "LeftOutTable"}) {
    const QTreeWidget& table = Child<QTreeWidget>(dialog, name);
    for (int row = 0; row < table.topLevelItemCount(); ++row) {
      for (int column = 0; column < table.columnCount(); ++column) {
        QCOMPARE(table.topLevelItem(row)->toolTip(column), table.topLevelItem(row)->text(column));
      }
    }
  }

  // An archive with no map in it cannot be installed, only dismissed.
  QTest::mouseClick(&Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
  download("notes.zip", {{"readme.txt", "hello"}});
  QVERIFY(DropFiles(right(), {folder_->path("downloads/notes.zip")}));
  QTRY_VERIFY(dialog.isVisible());
  QCOMPARE(Column(Child<QTreeWidget>(dialog, "MapTable"), 0), QStringList{});
  QVERIFY(!Child<QPushButton>(dialog, "InstallButton").isEnabled());
  QVERIFY(Child<QLabel>(dialog, "TargetLabel").text().contains(folder_->path("backup")));
}

// `vexim fern.zip` in the downloads folder: the window starts as always, then offers the
// archive for the game folder.
void InstallTest::commandLineOffersAfterStartUp() {
  download("fern.zip", {{"fern.rcm", Descriptor("Fern Hollow")}});
  createSession();
  OfferCommandLine(*session_->install, {QStringLiteral("downloads/fern.zip")});
  QVERIFY(session_->install->Dialog() == nullptr);

  QTRY_VERIFY(StartedUp(*session_));
  QVERIFY(Rows(left()).contains("Ash Valley"));  // the start-up ran as it always does
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QVERIFY(Child<QLabel>(confirmation(), "SourceLabel")
              .text()
              .endsWith(QDir::toNativeSeparators(folder_->path("downloads/fern.zip"))));
  QVERIFY(Child<QLabel>(confirmation(), "TargetLabel").text().contains(folder_->path("game")));
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);
  QTRY_COMPARE(SelectedTexts(left()), QStringList{"Fern Hollow"});
}

// Cancel in the progress window, while the install writes: the folder is as it was.
void InstallTest::progressCancelLeavesFolder() {
  downloadBigZip();
  startHeldSession();
  const QStringList rows = Rows(left());
  session_->install->SetProgressDelay(0);
  QVERIFY(DropFiles(left(), {folder_->path("downloads/big.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  const auto before = Disk(folder_->path());

  // The first time the progress window answers, the user presses its Cancel; the worker,
  // however quick, places nothing before that.
  bool shown = false;
  QTimer press;
  press.setInterval(0);
  connect(&press, &QTimer::timeout, this, [&] {
    if (auto* progress = main().findChild<QProgressDialog*>("InstallProgress");
        progress != nullptr && progress->isVisible()) {
      shown = true;
      QTest::mouseClick(&Child<QPushButton>(*progress, "InstallCancelButton"), Qt::LeftButton);
    }
  });
  press.start();
  held_->HoldAt(HeldSystem::Call::kMove, 1);
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);
  QTRY_VERIFY(shown);
  held_->Release();
  QTRY_COMPARE(done.count(), 1);
  press.stop();

  QVERIFY(shown);
  QVERIFY(main().isEnabled());
  QVERIFY(Disk(folder_->path()) == before);
  QCOMPARE(Rows(left()), rows);
}

// `vexim fern.zip` where a window already runs: the files reach that window's confirmation.
void InstallTest::filesGoToTheRunningWindow() {
  download("fern.zip", {{"fern.rcm", Descriptor("Fern Hollow")}});
  const QString name = InstanceServerName();
  QVERIFY(!HandToRunningInstance(name, {folder_->path("downloads/fern.zip")}));
  startSession();
  InstanceServer server(name);
  session_->Serve(server);
  QVERIFY(server.Listening());

  QVERIFY(HandOverAsAnotherStart(name, {folder_->path("downloads/fern.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QVERIFY(Child<QLabel>(confirmation(), "SourceLabel")
              .text()
              .endsWith(QDir::toNativeSeparators(folder_->path("downloads/fern.zip"))));
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);
  QTRY_COMPARE(done.count(), 1);
  QCOMPARE(folder_->read("game/fern.rcm"), Descriptor("Fern Hollow"));
}

// The confirmation after a drop has the keyboard: Return installs, as its default button says.
void InstallTest::confirmationTakesTheKeyboard() {
  download("fern.zip", {{"fern.rcm", Descriptor("Fern Hollow")}, {"fern.lab", "lab"}});
  startSession();
  // The file manager the drag comes from has the keyboard.
  QWidget fileManager;
  fileManager.show();
  fileManager.activateWindow();
  QTRY_VERIFY(fileManager.isActiveWindow());
  QVERIFY(DropFiles(left(), {folder_->path("downloads/fern.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  InstallDialog& dialog = confirmation();
  auto& install = Child<QPushButton>(dialog, "InstallButton");

  QTRY_VERIFY(dialog.isActiveWindow());
  QVERIFY(install.isDefault());
  QCOMPARE(QApplication::focusWidget(), &install);
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_COMPARE(done.count(), 1);
  QCOMPARE(folder_->read("game/fern.lab"), QByteArray("lab"));
}

void InstallTest::returnOnTheConfirmation_data() {
  QTest::addColumn<QString>("control");  // what has the keyboard
  QTest::addColumn<bool>("installed");
  QTest::newRow("on Cancel: cancels") << "CancelButton" << false;
  QTest::newRow("on the map table: the default, Install") << "MapTable" << true;
}

// Return presses the button that has the keyboard, and the default from elsewhere.
void InstallTest::returnOnTheConfirmation() {
  QFETCH(QString, control);
  QFETCH(bool, installed);
  download("fern.zip", {{"fern.rcm", Descriptor("Fern Hollow")}, {"fern.lab", "lab"}});
  startSession();
  QVERIFY(DropFiles(left(), {folder_->path("downloads/fern.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QTRY_VERIFY(confirmation().isActiveWindow());
  QWidget& target = Child<QWidget>(confirmation(), qPrintable(control));
  target.setFocus(Qt::OtherFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), &target);

  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::keyClick(&target, Qt::Key_Return);
  QTRY_COMPARE(done.count(), 1);
  QVERIFY(!confirmation().isVisible());
  QVERIFY(main().isEnabled());
  QCOMPARE(folder_->exists("game/fern.rcm"), installed);
  QCOMPARE(folder_->exists("game/fern.lab"), installed);
}

void InstallTest::confirmationResizesAndItsTablesGrow() {
  download("fern.zip", {{"fern.rcm", Descriptor("Fern Hollow")}, {"readme.txt", "hello"}});
  startSession();
  QVERIFY(DropFiles(left(), {folder_->path("downloads/fern.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  InstallDialog& dialog = confirmation();
  const auto& maps = Child<QTreeWidget>(dialog, "MapTable");
  const auto& leftOut = Child<QTreeWidget>(dialog, "LeftOutTable");
  QVERIFY(dialog.minimumWidth() < dialog.maximumWidth());
  QVERIFY(dialog.minimumHeight() < dialog.maximumHeight());

  const QSize mapsBefore = maps.size();
  const QSize leftOutBefore = leftOut.size();
  dialog.resize(dialog.size() + QSize(200, 150));
  QTRY_VERIFY(maps.width() > mapsBefore.width() && maps.height() > mapsBefore.height());
  QVERIFY(leftOut.width() > leftOutBefore.width() && leftOut.height() > leftOutBefore.height());

  // At its smallest every control is still whole inside the window.
  dialog.resize(1, 1);
  QTRY_COMPARE(dialog.size(), dialog.minimumSize());
  QVERIFY(dialog.minimumWidth() >= 300 && dialog.minimumHeight() >= 200);
  for (QWidget* widget : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (widget->isVisible()) {
      QVERIFY2(dialog.rect().contains(widget->geometry()), qPrintable(widget->objectName()));
    }
  }
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->isVisible()) {
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
    }
  }
  QTest::mouseClick(&Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
}

void InstallTest::overTheLimitOffersTheBackupFolder_data() {
  QTest::addColumn<int>("inGameFolder");  // custom maps, besides the eleven stock levels listed
  QTest::addColumn<int>("downloaded");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("warning");
  QTest::addColumn<QString>("folder");
  QTest::newRow("up to the limit") << 85 << 4 << "InstallButton"
                                   << ""
                                   << "game";
  QTest::newRow("over the limit, into the game folder all the same")
      << 89 << 4 << "InstallButton"
      << "The game folder will hold 104 maps, 4 over the game's limit of 100."
      << "game";
  QTest::newRow("over the limit, into the backup folder instead")
      << 89 << 4 << "InstallIntoBackupButton"
      << "The game folder will hold 104 maps, 4 over the game's limit of 100."
      << "backup";
}

void InstallTest::overTheLimitOffersTheBackupFolder() {
  QFETCH(int, inGameFolder);
  QFETCH(int, downloaded);
  QFETCH(QString, button);
  QFETCH(QString, warning);
  QFETCH(QString, folder);
  folder_->writeMaps("game", ManyMaps(inGameFolder - 1));  // ash.rcm is there already
  // A map whose name the backup folder holds stays out, whichever folder the rest go into.
  Entries entries = NewMaps(downloaded);
  entries.push_back({"dogwood.rcm", Descriptor("Other Dogwood")});
  download("pack.zip", entries);
  startSession();
  const QByteArray dogwood = folder_->read("backup/dogwood.rcm");
  QVERIFY(DropFiles(left(), {folder_->path("downloads/pack.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  InstallDialog& dialog = confirmation();

  auto& overLimit = Child<QLabel>(dialog, "OverLimitLabel");
  auto& intoBackup = Child<QPushButton>(dialog, "InstallIntoBackupButton");
  QCOMPARE(overLimit.isVisible(), !warning.isEmpty());
  QCOMPARE(intoBackup.isVisible(), !warning.isEmpty());
  if (!warning.isEmpty()) {
    QCOMPARE(overLimit.text(), warning);
  }
  // Every control has a name a screen reader can say.
  QCOMPARE(Unnamed(dialog).join(","), QString());
  const QList<QPair<const char*, QString>> names = {
      {"MapTable", "Maps to install"},
      {"LeftOutTable", "Left out"},
      {"TotalsLabel", QStringLiteral("%1 maps, %2 files").arg(downloaded).arg(2 * downloaded)},
      {"OverLimitLabel", warning},
      {"InstallIntoBackupButton", "Install into Backup Folder"},
      {"InstallButton", "Install"},
      {"CancelButton", "Cancel"}};
  for (const auto& [name, said] : names) {
    QWidget& widget = Child<QWidget>(dialog, name);
    if (widget.isVisible()) {
      QCOMPARE(AccessibleName(widget), said);
    }
  }
  // Of other content, it is another version of the player's, and stays out unless taken.
  QCOMPARE(Column(Child<QTreeWidget>(dialog, "LeftOutTable"), 1),
           QStringList{"your Dogwood in the backup folder is another version"});
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(dialog, qPrintable(button)), Qt::LeftButton);
  QTRY_COMPARE(done.count(), 1);

  const QString other = folder == "game" ? "backup" : "game";
  for (int map = 0; map < downloaded; ++map) {
    const QString name = QStringLiteral("new%1.lab").arg(map);
    QCOMPARE(folder_->read(folder + "/" + name), "lab new" + QByteArray::number(map));
    QVERIFY(!folder_->exists(other + "/" + name));
  }
  QCOMPARE(folder_->read("backup/dogwood.rcm"), dogwood);
  QVERIFY(!folder_->exists("game/dogwood.rcm"));
  MapListBox& box = folder == "game" ? left() : right();
  QCOMPARE(SelectedTexts(box).size(), downloaded);
  QVERIFY(SelectedTexts(box).contains("New 0"));
}

// One bar over the whole offer, reading, unpacking and placing, each phase named: it never
// goes back and fills only once, at the very end. The window is hidden while the
// confirmation waits, and a screen reader can name every part of it.
void InstallTest::progressFillsOnceThroughItsPhases() {
  downloadBigZip();
  startSession();
  session_->install->SetProgressDelay(0);

  QList<QPair<QString, int>> seen;  // the phase shown with each value the bar took
  QPointer<QProgressBar> watched;
  QStringList names;  // what a screen reader says for the bar, the Cancel button and the phase
  QStringList unnamed;
  QTimer watch;
  watch.setInterval(0);
  connect(&watch, &QTimer::timeout, this, [&] {
    auto* progress = main().findChild<QProgressDialog*>("InstallProgress");
    if (progress == nullptr || !watched.isNull()) {
      return;
    }
    watched = &Child<QProgressBar>(*progress, "InstallProgressBar");
    auto* phase = &Child<QLabel>(*progress, "InstallPhaseLabel");
    seen.append({phase->text(), watched->value()});
    connect(watched, &QProgressBar::valueChanged, this, [&seen, phase](int value) {
      seen.append({phase->text(), value});
    });
    unnamed = Unnamed(*progress);
    names = {AccessibleName(*watched),
             AccessibleName(Child<QPushButton>(*progress, "InstallCancelButton")),
             AccessibleName(*phase)};
  });
  watch.start();
  QVERIFY(DropFiles(left(), {folder_->path("downloads/big.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QVERIFY(!watched.isNull());
  QVERIFY(!watched->window()->isVisible());
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);
  QTRY_COMPARE(done.count(), 1);
  watch.stop();

  QCOMPARE(unnamed, QStringList{});
  QCOMPARE(names, (QStringList{"Install progress", "Cancel", "Reading the archive"}));
  // How many values the bar takes within a phase depends on the machine's speed (the window
  // looks at the worker's count on a timer); each phase is shown at least once.
  QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
  QStringList phases;
  int reachedEnd = 0;
  for (qsizetype i = 0; i < seen.size(); ++i) {
    if (phases.isEmpty() || phases.last() != seen[i].first) {
      phases.append(seen[i].first);
    }
    if (i > 0) {
      QVERIFY2(seen[i].second >= seen[i - 1].second, qPrintable(QString::number(i)));
    }
    reachedEnd += seen[i].second == 1000 ? 1 : 0;
  }
  QCOMPARE(phases.join(","), QStringLiteral("Reading the archive,Unpacking maps,Placing maps"));
  QCOMPARE(reachedEnd, 1);
  QCOMPARE(seen.last().second, 1000);
  QCOMPARE(folder_->entries("game").size(), 81);
}

// While the worker plans, the window thread goes on: an event posted meanwhile is handled
// before the plan ends, the progress window comes up, and a download handed over meanwhile
// waits its turn instead of starting a second plan beside the first.
void InstallTest::windowAnswersWhileThePlanRuns() {
  download("fern.zip", {{"fern.rcm", Descriptor("Fern Hollow")}});
  download("moss.zip", {{"moss.rcm", Descriptor("Moss Bank")}});
  startHeldSession();
  session_->install->SetProgressDelay(0);
  QSignalSpy waiting(session_->install.get(), &InstallFlow::waitingChanged);
  held_->HoldAt(HeldSystem::Call::kOpenDirectory, 1);
  QVERIFY(DropFiles(left(), {folder_->path("downloads/fern.zip")}));
  QTRY_VERIFY(held_->Holding());

  bool answered = false;
  QTimer::singleShot(0, this, [&answered] { answered = true; });
  QTRY_VERIFY(answered);
  QTRY_VERIFY(main().findChild<QProgressDialog*>("InstallProgress") != nullptr &&
              main().findChild<QProgressDialog*>("InstallProgress")->isVisible());
  auto& progress = Child<QProgressDialog>(main(), "InstallProgress");
  QCOMPARE(Child<QLabel>(progress, "InstallPhaseLabel").text(),
           QStringLiteral("Reading the archive"));
  QVERIFY(!main().isEnabled());
  session_->install->Offer(GameSide, {folder_->path("downloads/moss.zip")});
  QTRY_COMPARE(waiting.count(), 1);
  QCOMPARE(waiting.last().at(0).toInt(), 1);
  QVERIFY(session_->install->Dialog() == nullptr);
  QVERIFY(held_->Holding());  // all this while the plan still runs

  held_->Release();
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QVERIFY(Child<QLabel>(confirmation(), "SourceLabel").text().endsWith("fern.zip"));
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "CancelButton"), Qt::LeftButton);
  QTRY_VERIFY(confirmation().isVisible() &&
              Child<QLabel>(confirmation(), "SourceLabel").text().endsWith("moss.zip"));
  QCOMPARE(waiting.last().at(0).toInt(), 0);
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "CancelButton"), Qt::LeftButton);
  QTRY_VERIFY(main().isEnabled());
}

// Quitting while the install places its maps: the program waits for its worker, which stops
// and takes back what it had placed, or ends the install first; either way no map stays in
// part and the install's own folder is gone.
void InstallTest::quitDuringInstallLeavesMapsWhole() {
  downloadBigZip();
  startHeldSession();
  const QStringList before = folder_->entries("game");
  QVERIFY(DropFiles(left(), {folder_->path("downloads/big.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  const auto downloads = Disk(folder_->path("downloads"));
  held_->HoldAt(HeldSystem::Call::kMove, 4);  // m1.lab, after m1.rcm
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);
  QTRY_VERIFY(held_->Holding());
  QCOMPARE(WholeAndPartMaps(folder_->entries("game")), std::make_pair(1, QStringList{"m1"}));

  held_->Release();
  session_.reset();  // the main window closed: the program ends

  const QStringList after = folder_->entries("game");
  const auto [whole, part] = WholeAndPartMaps(after);
  QCOMPARE(part, QStringList{});
  QVERIFY2(whole == 0 || whole == 40, qPrintable(QString::number(whole)));
  for (const QString& name : after) {
    QVERIFY2(
        before.contains(name) || QRegularExpression("m[0-9]+\\.(rcm|lab)").match(name).hasMatch(),
        qPrintable(name));
  }
  QVERIFY(Disk(folder_->path("downloads")) == downloads);
}

void InstallTest::mapSetIsOfferedOnceItsMapsAreIn_data() {
  QTest::addColumn<QByteArray>("setFile");
  QTest::addColumn<QString>("offered");  // the set's name; empty where none is offered
  QTest::addColumn<QString>("told");     // what the warning says; empty where none shows
  const QByteArray lan = R"({"vexim-set": 1, "name": "LAN night", "maps": [{"name": "Fern Hollow",
      "files": [{"name": "fern.rcm", "size": 1, "sha256": ")" +
                         QByteArray(64, '0') + R"("}]}]})";
  QTest::newRow("a set") << lan << "LAN night"
                         << "";
  QTest::newRow("no set") << QByteArray("{") << ""
                          << "The map set LAN night.vexset cannot be read: This is not a map set";
}

void InstallTest::mapSetIsOfferedOnceItsMapsAreIn() {
  QFETCH(QByteArray, setFile);
  QFETCH(QString, offered);
  QFETCH(QString, told);
  download("lan.zip", {{"fern.rcm", Descriptor("Fern Hollow")}, {"LAN night.vexset", setFile}});
  startSession();
  QSignalSpy sets(session_->install.get(), &InstallFlow::mapSetOffered);
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QVERIFY(DropFiles(left(), {folder_->path("downloads/lan.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);

  QTRY_VERIFY(folder_->exists("game/fern.rcm"));
  QVERIFY(!folder_->exists("game/LAN night.vexset"));
  if (!told.isEmpty()) {
    // The maps are in; only the set is not offered, and the warning says why.
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = main().findChild<QMessageBox*>("InstallFailure")) != nullptr &&
                box->isVisible());
    QVERIFY2(box->text().startsWith(told), qPrintable(box->text()));
    QCOMPARE(sets.count(), 0);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  }
  QTRY_COMPARE(done.count(), 1);
  QCOMPARE(sets.count(), offered.isEmpty() ? 0 : 1);
  if (!offered.isEmpty()) {
    QCOMPARE(QString::fromStdString(sets.at(0).at(0).value<MapSet>().name), offered);
  }
}

// A friend's Ash Valley and Dogwood are other versions of the player's: said so, and taken only
// when asked. The player's Ash Valley goes into the backup folder, their Dogwood, already
// there, onto the versions shelf; one Ctrl+Z puts everything back.
void InstallTest::anotherVersionComesInKeepingThePlayers() {
  download("friend.zip", {{"ash.rcm", Descriptor("Ash Valley")},
                          {"ash.lab", "the friend's ash"},
                          {"dogwood.rcm", Descriptor("Dogwood")},
                          {"dogwood.lab", "the friend's dogwood"}});
  folder_->keepTrashHere();
  const QString shelf = folder_->statePath("home/.local/share/vexim/versions");
  startSession();
  const QByteArray myAsh = folder_->read("game/ash.rcm");
  const QByteArray myDogwood = folder_->read("backup/dogwood.rcm");
  const auto before = Disk(folder_->path());

  QVERIFY(DropFiles(left(), {folder_->path("downloads/friend.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  InstallDialog& dialog = confirmation();
  QCOMPARE(Column(Child<QTreeWidget>(dialog, "LeftOutTable"), 1),
           (QStringList{"your Ash Valley in the game folder is another version",
                        "your Dogwood in the backup folder is another version"}));
  auto& keepBoth = Child<QCheckBox>(dialog, "KeepBothCheckBox");
  QVERIFY(keepBoth.isVisible());
  QVERIFY(!keepBoth.isChecked());
  QVERIFY(!keepBoth.accessibleName().isEmpty());
  auto& install = Child<QPushButton>(dialog, "InstallButton");
  QVERIFY(!install.isEnabled());
  // By keyboard alone: to the check box, Space, then Return installs.
  keepBoth.setFocus();
  QTest::keyClick(&keepBoth, Qt::Key_Space);
  QVERIFY(keepBoth.isChecked());
  QVERIFY(install.isEnabled());
  QVERIFY(install.isDefault());
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::keyClick(&keepBoth, Qt::Key_Return);
  QTRY_COMPARE(done.count(), 1);
  QVERIFY(main().isEnabled());

  QCOMPARE(folder_->read("game/ash.lab"), QByteArray("the friend's ash"));
  QCOMPARE(folder_->read("game/dogwood.lab"), QByteArray("the friend's dogwood"));
  QCOMPARE(folder_->read("backup/ash.rcm"), myAsh);
  QVERIFY(!folder_->exists("backup/dogwood.rcm"));
  QCOMPARE(QDir(shelf).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"dogwood~1"});
  QFile shelved(shelf + "/dogwood~1/dogwood.rcm");
  QVERIFY(shelved.open(QIODevice::ReadOnly));
  QCOMPARE(shelved.readAll(), myDogwood);
  QVERIFY(Rows(left()).contains("Ash Valley") && Rows(left()).contains("Dogwood"));
  QCOMPARE(Rows(right()), (QStringList{"Ash Valley"}));
  QCOMPARE(Child<QLabel>(main(), "UndoNote").text(),
           QStringLiteral("Ctrl+Z undoes the Install of 2 Maps"));

  Child<QAction>(main(), "UndoAction").trigger();
  QCOMPARE(folder_->read("game/ash.rcm"), myAsh);
  QVERIFY(!folder_->exists("game/ash.lab") && !folder_->exists("game/dogwood.lab"));
  QCOMPARE(folder_->read("backup/dogwood.rcm"), myDogwood);
  QVERIFY(!folder_->exists("backup/ash.rcm"));
  QCOMPARE(QDir(shelf).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
  QCOMPARE(Rows(right()), (QStringList{"Dogwood"}));
}

QTEST_MAIN(InstallTest)
#include "install_test.moc"
