// SPDX-License-Identifier: GPL-3.0-or-later
#include "temp_tree.h"

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/platform/platform.h"

namespace fs = std::filesystem;

namespace vexim::testing {

// A folder of its own under the system's temporary folder: create_directory fails on a name
// that is taken, so a fresh random name is tried until one is free.
TempTree::TempTree() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "vexim-test-" << std::hex << random();
    const fs::path candidate = fs::temp_directory_path() / name.str();
    std::error_code error;
    // A false return covers a taken name and a real failure alike, such as a temporary folder that
    // cannot be written to, so the tries are bounded and the loop ends in the throw below.
    if (fs::create_directory(candidate, error)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
      root_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempTree::~TempTree() {
  // Every call here takes an error code, since an exception leaving a destructor would end the
  // test program.
  std::error_code error;
  // Tests make files read-only; give the write bits back so that they can go.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Setting permissions follows a link, so a link in the tree would change the mode of a target
    // that may lie outside it.
    if (!it->is_symlink()) {
      // A folder gets its bits back before the iterator steps into it, which happens only at the
      // next increment.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(root_, error);
}

std::string TempTree::Path(const std::string& relative) const {
  std::string path = root_ + platform::kPathSeparator + relative;
  // Starts past the root, which is already in the system's form: on Windows "game/lucky.rcm" is
  // appended as "\game\lucky.rcm".
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(root_.size()), path.end(), '/',
               platform::kPathSeparator);
  return path;
}

std::string TempTree::MakeFolder(const std::string& relative) const {
  fs::create_directories(Path(relative));
  return Path(relative);
}

void TempTree::Write(const std::string& relative, const std::string& contents) const {
  // Binary mode keeps the CR LF of a descriptor as given on every platform. The parent folder must
  // exist already; WriteAll makes it first.
  std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
  out << contents;
}

void TempTree::WriteAll(const std::string& folder, const std::vector<FileSpec>& files) const {
  MakeFolder(folder);
  for (const FileSpec& file : files) {
    Write(folder + "/" + file.name, file.contents);
  }
}

std::string Descriptor(const std::string& levelName) {
  return "[level]\r\nNAME: " + levelName + "\r\nPLAYERS: 8\r\n";
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A missing file and an empty one both give an empty string, which TakeStandInRecord relies on
  // while it waits.
  out << in.rdbuf();
  return out.str();
}

bool Exists(const std::string& path) {
  std::error_code error;
  // The link itself is looked at, not its target, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path, error));
}

// The file-system library speaks for the system: modes on POSIX, the read-only mark on Windows.
void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
}

void MakeWritable(const std::string& path) {
  fs::permissions(path,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read,
                  fs::perm_options::replace);
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    // Links are tested first because the two checks below follow them: a link to a file would be
    // recorded with that file's bytes.
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = ReadWhole(entry.path().string());
    } else if (entry.is_directory()) {
      // Subfolders are not entered; "maps" shows up as "maps/" with no contents.
      files[name + "/"] = "";
    }
  }
  return files;
}

namespace {
#ifdef _WIN32
constexpr const char* kStateVariable = "LOCALAPPDATA";
void SetVariable(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
}
void UnsetVariable(const char* name) {
  // On Windows an empty value removes the variable.
  _putenv_s(name, "");
}
#else
constexpr const char* kStateVariable = "XDG_STATE_HOME";
void SetVariable(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}
void UnsetVariable(const char* name) {
  ::unsetenv(name);
}
#endif
}  // namespace

ScopedStateFolder::ScopedStateFolder(const std::string& path) {
  // The old value is copied before the variable is set, as setting it may invalidate the pointer.
  // An unset variable leaves previous_ without a value, so the destructor unsets it again.
  if (const char* value = std::getenv(kStateVariable)) {
    previous_ = value;
  }
  SetVariable(kStateVariable, path);
}

ScopedStateFolder::~ScopedStateFolder() {
  if (previous_) {
    SetVariable(kStateVariable, *previous_);
  } else {
    UnsetVariable(kStateVariable);
  }
}

}  // namespace vexim::testing
