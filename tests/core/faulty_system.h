#pragma once

// A file system that fails on purpose: wraps the real one and makes the k-th operation of one
// kind fail, as a full disk, a pulled drive or a refused access would.

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vexim::testing {

enum class Operation { Rename, Delete, DirectoryRead, FileOpen };

class FaultySystem final : public platform::System {
 public:
  explicit FaultySystem(platform::System& real) : real_(real) {}

  // Makes the k-th operation (counted from 1) of `kind` fail; 0 fails nothing.
  void FailAt(Operation kind, int k) {
    kind_ = kind;
    failAt_ = k;
    count_ = 0;
  }
  // Whether the failure has been met.
  bool Failed() const { return failAt_ > 0 && count_ >= failAt_; }
  // Counts an operation of `kind`; false when it is the one to fail.
  bool Allow(Operation kind);

  std::unique_ptr<platform::Directory> OpenDirectory(const std::string& path) override;
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& path) override;
  std::optional<platform::FileStatus> Status(const std::string& path) override {
    return real_.Status(path);
  }
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    return real_.ReplaceFile(path, contents);
  }
  bool MakeDirectory(const std::string& path) override { return real_.MakeDirectory(path); }
  bool SameFileSystem(const std::string& a, const std::string& b) override {
    return real_.SameFileSystem(a, b);
  }
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }
  bool ChangeDirectory(const std::string& path) override { return real_.ChangeDirectory(path); }
  std::string HomeDirectory() override { return real_.HomeDirectory(); }
  bool StartProcess(const std::string& program,
                    const std::vector<std::string>& arguments) override {
    return real_.StartProcess(program, arguments);
  }

 private:
  platform::System& real_;
  Operation kind_ = Operation::Rename;
  int failAt_ = 0;
  int count_ = 0;
};

}  // namespace vexim::testing
