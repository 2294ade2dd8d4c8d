#include "window_test.h"

#include <QTest>

#include "main_window.h"
#include "map_list.h"
#include "platform/platform.h"

namespace vexim::uitest {

void WindowTest::makeFolder() {
  folder_ = std::make_unique<WorkingFolder>();
  QVERIFY(folder_->isValid());
}

void WindowTest::createSession() {
  session_ = std::make_unique<Session>(platform::NativeSystem());
}

void WindowTest::startSession() {
  createSession();
  QVERIFY(QTest::qWaitForWindowExposed(session_->mainWindow.get()));
  QTRY_VERIFY(StartedUp(*session_));
}

void WindowTest::endSession() {
  session_.reset();
  folder_.reset();
}

MainWindow& WindowTest::main() const {
  return *session_->mainWindow;
}

MapListBox& WindowTest::left() const {
  return Child<MapListBox>(main(), "ListBox1");
}

MapListBox& WindowTest::right() const {
  return Child<MapListBox>(main(), "ListBox2");
}

}  // namespace vexim::uitest
