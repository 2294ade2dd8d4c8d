// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A system that hands every call to another one. Whatever changes only a few of the system's
// calls derives from it and overrides those: the windows' Trash, and the tests' doubles that
// fail, stop, hold or keep no state folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/platform.h"

namespace vexim::platform {

// Passes each System call unchanged to the system given at construction, so a derived class
// changes just what it overrides. Calls made through this object, as MakeDirectories makes them,
// reach those overrides; calls the real system makes on itself do not. Calls that have a default
// in System are forwarded too: the compiler would not report one left out, and the default would
// quietly answer instead of the real system.
class ForwardingSystem : public System {
 public:
  explicit ForwardingSystem(System& real) : real_(real) {}

  System& Real() const { return real_; }

  // The directory comes from the real system as it is, so work done through it bypasses this
  // object. To change a move or a deletion, an override has to return a Directory of its own.
  std::unique_ptr<Directory> OpenDirectory(const std::string& path) override {
    return real_.OpenDirectory(path);
  }
  std::unique_ptr<InputFile> OpenFile(const std::string& path) override {
    return real_.OpenFile(path);
  }
  std::optional<FileStatus> Status(const std::string& path) override { return real_.Status(path); }
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    return real_.ReplaceFile(path, contents);
  }
  bool MakeDirectory(const std::string& path) override { return real_.MakeDirectory(path); }
  bool RemoveEmptyDirectory(const std::string& path) override {
    return real_.RemoveEmptyDirectory(path);
  }
  // Gives the real system's words. An override that fails without calling the real system needs
  // its own LastError too, or callers read the reason for some earlier call.
  std::string LastError() const override { return real_.LastError(); }
  std::optional<std::uint64_t> FreeSpace(const std::string& path) override {
    return real_.FreeSpace(path);
  }
  bool SameFileSystem(const std::string& a, const std::string& b) override {
    return real_.SameFileSystem(a, b);
  }
  bool SameDirectory(const std::string& a, const std::string& b) override {
    return real_.SameDirectory(a, b);
  }
  std::optional<TrashedFile> MoveToTrash(const std::string& path) override {
    return real_.MoveToTrash(path);
  }
  bool RestoreFromTrash(const TrashedFile& file, const std::string& path) override {
    return real_.RestoreFromTrash(file, path);
  }
  std::unique_ptr<WriteWatch> WatchWrites(const std::vector<std::string>& folders) override {
    return real_.WatchWrites(folders);
  }
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }
  std::string AbsolutePath(const std::string& path) override { return real_.AbsolutePath(path); }
  bool ChangeDirectory(const std::string& path) override { return real_.ChangeDirectory(path); }
  std::string HomeDirectory() override { return real_.HomeDirectory(); }
  std::string StateDirectory() override { return real_.StateDirectory(); }
  std::string SetsDirectory() override { return real_.SetsDirectory(); }
  // System's default says true without syncing anything; with it, MakeDirectories would report a
  // new folder as durable when nothing had made it so.
  bool SyncDirectory(const std::string& path) override { return real_.SyncDirectory(path); }
  bool SyncFilesIn(const std::string& path) override { return real_.SyncFilesIn(path); }
  std::int64_t FileTimeNow() override { return real_.FileTimeNow(); }
  std::string DefaultGameDirectory() override { return real_.DefaultGameDirectory(); }
  std::vector<std::string> PickableRoots() override { return real_.PickableRoots(); }
  ProcessStart StartProcess(const std::string& program,
                            const std::vector<std::string>& arguments) override {
    return real_.StartProcess(program, arguments);
  }

 protected:
  // Not owned: the real system must outlive this object. Overrides reach it here to fall back on
  // the real call.
  System& real_;
};

}  // namespace vexim::platform
