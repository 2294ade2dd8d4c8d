// SPDX-License-Identifier: GPL-3.0-or-later
#include "session.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "about_dialog.h"
#include "backup_prompt.h"
#include "delete_confirmation.h"
#include "directory_picker.h"
#include "error_dialog.h"
#include "install_flow.h"
#include "main_window.h"
#include "map_info_dialog.h"
#include "setup_dialog.h"
#include "window_frame.h"

namespace vexim {

Session::Session(platform::System& system) : windows(*this), library(system, windows) {
  LoadFormResources();
  mainWindow = std::make_unique<MainWindow>(*this);
  about = std::make_unique<AboutDialog>(*this);
  setup = std::make_unique<SetupDialog>(*this);
  mapInfo = std::make_unique<MapInfoDialog>(*this);
  deleteConfirmation = std::make_unique<DeleteConfirmation>(*this);
  errorDialog = std::make_unique<ErrorDialog>(*this);
  directoryPicker = std::make_unique<DirectoryPicker>(*this);
  backupPrompt = std::make_unique<BackupPrompt>(*this);

  // The dialogs stay above the main window, so that one cannot hide behind the window it
  // holds disabled. The picker belongs to Setup, which opens it.
  KeepAbove(*about, *mainWindow);
  KeepAbove(*setup, *mainWindow);
  KeepAbove(*mapInfo, *mainWindow);
  KeepAbove(*deleteConfirmation, *mainWindow);
  KeepAbove(*errorDialog, *mainWindow);
  KeepAbove(*directoryPicker, *setup);
  KeepAbove(*backupPrompt, *mainWindow);
  install = std::make_unique<InstallFlow>(*this);
  QObject::connect(install.get(), &InstallFlow::waitingChanged, mainWindow.get(),
                   &MainWindow::ShowDownloadsWaiting);

  mainWindow->show();
}

Session::~Session() = default;

QWidget* Session::WindowOfOwner(ErrorOwner owner) const {
  switch (owner) {
    case ErrorOwner::kMainWindow:
      return mainWindow.get();
    case ErrorOwner::kAbout:
      return about.get();
    case ErrorOwner::kSetup:
      return setup.get();
    case ErrorOwner::kMapInfo:
      return mapInfo.get();
    case ErrorOwner::kDeleteConfirmation:
      return deleteConfirmation.get();
    case ErrorOwner::kDirectoryPicker:
      return directoryPicker.get();
    case ErrorOwner::kBackupPrompt:
      return backupPrompt.get();
    default:
      return nullptr;
  }
}

namespace {

// Whether `window` stands above `main`, directly or over another dialog (KeepAbove, or the
// parent of a message box).
bool Above(const QWidget& window, const QWidget& main) {
  const QWindow* handle = window.windowHandle();
  for (const QWindow* under = handle != nullptr ? handle->transientParent() : nullptr;
       under != nullptr; under = under->transientParent()) {
    if (under == main.windowHandle()) {
      return true;
    }
  }
  return false;
}

}  // namespace

QWidget* Session::FrontWindow() const {
  MainWindow& main = *mainWindow;
  if (QWidget* modal = QApplication::activeModalWidget();
      modal != nullptr && modal->isVisible() && Above(*modal, main)) {
    return modal;
  }
  if (main.isEnabled()) {
    return &main;
  }
  // A dialog disables the window that opened it, so of a chain of dialogs (Setup and its
  // picker, a dialog and an error over it) only the last one is enabled.
  QWidget* front = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = window->windowType();
    if (!window->isVisible() || !window->isEnabled() ||
        (type != Qt::Window && type != Qt::Dialog) || !Above(*window, main)) {
      continue;
    }
    if (window == QApplication::activeWindow()) {
      return window;
    }
    front = front != nullptr ? front : window;
  }
  return front != nullptr ? front : &main;
}

void Session::BringToFront() {
  MainWindow& main = *mainWindow;
  // The dialogs come back with the main window (KeepAbove), and go down with it.
  main.showNormal();
  main.raise();
  QWidget* front = FrontWindow();
  if (front != &main) {
    if (front->isMinimized()) {
      front->showNormal();
    }
    front->raise();
  }
  front->activateWindow();
}

void Session::KeepKeyboardInFront(QWidget& window) {
  if (!window.isActiveWindow()) {
    return;
  }
  // Looked at again once the window system is done with the change: a dialog that is being
  // opened or put away makes the same changes in passing.
  QTimer::singleShot(0, &window, [this, held = QPointer<QWidget>(&window)] {
    if (held == nullptr || !held->isActiveWindow() || !held->isVisible()) {
      return;
    }
    const bool blocked = !held->isEnabled() || QApplication::activeModalWidget() != nullptr;
    if (blocked && FrontWindow() != held) {
      BringToFront();
    }
  });
}

}  // namespace vexim
