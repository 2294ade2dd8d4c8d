// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Temporary folders for the tests, built from short tables of file names and contents.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexim::testing {

struct FileSpec {
  std::string name;
  std::string contents;
};

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // A path under the root; `relative` is written with '/', which becomes the system's separator.
  std::string Path(const std::string& relative) const;

  // Makes a folder (and its parents) under the root; gives its full path.
  std::string MakeFolder(const std::string& relative) const;
  void Write(const std::string& relative, const std::string& contents) const;
  void WriteAll(const std::string& folder, const std::vector<FileSpec>& files) const;

 private:
  std::string root_;
};

// Points the state folder the platform gives (XDG_STATE_HOME; LOCALAPPDATA on Windows) at
// `path` for as long as it lives, so that the operations' journals stay in a test's own tree.
class ScopedStateFolder {
 public:
  explicit ScopedStateFolder(const std::string& path);
  ~ScopedStateFolder();
  ScopedStateFolder(const ScopedStateFolder&) = delete;
  ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

 private:
  std::optional<std::string> previous_;
};

// A map descriptor whose second line names the level, CR LF line breaks.
std::string Descriptor(const std::string& levelName);

// Every regular file and link under a folder, by name, with its bytes (a link: "-> target").
std::map<std::string, std::string> Snapshot(const std::string& folder);
std::string ReadWhole(const std::string& path);
bool Exists(const std::string& path);

// Takes away every write bit (on Windows: sets the read-only mark), or gives the owner's back.
void MakeReadOnly(const std::string& path);
void MakeWritable(const std::string& path);

}  // namespace vexim::testing
