// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything the program keeps for the whole run: the core's state, the windows' side of the
// core's interface and the eight forms. The start-up makes one; each window test makes its own.
//
// The session is the one place where windows meet: each window knows only the window it opens
// over and the parts of the core it works with, and says what the user asked for through its
// signals; the session connects those signals to the window that answers them.

#include <memory>

#include "core/errors.h"
#include "core/operations/library.h"
#include "ui/desktop_trash.h"
#include "ui/player_notes.h"
#include "ui/qt_user_interface.h"

class QWidget;

namespace vexim {

class MainWindow;
class AboutDialog;
class SetupDialog;
class MapInfoDialog;
class DeleteConfirmation;
class ErrorDialog;
class DirectoryPicker;
class BackupPrompt;
class ShortcutsWindow;
class InstallFlow;
class Dialog;
class InstanceServer;
class MapSetFlow;
class MapSetsWindow;
class SetNameDialog;
class DuplicatesWindow;

class Session {
 public:
  // Creates the eight forms in order and shows the main window, whose start-up timer begins to
  // run at once. The program works on `system` with the desktop's Trash.
  explicit Session(platform::System& system);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The window an error owner code names, or none.
  QWidget* WindowOfOwner(ErrorOwner owner) const;

  // The window the user works in: the dialog or message that holds the main window, else the
  // main window itself.
  QWidget* FrontWindow() const;
  // Shows the program again, minimized or not, raised and active, with the keyboard in the
  // front window.
  void BringToFront();
  // A click on a window that a dialog or message holds makes it active under a window manager,
  // and leaves the keyboard with a window that does not answer: the front window takes the
  // activation back. Called on every change of `window`'s activation.
  void KeepKeyboardInFront(QWidget& window);

  // Starts handed over by `server` bring the program to the front and offer their files for
  // the game folder (a map set file: to apply it).
  void Serve(InstanceServer& server);

  // Declared before the library, which keeps a reference to them.
  DesktopTrash trash;
  QtUserInterface userInterface;
  Library library;
  // The player's notes on the maps, from the library file in the data folder.
  PlayerNotes notes{library};

  std::unique_ptr<MainWindow> mainWindow;                  // main window
  std::unique_ptr<AboutDialog> about;                      // About
  std::unique_ptr<SetupDialog> setup;                      // Setup
  std::unique_ptr<MapInfoDialog> mapInfo;                  // Map Info
  std::unique_ptr<DeleteConfirmation> deleteConfirmation;  // delete confirmation
  std::unique_ptr<ErrorDialog> errorDialog;                // error dialog
  std::unique_ptr<DirectoryPicker> directoryPicker;        // directory picker
  std::unique_ptr<BackupPrompt> backupPrompt;              // backup directory prompt
  // Installs from downloads dropped on the lists or given on the command line.
  std::unique_ptr<InstallFlow> install;
  // Map sets: the game folder saved as one, a set file applied, and the saved sets' window
  // with the dialog that renames one.
  std::unique_ptr<MapSetFlow> mapSetFlow;
  std::unique_ptr<MapSetsWindow> mapSets;
  std::unique_ptr<SetNameDialog> renameSet;
  std::unique_ptr<ShortcutsWindow> shortcuts;
  // Find Duplicates, beside the main window.
  std::unique_ptr<DuplicatesWindow> duplicates;

 private:
  void ConnectUserInterface();
  void ConnectWindows();
  // What every dialog asks of the session: where the user works, and the activation back.
  void Connect(Dialog& dialog);
  void ConnectMapSets();
};

}  // namespace vexim
