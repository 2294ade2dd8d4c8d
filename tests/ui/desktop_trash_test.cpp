// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's Trash as the program uses it, a real one in the test's own folder: what a file
// leaves there, how it comes back, and a folder with no Trash at all. On Windows it is the
// Recycle Bin, the system's own: what the tests put there they take out again.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/platform/platform.h"
#include "ui/desktop_trash.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

std::string Bytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString Text(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// Wine's shell lacks the item-by-item operation that tells where a file went: the older call
// takes it, and no place is told.
bool PlaceIsTold() {
  return !RunsUnderWine();
}

}  // namespace

class DesktopTrashTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void trashedFileComesBackUnderItsOwnName();
  void comingBackNeverReplaces();
  void noTrashLeavesTheFileAndNothingElse();
  void missingHomeTrashIsMade_data();
  void missingHomeTrashIsMade();

 private:
  // A file this test put in the Recycle Bin, to be taken out again by cleanup.
  void putInRecycleBin(const std::optional<platform::TrashedFile>& trashed);

  std::unique_ptr<WorkingFolder> folder_;
  QString trash_;
  std::unique_ptr<DesktopTrash> system_;
  std::vector<platform::TrashedFile> inRecycleBin_;
};

void DesktopTrashTest::putInRecycleBin(const std::optional<platform::TrashedFile>& trashed) {
#ifdef _WIN32
  if (trashed && !trashed->path.empty()) {
    inRecycleBin_.push_back(*trashed);
  }
#else
  (void)trashed;
#endif
}

void DesktopTrashTest::init() {
  folder_ = std::make_unique<WorkingFolder>();
  QVERIFY(folder_->isValid());
  trash_ = folder_->keepTrashHere();
  system_ = std::make_unique<DesktopTrash>(platform::NativeSystem());
}

void DesktopTrashTest::cleanup() {
  for (const platform::TrashedFile& file : inRecycleBin_) {
    QFile::remove(Text(file.path));
    if (!file.info.empty()) {
      QFile::remove(Text(file.info));
    }
  }
  inRecycleBin_.clear();
  system_.reset();
  folder_.reset();
}

// The Trash already holds a lab.lab of an earlier one: this one takes a name of its own there,
// with its record beside it (a .trashinfo beside files/; the Recycle Bin's $R file beside its
// $I), and comes back as lab.lab.
void DesktopTrashTest::trashedFileComesBackUnderItsOwnName() {
  const QString path = folder_->path("game/lab.lab");
  folder_->writeFile("game/lab.lab", "earlier");
  const std::optional<platform::TrashedFile> earlier = system_->MoveToTrash(Bytes(path));
  QVERIFY(earlier);
  putInRecycleBin(earlier);
  folder_->writeFile("game/lab.lab", "the player's");
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

  const std::optional<platform::TrashedFile> trashed = system_->MoveToTrash(Bytes(path));

  QVERIFY(trashed);
  putInRecycleBin(trashed);
  QVERIFY(!QFile::exists(path));
#ifdef _WIN32
  if (!PlaceIsTold()) {
    QCOMPARE(trashed->path, std::string());
    QCOMPARE(trashed->info, std::string());
    QVERIFY(!system_->RestoreFromTrash(*trashed, Bytes(path)));
    QCOMPARE(system_->LastError(), std::string(platform::kTrashPlaceNotTold));
    QVERIFY(!QFile::exists(path));
    QSKIP("Wine's shell took the file by its older call, which tells no place to come back from");
  }
#endif
  const QString inTrash = Text(trashed->path);
  QVERIFY(QFileInfo(inTrash).fileName() != "lab.lab");
  QFile bytes(inTrash);
  QVERIFY(bytes.open(QIODevice::ReadOnly));
  QCOMPARE(bytes.readAll(), QByteArray("the player's"));
  bytes.close();
#ifdef _WIN32
  // <volume>\$Recycle.Bin\<SID>\$R<random>.lab beside $I<random>.lab.
  const QFileInfo place(inTrash);
  QVERIFY(place.fileName().startsWith("$R", Qt::CaseInsensitive));
  QVERIFY(place.fileName().endsWith(".lab", Qt::CaseInsensitive));
  QVERIFY(place.dir().dirName().startsWith("S-", Qt::CaseInsensitive));
  QCOMPARE(QFileInfo(place.absolutePath()).dir().dirName().toLower(), QString("$recycle.bin"));
  QCOMPARE(trashed->info, platform::RecycleBinRecordOf(trashed->path));
  QVERIFY(QFile::exists(Text(trashed->info)));
  QVERIFY(trashed->path != earlier->path && trashed->info != earlier->info);
  (void)before;
#else
  QCOMPARE(QFileInfo(inTrash).absolutePath(), QDir(trash_ + "/files").absolutePath());
  QCOMPARE(Text(trashed->info), trash_ + "/info/" + QFileInfo(inTrash).fileName() + ".trashinfo");
  QFile info(Text(trashed->info));
  QVERIFY(info.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = info.readAll().split('\n');
  QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
  QCOMPARE(lines.value(1), "Path=" + QFile::encodeName(path));
  QVERIFY(lines.value(2).startsWith("DeletionDate="));
  const QDateTime deleted = QDateTime::fromString(lines.value(2).mid(13), Qt::ISODate);
  QVERIFY(deleted.isValid() && deleted >= before && deleted <= QDateTime::currentDateTime());
  info.close();
#endif

  QVERIFY(system_->RestoreFromTrash(*trashed, Bytes(path)));
  QCOMPARE(folder_->read("game/lab.lab"), QByteArray("the player's"));
  QVERIFY(!QFile::exists(inTrash));
  QVERIFY(!QFile::exists(Text(trashed->info)));
  // The earlier one stays, with its record.
#ifdef _WIN32
  QVERIFY(QFile::exists(Text(earlier->path)));
  QVERIFY(QFile::exists(Text(earlier->info)));
#else
  QCOMPARE(QDir(trash_ + "/files").entryList(QDir::Files), QStringList{"lab.lab"});
  QCOMPARE(QDir(trash_ + "/info").entryList(QDir::Files), QStringList{"lab.lab.trashinfo"});
#endif
}

void DesktopTrashTest::comingBackNeverReplaces() {
  const QString path = folder_->path("game/lab.lab");
  folder_->writeFile("game/lab.lab", "trashed");
  const std::optional<platform::TrashedFile> trashed = system_->MoveToTrash(Bytes(path));
  QVERIFY(trashed);
  putInRecycleBin(trashed);
  folder_->writeFile("game/lab.lab", "new");

  QVERIFY(!system_->RestoreFromTrash(*trashed, Bytes(path)));
  QVERIFY(!system_->LastError().empty());
  QCOMPARE(folder_->read("game/lab.lab"), QByteArray("new"));
  if (!PlaceIsTold()) {
    QSKIP("Wine's shell took the file by its older call, which tells no place to look at");
  }
  QVERIFY(QFile::exists(Text(trashed->path)));
  QVERIFY(QFile::exists(Text(trashed->info)));
}

// Qt takes the working folder for a Trash where it cannot make one (its data folder cannot be
// made): the file must not stay there, nor the folders made for it.
void DesktopTrashTest::noTrashLeavesTheFileAndNothingElse() {
#ifdef _WIN32
  QSKIP("the Recycle Bin follows no XDG_DATA_HOME, and a test cannot make a folder without one");
#endif
  folder_->keepNoTrash();
  folder_->writeFile("game/lab.lab", "stays");
  const QStringList before = folder_->entries(QString());

  QVERIFY(!system_->MoveToTrash(Bytes(folder_->path("game/lab.lab"))));

  QCOMPARE(system_->LastError(), std::string("no Trash takes files from this folder"));
  QCOMPARE(folder_->read("game/lab.lab"), QByteArray("stays"));
  QCOMPARE(folder_->entries(QString()), before);
}

void DesktopTrashTest::missingHomeTrashIsMade_data() {
  QTest::addColumn<QStringList>("there");  // the folders already there, 0755, below the new one
  QTest::newRow("a new account, without even its data folder") << QStringList{};
  QTest::newRow("a data folder without a Trash") << QStringList{".local", ".local/share"};
  QTest::newRow("a Trash without files/ and info/")
      << QStringList{".local", ".local/share", ".local/share/Trash"};
}

// A new account has no home Trash, and may lack the folder it lies in: the first file that goes
// to the Trash makes it, with the folders missing above it, each for this account alone (0700),
// and lands in it with its record. What was there before keeps its mode.
void DesktopTrashTest::missingHomeTrashIsMade() {
#ifdef _WIN32
  QSKIP("the Recycle Bin follows no XDG_DATA_HOME");
#else
  QFETCH(QStringList, there);
  const QString account = folder_->statePath("new account");
  QVERIFY(!QFileInfo::exists(account));
  QVERIFY(QDir().mkpath(folder_->statePath("new account")));
  for (const QString& folder : there) {
    const QString path = account + "/" + folder;
    QVERIFY(QDir().mkdir(path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther));
  }
  const QString data = account + "/.local/share";
  qputenv("XDG_DATA_HOME", QFile::encodeName(data));
  const QString path = folder_->path("game/lab.lab");
  folder_->writeFile("game/lab.lab", "the player's");

  const std::optional<platform::TrashedFile> trashed = system_->MoveToTrash(Bytes(path));

  QVERIFY2(trashed, system_->LastError().c_str());
  QVERIFY(!QFile::exists(path));
  QCOMPARE(Text(trashed->path), data + "/Trash/files/lab.lab");
  QCOMPARE(Text(trashed->info), data + "/Trash/info/lab.lab.trashinfo");
  QFile bytes(Text(trashed->path));
  QVERIFY(bytes.open(QIODevice::ReadOnly));
  QCOMPARE(bytes.readAll(), QByteArray("the player's"));
  QFile info(Text(trashed->info));
  QVERIFY(info.open(QIODevice::ReadOnly));
  QCOMPARE(info.readAll().split('\n').value(1), "Path=" + QFile::encodeName(path));
  const QStringList folders = {".local", ".local/share", ".local/share/Trash",
                               ".local/share/Trash/files", ".local/share/Trash/info"};
  for (const QString& folder : folders) {
    struct stat status = {};
    QVERIFY(::stat(QFile::encodeName(account + "/" + folder).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, there.contains(folder) ? 0755u : 0700u);
  }
  // Nothing of a Trash in the working folder either.
  QCOMPARE(folder_->entries(QString()), (QStringList{"backup", "game"}));
#endif
}

QTEST_GUILESS_MAIN(DesktopTrashTest)
#include "desktop_trash_test.moc"
