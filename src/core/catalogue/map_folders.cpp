// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/library.h"

#include "core/user_interface.h"

namespace vexim {

Library::Library(platform::System& system, UserInterface& userInterface)
    : system(system), userInterface(userInterface), settings(DefaultSettings(system)) {}

void RaiseError(Library& library, ErrorOwner owner, ErrorCode code, const std::string& detail) {
  library.userInterface.ShowError(owner, code, detail);
}

OwnFolderWork::OwnFolderWork(Library& library) : userInterface_(library.userInterface) {
  userInterface_.BeginFolderWork();
}

OwnFolderWork::~OwnFolderWork() {
  userInterface_.EndFolderWork();
}

}  // namespace vexim
