// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file system that fails on purpose: wraps the real one and makes the k-th operation of one
// kind fail, as a full disk, a pulled drive or a refused access would.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/platform.h"
#include "forwarding_system.h"

namespace vexim::testing {

// What can be made to fail. FileOpen covers every open: a file, a directory, and the fresh
// opening of a directory that a rewind makes. DirectoryRead is one step of a listing (the
// step that finds the end included). Replace is the settings file's one-step replacement.
// Create is the making of a new file, as a full disk refuses it; Write is one write into a new
// file. Read is one read of a file opened for reading, as a bad sector or a pulled drive fails it.
enum class Operation { Rename, Delete, DirectoryRead, FileOpen, Replace, Create, Write, Read };

class FaultySystem final : public ForwardingSystem {
 public:
  explicit FaultySystem(platform::System& real) : ForwardingSystem(real) {}

  // The k-th operation counts on the map folders alone: no journal is kept here.
  std::string StateDirectory() override { return {}; }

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
  // Runs `meddle` right before the k-th operation (counted from 1) of `kind` from now on, as
  // another program acting at that very moment would; the operation then goes ahead, or fails
  // where FailAt says so.
  void MeddleAt(Operation kind, int k, std::function<void()> meddle) {
    meddleKind_ = kind;
    meddleAt_ = k;
    meddleCount_ = 0;
    meddle_ = std::move(meddle);
  }
  // Makes the directory at `path` one that refuses this account every change (RefusesChanges),
  // as a folder without write rights does for an account other than root. Its renames still go
  // through unless FailAt says otherwise: the kernel lets root write there, so the tests inject
  // the refusal that would come with it.
  void RefuseChangesIn(std::string path) { refusingChanges_.insert(std::move(path)); }
  // Every directory takes changes again, as far as it did before RefuseChangesIn.
  void TakeChangesEverywhere() { refusingChanges_.clear(); }
  bool RefusesChangesIn(const std::string& path) const { return refusingChanges_.contains(path); }
  // Whether the failure has been met.
  bool Failed() const { return failAt_ > 0 && count_ >= failAt_; }
  // What failed: "open PATH", "read DIRECTORY", "read PATH", "rename PATH", "delete PATH",
  // "replace PATH" or "create PATH".
  const std::string& FailedOperation() const { return failed_; }
  // Counts an operation of `kind` on `what`; false when it is the one to fail.
  bool Allow(Operation kind, std::string_view what);

  std::unique_ptr<platform::Directory> OpenDirectory(const std::string& path) override;
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& path) override;
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    return Allow(Operation::Replace, "replace " + path) && real_.ReplaceFile(path, contents);
  }

 private:
  Operation kind_ = Operation::Rename;
  int failAt_ = 0;
  int count_ = 0;
  std::string failed_;
  std::string reason_;
  Operation meddleKind_ = Operation::Rename;
  int meddleAt_ = 0;
  int meddleCount_ = 0;
  std::function<void()> meddle_;
  std::set<std::string> refusingChanges_;
};

}  // namespace vexim::testing
