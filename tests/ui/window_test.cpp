// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_test.h"

#include <QTest>

#include "about_dialog.h"
#include "backup_prompt.h"
#include "delete_confirmation.h"
#include "directory_picker.h"
#include "error_dialog.h"
#include "main_window.h"
#include "map_info_dialog.h"
#include "map_list.h"
#include "platform/platform.h"
#include "setup_dialog.h"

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
