// SPDX-License-Identifier: GPL-3.0-or-later
// One window per user and working folder: a second start brings the running window to the
// front or hands it its files, through a socket in a folder only this user may enter, and only
// from this user.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <memory>

#include "ui/about_dialog.h"
#include "ui/directory_picker.h"
#include "ui/install_dialog.h"
#include "ui/install_flow.h"
#include "ui/main_window.h"
#include "ui/setup_dialog.h"
#include "ui/single_instance.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

// The account every Debian system has for work that must own nothing.
constexpr uid_t kNobody = 65534;

QByteArray Descriptor(const QByteArray& levelName) {
  return "[level]\r\nNAME:   " + levelName + "\r\nPLAYERS: 8\r\n";
}

// The kind and the permissions, of the entry itself rather than what a link points to.
mode_t ModeOf(const QString& path) {
  struct stat info = {};
  return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Connects to the socket at `path` as another user, sends `bytes` and hangs up: done in a child
// process that gives up root for good. Whether the bytes went out.
bool SendAsAnotherUser(const QString& path, const QByteArray& bytes) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe after a fork from here on.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      _exit(2);
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket < 0 ||
        connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      _exit(3);
    }
    const bool sent = write(socket, bytes.constData(), static_cast<std::size_t>(bytes.size())) ==
                      static_cast<ssize_t>(bytes.size());
    close(socket);
    _exit(sent ? 0 : 4);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A connection accepted in `folder` from a child process that turned into another user: whether
// the check refuses it.
bool PeerOfAnotherUserIsRefused(const QString& folder) {
  const QString path = folder + QStringLiteral("/peer");
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  if (listening < 0 ||
      bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(name.constData(), 0777) != 0 || listen(listening, 1) != 0 ||
      !SendAsAnotherUser(path, "x")) {
    close(listening);
    return false;
  }
  const int accepted = accept(listening, nullptr, nullptr);
  const bool refused = accepted >= 0 && !PeerIsThisUser(accepted);
  close(accepted);
  close(listening);
  return refused;
}

}  // namespace

class SingleInstanceTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void socketFolder_data();
  void socketFolder();
  void peerCheck();
  void anotherUsersConnectionIsClosedUnread();
  void plainStartRaisesTheRunningWindow_data();
  void plainStartRaisesTheRunningWindow();
  void filesUnderADialogWait_data();
  void filesUnderADialogWait();

 private:
  // Started up in the folder, with the server listening; fern.rcm and moss.rcm downloaded.
  void startListening();
  // The folder the running window listens in, for every test but the one that moves it.
  void useRuntimeFolder();
  QLabel& waitingNote() const { return Child<QLabel>(main(), "DownloadsWaiting"); }
  bool confirmationShown() const {
    return session_->install->Dialog() != nullptr && session_->install->Dialog()->isVisible();
  }
  QStringList confirmedFiles() const;

  // Stand-ins for the user's runtime folder and the temporary folder, so that the tests neither
  // meet a window the user runs nor leave anything in the real ones.
  std::unique_ptr<QTemporaryDir> area_;
  QByteArray savedRuntime_;
  QByteArray savedTemp_;
  std::unique_ptr<InstanceServer> server_;
  QString name_;
};

void SingleInstanceTest::initTestCase() {
  savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
  savedTemp_ = qgetenv("TMPDIR");
}

void SingleInstanceTest::init() {
  makeFolder();
  area_ = std::make_unique<QTemporaryDir>();
  QVERIFY(area_->isValid());
  QVERIFY(QDir(area_->path()).mkdir("runtime") && QDir(area_->path()).mkdir("tmp"));
  QVERIFY(chmod(QFile::encodeName(area_->filePath("runtime")).constData(), 0700) == 0);
  qputenv("TMPDIR", QFile::encodeName(area_->filePath("tmp")));
  useRuntimeFolder();
}

// The user's folders come back before the stand-ins go, so that the next test's folders are
// made in the real temporary folder again.
void SingleInstanceTest::cleanup() {
  server_.reset();
  endSession();
  savedRuntime_.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime_);
  savedTemp_.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemp_);
  area_.reset();
}

void SingleInstanceTest::useRuntimeFolder() {
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(area_->filePath("runtime")));
}

void SingleInstanceTest::startListening() {
  folder_->writeSettings();
  QVERIFY(QDir(folder_->path()).mkdir("downloads"));
  folder_->writeFile("downloads/fern.rcm", Descriptor("Fern Hollow"));
  folder_->writeFile("downloads/moss.rcm", Descriptor("Moss Bank"));
  name_ = InstanceServerName();
  QVERIFY(!name_.isEmpty());
  startSession();
  server_ = std::make_unique<InstanceServer>(name_);
  session_->Serve(*server_);
  QVERIFY(server_->Listening());
}

QStringList SingleInstanceTest::confirmedFiles() const {
  const auto& table = Child<QTreeWidget>(*session_->install->Dialog(), "MapTable");
  QStringList files;
  for (int row = 0; row < table.topLevelItemCount(); ++row) {
    files.append(table.topLevelItem(row)->text(1));
  }
  return files;
}

// The socket lies only in a folder of this user's own with mode 0700: the runtime folder where
// it is so, else a folder made in the temporary folder; one that another user could have made
// or can enter is never used.
void SingleInstanceTest::socketFolder_data() {
  QTest::addColumn<QString>("runtime");    // "": none; else its mode, or "link"
  QTest::addColumn<QString>("ownInTemp");  // what lies at tmp/vexim-UID before: "", "file", mode
  QTest::addColumn<QString>("expected");   // "runtime", "own", or "" for no socket at all

  QTest::newRow("private runtime folder") << "0700"
                                          << ""
                                          << "runtime";
  QTest::newRow("no runtime folder") << ""
                                     << ""
                                     << "own";
  QTest::newRow("runtime folder others may enter") << "0755"
                                                   << ""
                                                   << "own";
  QTest::newRow("runtime folder a link") << "link"
                                         << ""
                                         << "own";
  QTest::newRow("own folder already there") << ""
                                            << "0700"
                                            << "own";
  QTest::newRow("own folder taken by a file") << ""
                                              << "file"
                                              << "";
  QTest::newRow("own folder open to all") << ""
                                          << "0777"
                                          << "";
  QTest::newRow("own folder a link to a private one") << ""
                                                      << "link"
                                                      << "";
}

void SingleInstanceTest::socketFolder() {
  QFETCH(QString, runtime);
  QFETCH(QString, ownInTemp);
  QFETCH(QString, expected);
  const QString runtimePath = area_->filePath("runtime");
  const QString ownPath = area_->filePath("tmp/vexim-" + QString::number(geteuid()));
  QVERIFY(QDir(area_->path()).mkdir("elsewhere"));
  chmod(QFile::encodeName(area_->filePath("elsewhere")).constData(), 0700);

  if (runtime.isEmpty()) {
    qunsetenv("XDG_RUNTIME_DIR");
  } else if (runtime == "link") {
    QVERIFY(QDir(area_->path()).rmdir("runtime"));
    QVERIFY(QFile::link(area_->filePath("elsewhere"), runtimePath));
  } else {
    chmod(QFile::encodeName(runtimePath).constData(), runtime.toUInt(nullptr, 8));
  }
  if (ownInTemp == "file") {
    QFile file(ownPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
  } else if (ownInTemp == "link") {
    QVERIFY(QFile::link(area_->filePath("elsewhere"), ownPath));
  } else if (!ownInTemp.isEmpty()) {
    QVERIFY(QDir().mkdir(ownPath));
    chmod(QFile::encodeName(ownPath).constData(), ownInTemp.toUInt(nullptr, 8));
  }

  const QString name = InstanceServerName();
  if (expected.isEmpty()) {
    QVERIFY2(name.isEmpty(), qPrintable(name));
    // Without a private folder the windows do not meet, and the program starts as ever.
    QVERIFY(!HandToRunningInstance(name, {}));
    return;
  }
  const QString folder = expected == "runtime" ? runtimePath : ownPath;
  QCOMPARE(QFileInfo(name).path(), folder);
  QCOMPARE(ModeOf(folder), mode_t{S_IFDIR | 0700});
  QVERIFY(IsPrivateFolder(folder));

  // A window listens there, and a second start finds it.
  folder_->writeSettings();
  startSession();
  InstanceServer server(name);
  session_->Serve(server);
  QVERIFY(server.Listening());
  QVERIFY(QFileInfo(name).exists());
  QVERIFY(HandToRunningInstance(name, {}));
}

// The check the server makes of every connection, on both kinds of peer.
void SingleInstanceTest::peerCheck() {
  int pair[2];
  QVERIFY(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
  QVERIFY(PeerIsThisUser(pair[0]));
  QVERIFY(PeerIsThisUser(pair[1]));
  close(pair[0]);
  close(pair[1]);
  QVERIFY(!PeerIsThisUser(-1));

  if (geteuid() != 0) {
    QSKIP("a peer of another user needs root to make");
  }
  // The folder must let the other user through for the test's connection.
  QVERIFY(chmod(QFile::encodeName(area_->path()).constData(), 0711) == 0);
  QVERIFY(PeerOfAnotherUserIsRefused(area_->path()));
}

// Should the socket ever be reachable by another user, what that user sends is not read: only
// this user's own hand-over reaches the window, with nothing waiting behind it.
void SingleInstanceTest::anotherUsersConnectionIsClosedUnread() {
  if (geteuid() != 0) {
    QSKIP("a connection of another user needs root to make");
  }
  startListening();
  const QByteArray runtime = QFile::encodeName(area_->filePath("runtime"));
  QVERIFY(chmod(QFile::encodeName(area_->path()).constData(), 0711) == 0);
  QVERIFY(chmod(runtime.constData(), 0711) == 0);
  QVERIFY(chmod(QFile::encodeName(name_).constData(), 0777) == 0);

  QVERIFY(SendAsAnotherUser(name_, QFile::encodeName(folder_->path("downloads/moss.rcm")) + '\0'));
  QVERIFY(HandToRunningInstance(name_, {folder_->path("downloads/fern.rcm")}));
  QTRY_VERIFY(confirmationShown());
  QCOMPARE(confirmedFiles(), QStringList{"fern.rcm"});
  QVERIFY(!waitingNote().isVisible());
}

// `vexim` without files where a window runs: that window comes back from the taskbar and to the
// front, a dialog of it with the keyboard, and the second start ends with 0 and no window.
void SingleInstanceTest::plainStartRaisesTheRunningWindow_data() {
  QTest::addColumn<bool>("minimized");
  QTest::addColumn<bool>("withAbout");

  QTest::newRow("behind another window") << false << false;
  QTest::newRow("minimized") << true << false;
  QTest::newRow("About open, minimized") << true << true;
  QTest::newRow("About open, behind another window") << false << true;
}

void SingleInstanceTest::plainStartRaisesTheRunningWindow() {
  QFETCH(bool, minimized);
  QFETCH(bool, withAbout);
  startListening();
  QWidget& about = *session_->about;
  if (withAbout) {
    QTest::mouseClick(&Child<QPushButton>(main(), "Button5"), Qt::LeftButton);
    QTRY_VERIFY(about.isVisible());
  }
  QWidget other;
  other.setWindowTitle("Another program");
  other.show();
  other.activateWindow();
  QTRY_COMPARE(QApplication::activeWindow(), &other);
  if (minimized) {
    main().showMinimized();
    QTRY_VERIFY(main().isMinimized());
  }

  QProcess second;
  second.start(QStringLiteral(VEXIM_PROGRAM), {});
  QVERIFY(second.waitForStarted());
  QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
  QCOMPARE(second.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.exitCode(), 0);

  QWidget* front = withAbout ? &about : static_cast<QWidget*>(&main());
  QTRY_COMPARE(QApplication::activeWindow(), front);
  QVERIFY(!main().isMinimized());
  QVERIFY(main().isVisible());
  QVERIFY(front->isVisible());
  if (withAbout) {
    QVERIFY(!main().isEnabled());
    QVERIFY(about.isAncestorOf(QApplication::focusWidget()));
  }
  QVERIFY(!confirmationShown());
}

// A download handed over while a dialog is open leaves the keyboard in that dialog, shows as
// waiting on the main window, and is offered once the dialog is closed.
void SingleInstanceTest::filesUnderADialogWait_data() {
  QTest::addColumn<bool>("picker");  // the directory picker over Setup, else About

  QTest::newRow("About") << false;
  QTest::newRow("directory picker over Setup") << true;
}

void SingleInstanceTest::filesUnderADialogWait() {
  QFETCH(bool, picker);
  startListening();
  QWidget* front = nullptr;
  if (picker) {
    QTest::mouseClick(&Child<QPushButton>(main(), "Button4"), Qt::LeftButton);
    QTRY_VERIFY(session_->setup->isVisible());
    QTest::mouseClick(&Child<QPushButton>(*session_->setup, "Button3"), Qt::LeftButton);
    front = session_->directoryPicker.get();
  } else {
    QTest::mouseClick(&Child<QPushButton>(main(), "Button5"), Qt::LeftButton);
    front = session_->about.get();
  }
  QTRY_VERIFY(front->isVisible());
  QTRY_COMPARE(QApplication::activeWindow(), front);
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus != nullptr && front->isAncestorOf(focus));
  QVERIFY(!waitingNote().isVisible());

  QVERIFY(HandToRunningInstance(name_, {folder_->path("downloads/fern.rcm")}));
  QTRY_VERIFY(waitingNote().isVisible());
  QCOMPARE(waitingNote().text(), QStringLiteral("1 download waiting"));
  QCOMPARE(waitingNote().accessibleName(), QStringLiteral("1 download waiting"));
  QCOMPARE(QApplication::activeWindow(), front);
  QCOMPARE(QApplication::focusWidget(), focus);
  QVERIFY(!confirmationShown());

  QVERIFY(HandToRunningInstance(name_, {folder_->path("downloads/moss.rcm")}));
  QTRY_COMPARE(waitingNote().text(), QStringLiteral("2 downloads waiting"));
  QCOMPARE(QApplication::focusWidget(), focus);
  // Whole in the gap between the two group boxes, which it never covers.
  QVERIFY(QFontMetrics(waitingNote().font()).horizontalAdvance(waitingNote().text()) <=
          waitingNote().width());
  QCOMPARE(waitingNote().geometry().intersected(Child<QWidget>(main(), "GroupBox1").geometry()),
           QRect());
  QCOMPARE(waitingNote().geometry().intersected(Child<QWidget>(main(), "GroupBox2").geometry()),
           QRect());
  QCOMPARE(waitingNote().geometry().intersected(Child<QWidget>(main(), "BitBtn1").geometry()),
           QRect());

  // Closing the dialog (and Setup under the picker) lets the first download be offered.
  if (picker) {
    QTest::mouseClick(&Child<QPushButton>(*front, "Button2"), Qt::LeftButton);
    QTest::mouseClick(&Child<QPushButton>(*session_->setup, "Button2"), Qt::LeftButton);
  } else {
    QTest::mouseClick(&Child<QPushButton>(*front, "Button1"), Qt::LeftButton);
  }
  QTRY_VERIFY(confirmationShown());
  QCOMPARE(confirmedFiles(), QStringList{"fern.rcm"});
  QCOMPARE(waitingNote().text(), QStringLiteral("1 download waiting"));
}

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
