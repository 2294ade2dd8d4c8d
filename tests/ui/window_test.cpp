// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_test.h"

#include <QTest>

#include "core/platform/platform.h"
#include "ui/about_dialog.h"
#include "ui/backup_prompt.h"
#include "ui/delete_confirmation.h"
#include "ui/directory_picker.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/map_info_dialog.h"
#include "ui/map_list.h"
#include "ui/setup_dialog.h"

namespace vexim::uitest {

// Fixture for the window tests: it makes a temporary working folder, starts the program's windows
// inside it and gives access to them. The folder comes first, because the session is meant to
// start with that folder as its current directory. main(), windows() and the two list accessors
// dereference session_, so they need createSession() or startSession() before them.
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
  // Runs the event loop while it polls, which lets the start-up timer fire.
  QTRY_VERIFY(StartedUp(*session_));
}

void WindowTest::endSession() {
  // The windows go first, while the test's directory and environment still hold.
  session_.reset();
  folder_.reset();
}

MainWindow& WindowTest::main() const {
  return *session_->mainWindow;
}

QList<QWidget*> WindowTest::windows() const {
  return {session_->mainWindow.get(),
          session_->about.get(),
          session_->setup.get(),
          session_->mapInfo.get(),
          session_->deleteConfirmation.get(),
          session_->errorDialog.get(),
          session_->directoryPicker.get(),
          session_->backupPrompt.get()};
}

MapListBox& WindowTest::left() const {
  return Child<MapListBox>(main(), "ListBox1");
}

MapListBox& WindowTest::right() const {
  return Child<MapListBox>(main(), "ListBox2");
}

}  // namespace vexim::uitest
