// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the program: the application, its eight windows, and the event loop until the main
// window closes.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "core/platform/platform.h"
#include "ui/install_flow.h"
#include "ui/main_window.h"
#include "ui/platform/platform.h"
#include "ui/session.h"
#include "ui/single_instance.h"
#include "ui/window_frame.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Wyldrun Level Manager"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vexim.LevelManager"));
  QApplication::setWindowIcon(vexim::ProgramIcon());
  // Only the main window's closing ends the program, whatever else is still shown.
  QApplication::setQuitOnLastWindowClosed(false);

  // A window that already runs here for this user takes the files, or without files comes to
  // the front; no second window opens.
  const QStringList arguments = vexim::ui_platform::ArgumentsOf(argc, argv);
  const QStringList files = vexim::FilesOfCommandLine(arguments);
  const QString serverName = vexim::InstanceServerName();
  if (vexim::HandToRunningInstance(serverName, files)) {
    return 0;
  }

  try {
    vexim::Session session(vexim::platform::NativeSystem());
    QObject::connect(session.mainWindow.get(), &vexim::MainWindow::closed, &app,
                     &QCoreApplication::quit);
    // Files to open, from the file manager's "Open With": offered once the start-up has run.
    vexim::OfferCommandLine(*session.install, arguments);
    vexim::InstanceServer instances(serverName);
    session.Serve(instances);
    QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QApplication::applicationName(),
                          QString::fromLocal8Bit(error.what()));
  }
  return 0;
}
