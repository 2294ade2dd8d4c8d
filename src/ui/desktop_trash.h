// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's Trash, for the core: the system the program works on, with Qt taking each file
// to the Trash (QFile::moveToTrash: on Linux the freedesktop.org Trash of the file's own file
// system, files/ beside info/NAME.trashinfo; on Windows the Recycle Bin, $R beside its $I record,
// or by the shell's older call where Qt's way is missing, which tells no place), and a file
// coming back by a rename that never replaces, its record removed after it.

#include <optional>
#include <string>

#include "core/platform/forwarding_system.h"

namespace vexim {

class DesktopTrash final : public platform::ForwardingSystem {
 public:
  explicit DesktopTrash(platform::System& real) : ForwardingSystem(real) {}

  std::optional<platform::TrashedFile> MoveToTrash(const std::string& path) override;
  // Only from a Trash that keeps a record beside each file and told where the file went: a
  // .trashinfo, or the Recycle Bin's $I file.
  bool RestoreFromTrash(const platform::TrashedFile& file, const std::string& path) override;

  // The words for the last refusal of the Trash, where that was the last call to fail here.
  std::string LastError() const override;
  bool MakeDirectory(const std::string& path) override;
  bool RemoveEmptyDirectory(const std::string& path) override;
};

}  // namespace vexim
