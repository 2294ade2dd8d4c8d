// SPDX-License-Identifier: GPL-3.0-or-later
#include "library.h"

#include "user_interface.h"

namespace vexim {

Library::Library(platform::System& system, UserInterface& windows)
    : system(system), windows(windows), settings(DefaultSettings(system)) {}

void RaiseError(Library& library, ErrorOwner owner, ErrorCode code, const std::string& detail) {
  library.windows.ShowError(owner, code, detail);
}

// Brackets folder work by scope: the destructor makes the closing call on every return path, early
// ones included. The window object must outlive this guard, which keeps a reference to it.
OwnFolderWork::OwnFolderWork(Library& library) : windows_(library.windows) {
  windows_.BeginFolderWork();
}

OwnFolderWork::~OwnFolderWork() {
  windows_.EndFolderWork();
}

}  // namespace vexim
