// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every window test shares: a working folder prepared per test, the program started in
// it as the user starts it, and the two map lists of its main window.

#include <QList>
#include <QObject>
#include <memory>

#include "ui/session.h"
#include "working_folder.h"

namespace vexim {
class MainWindow;
class MapListBox;
}  // namespace vexim

namespace vexim::uitest {

class WindowTest : public QObject {
  Q_OBJECT

 protected:
  // Makes the working folder and enters it; a folder that cannot be made fails the test.
  void makeFolder();
  // Creates the program's windows, as its start-up does; the start-up timer begins to run.
  void createSession();
  // Creates them and waits until the main window is on screen and the start-up has run.
  void startSession();
  // Closes the program, then leaves and removes the working folder.
  void endSession();

  MainWindow& main() const;
  // The eight windows in the order the program creates them, the main window first.
  QList<QWidget*> windows() const;
  MapListBox& left() const;
  MapListBox& right() const;

  std::unique_ptr<WorkingFolder> folder_;
  std::unique_ptr<Session> session_;
};

}  // namespace vexim::uitest
