// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file system that fails on purpose: wraps the real one and makes the k-th operation of one
// kind fail, as a full disk, a pulled drive or a refused access would.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/platform.h"

namespace vexim::testing {

// What can be made to fail. FileOpen covers every open: a file, a directory, and the fresh
// opening of a directory that a rewind makes. DirectoryRead is one step of a listing (the
// step that finds the end included). Replace is the settings file's one-step replacement.
// Create is the making of a new file, as a full disk refuses it; Write is one write into a new
// file.
enum class Operation { Rename, Delete, DirectoryRead, FileOpen, Replace, Create, Write };

class FaultySystem final : public platform::System {
 public:
  explicit FaultySystem(platform::System& real) : real_(real) {}

  // Makes the k-th operation (counted from 1) of `kind` fail; 0 fails nothing. A directory or
  // file that an injected failure met gives `reason` as the system's words for it.
  void FailAt(Operation kind, int k, std::string reason = {}) {
    kind_ = kind;
    failAt_ = k;
    count_ = 0;
    failed_.clear();
    reason_ = std::move(reason);
  }
  const std::string& Reason() const { return reason_; }
  // Whether the failure has been met.
  bool Failed() const { return failAt_ > 0 && count_ >= failAt_; }
  // What failed: "open PATH", "read DIRECTORY", "rename PATH", "delete PATH", "replace PATH" or
  // "create PATH".
  const std::string& FailedOperation() const { return failed_; }
  // Counts an operation of `kind` on `what`; false when it is the one to fail.
  bool Allow(Operation kind, std::string_view what);

  std::unique_ptr<platform::Directory> OpenDirectory(const std::string& path) override;
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& path) override;
  std::optional<platform::FileStatus> Status(const std::string& path) override {
    return real_.Status(path);
  }
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    return Allow(Operation::Replace, "replace " + path) && real_.ReplaceFile(path, contents);
  }
  bool MakeDirectory(const std::string& path) override { return real_.MakeDirectory(path); }
  bool RemoveEmptyDirectory(const std::string& path) override {
    return real_.RemoveEmptyDirectory(path);
  }
  std::string LastError() const override { return real_.LastError(); }
  std::optional<std::uint64_t> FreeSpace(const std::string& path) override {
    return real_.FreeSpace(path);
  }
  std::unique_ptr<platform::WriteWatch> WatchWrites(
      const std::vector<std::string>& folders) override {
    return real_.WatchWrites(folders);
  }
  bool SameDirectory(const std::string& a, const std::string& b) override {
    return real_.SameDirectory(a, b);
  }
  bool SameFileSystem(const std::string& a, const std::string& b) override {
    return real_.SameFileSystem(a, b);
  }
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }
  std::string AbsolutePath(const std::string& path) override { return real_.AbsolutePath(path); }
  bool ChangeDirectory(const std::string& path) override { return real_.ChangeDirectory(path); }
  std::string HomeDirectory() override { return real_.HomeDirectory(); }
  std::string DefaultGameDirectory() override { return real_.DefaultGameDirectory(); }
  std::vector<std::string> PickableRoots() override { return real_.PickableRoots(); }
  platform::ProcessStart StartProcess(const std::string& program,
                                      const std::vector<std::string>& arguments) override {
    return real_.StartProcess(program, arguments);
  }

 private:
  platform::System& real_;
  Operation kind_ = Operation::Rename;
  int failAt_ = 0;
  int count_ = 0;
  std::string failed_;
  std::string reason_;
};

}  // namespace vexim::testing
