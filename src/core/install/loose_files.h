// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files the user gave by path, read as the entries of an archive are: each file by its own
// name, and the files of a given folder at any depth, its sub-folders flattened. The files are
// only read, so an install copies them and leaves them where they are.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/install/entry_source.h"
#include "core/platform/platform.h"

namespace vexim {

class LooseFileSource final : public EntrySource {
 public:
  LooseFileSource(platform::System& system, std::vector<std::string> paths);

  const std::string& Name() const override { return name_; }
  bool Reopen() override;
  bool Next(SourceEntry& entry) override;
  std::ptrdiff_t Read(char* buffer, std::size_t size) override;
  std::uint64_t PackedBytesRead() const override { return read_; }
  std::optional<std::uint64_t> PackedSize() const override { return std::nullopt; }
  std::optional<SourceFailure> Failure() const override { return failure_; }

 private:
  struct Folder {
    std::string path;
    std::unique_ptr<platform::Directory> listing;
    int depth = 0;
  };

  platform::System& system_;
  std::vector<std::string> paths_;
  std::string name_;
  std::size_t nextPath_ = 0;
  std::vector<Folder> folders_;  // the folders being listed, innermost last
  std::string current_;          // the current entry, when it is a file
  bool currentIsFile_ = false;
  std::unique_ptr<platform::InputFile> file_;
  bool opened_ = false;
  std::uint64_t read_ = 0;
  std::optional<SourceFailure> failure_;
};

}  // namespace vexim
