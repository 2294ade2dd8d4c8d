// Installing maps from downloads: dropped on either list, given on the command line, confirmed
// or cancelled in the Install Maps window.

#include <archive.h>
#include <archive_entry.h>

#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <map>
#include <utility>
#include <vector>

#include "install_dialog.h"
#include "install_flow.h"
#include "main_window.h"
#include "map_install.h"
#include "map_list.h"
#include "single_instance.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

using Entries = std::vector<std::pair<QByteArray, QByteArray>>;

la_ssize_t Append(struct archive*, void* out, const void* data, size_t size) {
  static_cast<QByteArray*>(out)->append(static_cast<const char*>(data),
                                        static_cast<qsizetype>(size));
  return static_cast<la_ssize_t>(size);
}

// A zip as a download site serves it.
QByteArray Zip(const Entries& entries) {
  QByteArray bytes;
  struct archive* archive = archive_write_new();
  archive_write_set_format_zip(archive);
  archive_write_open(archive, &bytes, nullptr, Append, nullptr);
  for (const auto& [path, data] : entries) {
    struct archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, path.constData());
    archive_entry_set_filetype(header, AE_IFREG);
    archive_entry_set_perm(header, 0644);
    archive_entry_set_size(header, data.size());
    archive_write_header(archive, header);
    archive_write_data(archive, data.constData(), static_cast<size_t>(data.size()));
    archive_entry_free(header);
  }
  archive_write_close(archive);
  archive_write_free(archive);
  return bytes;
}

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

// A drag from the file manager, let go over the list.
bool DropFiles(MapListBox& box, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) {
    urls.append(QUrl::fromLocalFile(path));
  }
  data.setUrls(urls);
  QWidget* viewport = box.viewport();
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
}

QStringList Column(const QTreeWidget& table, int column) {
  QStringList texts;
  for (int row = 0; row < table.topLevelItemCount(); ++row) {
    texts.append(table.topLevelItem(row)->text(column));
  }
  return texts;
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

 private:
  InstallDialog& confirmation() const;
  void download(const QString& name, const Entries& entries) {
    folder_->writeFile("downloads/" + name, Zip(entries));
  }
};

void InstallTest::init() {
  makeFolder();
  folder_->writeSettings();
  QVERIFY(QDir(folder_->path()).mkdir("downloads"));
  folder_->writeMaps("game", {"ash.rcm=Ash Valley"});
  folder_->writeMaps("backup", {"dogwood.rcm=Dogwood"});
}

void InstallTest::cleanup() {
  endSession();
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
  startSession();
  MapListBox& box = onLeft ? left() : right();

  QVERIFY(DropFiles(box, dropped));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QVERIFY(!main().isEnabled());
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);

  QTRY_COMPARE(done.count(), 1);
  QVERIFY(main().isEnabled());
  QCOMPARE(folder_->read(folder + "/fern.rcm"), Descriptor("Fern Hollow"));
  QCOMPARE(folder_->read(folder + "/fern.lab"), QByteArray("lab"));
  QVERIFY(Rows(box).contains("Fern Hollow"));
  QCOMPARE(SelectedTexts(box), QStringList{"Fern Hollow"});
  QCOMPARE(SelectedTexts(onLeft ? right() : left()), QStringList{});
  // Loose files are copied, never moved.
  for (const QString& path : dropped) {
    QVERIFY(QFileInfo::exists(path));
  }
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
  QCOMPARE(Column(leftOut, 1),
           (QStringList{QString::fromUtf8(LeftOutText(LeftOutReason::kTakenInGameFolder).data()),
                        QString::fromUtf8(LeftOutText(LeftOutReason::kNoMap).data())}));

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
  QByteArray program("vexim");
  QByteArray file("downloads/fern.zip");
  char* argv[] = {program.data(), file.data(), nullptr};
  createSession();
  OfferCommandLine(*session_, 2, argv);
  QVERIFY(session_->install->Dialog() == nullptr);

  QTRY_VERIFY(StartedUp(*session_));
  QVERIFY(Rows(left()).contains("Ash Valley"));  // the start-up ran as it always does
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QVERIFY(Child<QLabel>(confirmation(), "SourceLabel")
              .text()
              .endsWith(folder_->path("downloads/fern.zip")));
  QVERIFY(Child<QLabel>(confirmation(), "TargetLabel").text().contains(folder_->path("game")));
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);
  QTRY_COMPARE(SelectedTexts(left()), QStringList{"Fern Hollow"});
}

// Cancel in the progress window, while the install writes: the folder is as it was.
void InstallTest::progressCancelLeavesFolder() {
  Entries entries;
  for (int map = 0; map < 40; ++map) {
    const QByteArray name = "m" + QByteArray::number(map);
    entries.push_back({name + ".rcm", Descriptor("Map " + QByteArray::number(map))});
    entries.push_back({name + ".lab", Noise(64 * 1024, static_cast<quint32>(map))});
  }
  download("big.zip", entries);
  startSession();
  const QStringList rows = Rows(left());
  session_->install->SetProgressDelay(0);
  QVERIFY(DropFiles(left(), {folder_->path("downloads/big.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  const auto before = Disk(folder_->path());

  // The first time the progress window answers, the user presses its Cancel.
  bool shown = false;
  QTimer press;
  press.setInterval(0);
  connect(&press, &QTimer::timeout, this, [&] {
    if (auto* progress = main().findChild<QProgressDialog*>("InstallProgress");
        progress != nullptr && progress->isVisible()) {
      shown = true;
      progress->cancel();
    }
  });
  press.start();
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);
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
  InstanceServer server(*session_, name);
  QVERIFY(server.Listening());

  QVERIFY(HandToRunningInstance(name, {folder_->path("downloads/fern.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && confirmation().isVisible());
  QVERIFY(Child<QLabel>(confirmation(), "SourceLabel")
              .text()
              .endsWith(folder_->path("downloads/fern.zip")));
  QSignalSpy done(session_->install.get(), &InstallFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(confirmation(), "InstallButton"), Qt::LeftButton);
  QTRY_COMPARE(done.count(), 1);
  QCOMPARE(folder_->read("game/fern.rcm"), Descriptor("Fern Hollow"));
}

QTEST_MAIN(InstallTest)
#include "install_test.moc"
