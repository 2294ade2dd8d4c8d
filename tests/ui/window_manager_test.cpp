// SPDX-License-Identifier: GPL-3.0-or-later
// The windows under a real X server and window manager: the frame each window asks the window
// manager for, a dialog minimized through the window manager, and the install's confirmation
// taking the keyboard. The test starts its own Xvfb and openbox, and ends them; on a machine
// without Xvfb it is skipped.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/map_side.h"
#include "core/platform/platform.h"
#include "ui/install_dialog.h"
#include "ui/install_flow.h"
#include "ui/main_window.h"
#include "ui/session.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

// An X server with a window manager, for this run of the test only.
class XSession {
 public:
  enum class Outcome { kStarted, kNoXvfb, kFailed };

  XSession() = default;
  ~XSession() {
    Stop(windowManager_);
    Stop(server_);
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  Outcome Start() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
      problem_ = QStringLiteral("no Xvfb on this machine");
      return Outcome::kNoXvfb;
    }
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
      problem_ = QStringLiteral("Xvfb is here but openbox is not (scripts/install-deps adds it)");
      return Outcome::kFailed;
    }

    // The server picks a free display itself and writes its number down a pipe.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
      problem_ = QStringLiteral("no pipe for Xvfb");
      return Outcome::kFailed;
    }
    const std::string displayFd = std::to_string(pipeEnds[1]);
    server_ =
        Spawn(xvfb, {"-displayfd", displayFd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
              pipeEnds[0]);
    close(pipeEnds[1]);
    std::string display;
    pollfd reading = {pipeEnds[0], POLLIN, 0};
    char digit = 0;
    while (server_ > 0 && poll(&reading, 1, 20000) > 0 && read(pipeEnds[0], &digit, 1) == 1 &&
           digit != '\n') {
      display += digit;
    }
    close(pipeEnds[0]);
    if (display.empty()) {
      problem_ = QStringLiteral("Xvfb did not start");
      return Outcome::kFailed;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);

    windowManager_ = Spawn(openbox, {"--sm-disable"}, -1);
    if (windowManager_ <= 0) {
      problem_ = QStringLiteral("openbox did not start");
      return Outcome::kFailed;
    }
    return Outcome::kStarted;
  }

  const QString& problem() const { return problem_; }

 private:
  // Starts `program` with its output dropped; it dies with this process whatever happens.
  static pid_t Spawn(const QString& program, std::initializer_list<std::string> arguments,
                     int closeInChild) {
    const QByteArray path = QFile::encodeName(program);
    const pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (closeInChild >= 0) {
        close(closeInChild);
      }
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, STDIN_FILENO);
      dup2(nothing, STDOUT_FILENO);
      dup2(nothing, STDERR_FILENO);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(path.constData()));
      for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      execv(path.constData(), argv.data());
      _exit(127);
    }
    return child;
  }

  static void Stop(pid_t child) {
    if (child > 0) {
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
  }

  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  QString problem_;
};

// What the Motif hints say, field by field.
enum : std::uint32_t {
  kHintsFunctions = 1U << 0,
  kHintsDecorations = 1U << 1,

  kFunctionResize = 1U << 1,
  kFunctionMove = 1U << 2,
  kFunctionMinimize = 1U << 3,
  kFunctionMaximize = 1U << 4,
  kFunctionClose = 1U << 5,

  kDecorationBorder = 1U << 1,
  kDecorationResizeHandle = 1U << 2,
  kDecorationTitle = 1U << 3,
  kDecorationMenu = 1U << 4,
  kDecorationMinimize = 1U << 5,
  kDecorationMaximize = 1U << 6,
};

// ICCCM's WM_STATE values.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t Root() {
  return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

xcb_atom_t Atom(const char* name) {
  xcb_connection_t* connection = Connection();
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
          nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The first 32-bit words of a window's property, as many as it has up to `count`.
std::vector<std::uint32_t> Property(xcb_window_t window, const char* name, std::uint32_t count) {
  xcb_connection_t* connection = Connection();
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, count),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32) {
    return {};
  }
  const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {words, words + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_window_t WindowOf(const QWidget& widget) {
  return static_cast<xcb_window_t>(widget.winId());
}

std::optional<std::uint32_t> WmState(const QWidget& widget) {
  const std::vector<std::uint32_t> state = Property(WindowOf(widget), "WM_STATE", 1);
  return state.empty() ? std::nullopt : std::optional(state.front());
}

bool Viewable(const QWidget& widget) {
  xcb_connection_t* connection = Connection();
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
      xcb_get_window_attributes_reply(
          connection, xcb_get_window_attributes(connection, WindowOf(widget)), nullptr),
      &std::free);
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// A request to the window manager, sent to the root window as the conventions say.
void AskWindowManager(const QWidget& widget, const char* message, std::uint32_t first,
                      std::uint32_t second = 0) {
  xcb_client_message_event_t event = {};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = WindowOf(widget);
  event.type = Atom(message);
  event.data.data32[0] = first;
  event.data.data32[1] = second;
  xcb_send_event(Connection(), 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(Connection());
}

bool WindowManagerRunning() {
  return !Property(Root(), "_NET_SUPPORTING_WM_CHECK", 1).empty();
}

QWidget* TopLevel(const QString& name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == name) {
      return window;
    }
  }
  return nullptr;
}

}  // namespace

class WindowManagerTest : public WindowTest {
  Q_OBJECT

 public:
  WindowManagerTest(XSession::Outcome outcome, QString problem)
      : outcome_(outcome), problem_(std::move(problem)) {}

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void frameHints_data();
  void frameHints();
  void dialogMinimizedThroughTheWindowManager();
  void installConfirmationTakesTheKeyboardAndResizes();

 private:
  XSession::Outcome outcome_;
  QString problem_;
};

void WindowManagerTest::initTestCase() {
  if (outcome_ == XSession::Outcome::kNoXvfb) {
    QSKIP(qPrintable(problem_));
  }
  QVERIFY2(outcome_ == XSession::Outcome::kStarted, qPrintable(problem_));
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  QTRY_VERIFY_WITH_TIMEOUT(WindowManagerRunning(), 20000);
}

void WindowManagerTest::init() {
  makeFolder();
  SettingsLines settings;
  settings.stockLevels = false;
  folder_->writeSettings(settings);
  folder_->writeMaps("game", {"map1.rcm=Canyon Run"});
}

void WindowManagerTest::cleanup() {
  endSession();
}

void WindowManagerTest::frameHints_data() {
  QTest::addColumn<QString>("form");
  QTest::addColumn<QString>("owner");  // empty: none
  QTest::addColumn<uint>("functions");
  QTest::addColumn<uint>("decorations");

  const uint dialogFunctions = kFunctionMove;
  const uint dialogDecorations = kDecorationBorder | kDecorationTitle;
  // The main window can be resized and maximized.
  QTest::newRow("main window") << "Form1"
                               << ""
                               << uint{kFunctionResize | kFunctionMove | kFunctionMinimize |
                                       kFunctionMaximize | kFunctionClose}
                               << uint{kDecorationBorder | kDecorationResizeHandle |
                                       kDecorationTitle | kDecorationMenu | kDecorationMinimize |
                                       kDecorationMaximize};
  QTest::newRow("About") << "Form2"
                         << "Form1" << dialogFunctions << dialogDecorations;
  QTest::newRow("Setup") << "Form3"
                         << "Form1" << dialogFunctions << dialogDecorations;
  QTest::newRow("Map Info") << "Form4"
                            << "Form1" << dialogFunctions << dialogDecorations;
  QTest::newRow("Delete Map?") << "Form5"
                               << "Form1" << dialogFunctions << dialogDecorations;
  QTest::newRow("Error") << "Form6"
                         << "Form1" << dialogFunctions << dialogDecorations;
  QTest::newRow("Make Backup Directory?") << "Form8"
                                          << "Form1" << dialogFunctions << dialogDecorations;
  // The one dialog with every title-bar button.
  QTest::newRow("directory picker")
      << "Form7"
      << "Form3"
      << uint{kFunctionResize | kFunctionMove | kFunctionMinimize | kFunctionMaximize |
              kFunctionClose}
      << uint{kDecorationBorder | kDecorationResizeHandle | kDecorationTitle | kDecorationMenu |
              kDecorationMinimize | kDecorationMaximize};
}

// Window managers that honour the Motif hints read both fields; the hints must hold from the
// first showing on, and after the window is shown again.
void WindowManagerTest::frameHints() {
  QFETCH(QString, form);
  QFETCH(QString, owner);
  QFETCH(uint, functions);
  QFETCH(uint, decorations);

  startSession();
  QWidget* window = TopLevel(form);
  QVERIFY(window != nullptr);
  for (int showing = 1; showing <= 2; ++showing) {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const std::vector<std::uint32_t> hints = Property(WindowOf(*window), "_MOTIF_WM_HINTS", 5);
    QCOMPARE(hints.size(), std::size_t{5});
    QCOMPARE(uint{hints[0]}, uint{kHintsFunctions | kHintsDecorations});
    QCOMPARE(uint{hints[1]}, functions);
    QCOMPARE(uint{hints[2]}, decorations);
    const std::vector<std::uint32_t> transientFor =
        Property(WindowOf(*window), "WM_TRANSIENT_FOR", 1);
    if (owner.isEmpty()) {
      QVERIFY(transientFor.empty());
    } else {
      QCOMPARE(transientFor.size(), std::size_t{1});
      QCOMPARE(transientFor.front(), WindowOf(*TopLevel(owner)));
    }
    if (window != session_->mainWindow.get()) {
      window->hide();
    }
  }
}

// Minimized through the window manager (its button or a taskbar), a dialog and the main window
// it holds disabled leave the screen together and come back together.
void WindowManagerTest::dialogMinimizedThroughTheWindowManager() {
  startSession();
  MainWindow& main = *session_->mainWindow;
  QWidget& about = *TopLevel(QStringLiteral("Form2"));
  QTest::mouseClick(&Child<QPushButton>(main, "Button5"), Qt::LeftButton);
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QVERIFY(!main.isEnabled());

  AskWindowManager(about, "WM_CHANGE_STATE", kIconicState);
  QTRY_VERIFY(WmState(about) == kIconicState);
  QTRY_VERIFY(WmState(main) == kIconicState);
  QVERIFY(!Viewable(main));

  // Back through the taskbar: the main window, as a pager asks for it.
  AskWindowManager(main, "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME);
  QTRY_VERIFY(WmState(main) == kNormalState);
  QTRY_VERIFY(Viewable(main));
  QTRY_VERIFY(WmState(about) == kNormalState);
  QTRY_VERIFY(Viewable(about));
  QTRY_VERIFY(!about.isMinimized());
  QVERIFY(!main.isMinimized());
  QVERIFY(!main.isEnabled());

  QTest::mouseClick(&Child<QPushButton>(about, "Button1"), Qt::LeftButton);
  QVERIFY(main.isEnabled());
  // Nothing is left to pull either window down again.
  QTRY_VERIFY(!about.isVisible());
  QVERIFY(Viewable(main));
}

// Files handed over from another window, which has the keyboard: the confirmation comes up
// active, its default button focused, in a frame the user can resize.
void WindowManagerTest::installConfirmationTakesTheKeyboardAndResizes() {
  folder_->writeDescriptor("fern.rcm", "Fern Hollow");
  startSession();
  QWidget other;
  other.setWindowTitle(QStringLiteral("Downloads"));
  other.resize(200, 100);
  other.show();
  QVERIFY(QTest::qWaitForWindowActive(&other));

  session_->install->Offer(GameSide, {folder_->path("fern.rcm")});
  QTRY_VERIFY(session_->install->Dialog() != nullptr && session_->install->Dialog()->isVisible());
  InstallDialog& dialog = *session_->install->Dialog();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  // The window manager writes which window it made active on the root window, which may come a
  // moment after the window itself was told.
  const auto activeWindow = [] {
    const std::vector<std::uint32_t> active = Property(Root(), "_NET_ACTIVE_WINDOW", 1);
    return active.size() == 1 ? active.front() : std::uint32_t{0};
  };
  QTRY_COMPARE(activeWindow(), WindowOf(dialog));
  QCOMPARE(QApplication::focusWidget(), &Child<QPushButton>(dialog, "InstallButton"));
  const std::vector<std::uint32_t> hints = Property(WindowOf(dialog), "_MOTIF_WM_HINTS", 5);
  QCOMPARE(hints.size(), std::size_t{5});
  QCOMPARE(uint{hints[1]}, uint{kFunctionResize | kFunctionMove});
  QCOMPARE(uint{hints[2]}, uint{kDecorationBorder | kDecorationResizeHandle | kDecorationTitle});
  QTest::mouseClick(&Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
}

int main(int argc, char* argv[]) {
  XSession x;
  const XSession::Outcome outcome = x.Start();
  qputenv("QT_QPA_PLATFORM", outcome == XSession::Outcome::kStarted ? "xcb" : "offscreen");
  QApplication app(argc, argv);
  WindowManagerTest test(outcome, x.problem());
  return QTest::qExec(&test, argc, argv);
}

#include "window_manager_test.moc"
