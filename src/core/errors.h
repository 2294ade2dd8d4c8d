#pragma once

#include <string_view>

namespace vexim {

using ErrorCode = unsigned;
// The role of the window held disabled while an error is shown: 1 main window, 2 About,
// 3 Setup, 4 Map Info, 5 delete confirmation, 7 directory picker, 8 backup prompt; any other
// value holds none.
using ErrorOwner = int;

inline constexpr ErrorOwner kOwnerNone = 0;
inline constexpr ErrorOwner kOwnerMainWindow = 1;
inline constexpr ErrorOwner kOwnerAbout = 2;
inline constexpr ErrorOwner kOwnerSetup = 3;
inline constexpr ErrorOwner kOwnerMapInfo = 4;
inline constexpr ErrorOwner kOwnerDeleteConfirmation = 5;
inline constexpr ErrorOwner kOwnerDirectoryPicker = 7;
inline constexpr ErrorOwner kOwnerBackupPrompt = 8;

inline constexpr ErrorCode kErrorNoDirectory = 0;
inline constexpr ErrorCode kErrorNoFile = 1;
inline constexpr ErrorCode kErrorCannotMove = 2;
inline constexpr ErrorCode kErrorCannotDelete = 3;
inline constexpr ErrorCode kErrorStockLevel = 4;
inline constexpr ErrorCode kErrorNoGame = 5;
inline constexpr ErrorCode kErrorOtherDrive = 6;
inline constexpr ErrorCode kErrorCannotMakeBackup = 7;
inline constexpr ErrorCode kErrorMapGone = 8;

std::string_view ErrorMessage(ErrorCode code);

class Library;
// Raises an error the one way the program does: the owner first, then the message.
void RaiseError(Library& library, ErrorOwner owner, ErrorCode code);

}  // namespace vexim
