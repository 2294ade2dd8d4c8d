// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A Trash in a folder of the test's, laid out as the freedesktop.org desktops lay theirs out:
// files/NAME beside info/NAME.trashinfo. It takes a file in the steps the desktop's library
// takes: a .trashinfo made first under a name that no file and no info in the Trash has, then
// the file renamed into files/ under that name, then the info written, never synced. Every step
// goes through the system it wraps, so that a system below that stops dead stops it anywhere.

#include <optional>
#include <set>
#include <string>

#include "core/platform/platform.h"
#include "forwarding_system.h"

namespace vexim::testing {

class FakeTrashSystem final : public ForwardingSystem {
 public:
  // Makes `folder` with its files/ and info/ folders.
  FakeTrashSystem(platform::System& real, std::string folder);

  std::string FilesFolder() const { return platform::JoinPath(folder_, "files"); }
  std::string InfoFolder() const { return platform::JoinPath(folder_, "info"); }

  // No Trash takes anything, as on a file system that keeps none.
  void TakeNothing(bool nothing) { takesNothing_ = nothing; }
  // The Trash refuses files of this name ("Permission denied"), or gives them back no more.
  void RefuseFile(const std::string& name) { refused_.insert(name); }
  void KeepFile(const std::string& name) { kept_.insert(name); }
  // The Trash takes each file and tells no place for it, as the Recycle Bin's older call.
  void TellNoPlace(bool untold) { untold_ = untold; }

  std::optional<platform::TrashedFile> MoveToTrash(const std::string& path) override;
  bool RestoreFromTrash(const platform::TrashedFile& file, const std::string& path) override;
  std::string LastError() const override { return error_; }

 private:
  std::string folder_;
  bool takesNothing_ = false;
  bool untold_ = false;
  std::set<std::string> refused_;
  std::set<std::string> kept_;
  std::string error_;
};

// The Path= line of a .trashinfo for `path`: percent-encoded, '/' kept.
std::string TrashInfoPathLine(const std::string& path);

}  // namespace vexim::testing
