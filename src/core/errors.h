// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace vexim {

// The number of a message shown to the user. Any number may reach the error dialog; those
// without a message of their own show the fallback text.
enum class ErrorCode : unsigned {
  kNoDirectory = 0,
  kNoFile = 1,
  kCannotMove = 2,
  kCannotDelete = 3,
  kStockLevel = 4,
  kNoGame = 5,
  kOtherDrive = 6,
  kCannotMakeBackup = 7,
  kMapGone = 8,
};

// The window held disabled while an error is shown, by role; any other value holds none.
enum class ErrorOwner {
  kNone = 0,
  kMainWindow = 1,
  kAbout = 2,
  kSetup = 3,
  kMapInfo = 4,
  kDeleteConfirmation = 5,
  kDirectoryPicker = 7,
  kBackupPrompt = 8,
};

// The text of a message; the fallback text for a number without a message of its own. The
// library raises an error through the user interface (RaiseError, in library.h).
std::string_view ErrorMessage(ErrorCode code);

}  // namespace vexim
