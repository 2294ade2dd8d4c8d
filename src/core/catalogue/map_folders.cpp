// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/map_folders.h"

#include "core/user_interface.h"

namespace vexim {

// Starts the folders' shared state from default settings, passes errors to the user interface, and
// brackets folder work with begin and end calls.
MapFolders::MapFolders(platform::System& system, UserInterface& userInterface)
    : system(system), userInterface(userInterface), settings(DefaultSettings(system)) {}

void RaiseError(MapFolders& folders, ErrorOwner owner, ErrorCode code, const std::string& detail) {
  folders.userInterface.ShowError(owner, code, detail);
}

OwnFolderWork::OwnFolderWork(MapFolders& folders) : userInterface_(folders.userInterface) {
  userInterface_.BeginFolderWork();
}

// Runs on early returns too, as when RefreshCatalogue cannot open a folder, so each begin gets its
// end.
OwnFolderWork::~OwnFolderWork() {
  userInterface_.EndFolderWork();
}

}  // namespace vexim
