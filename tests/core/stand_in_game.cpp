// SPDX-License-Identifier: GPL-3.0-or-later
#include "stand_in_game.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "core/platform/platform.h"
#include "temp_tree.h"

namespace fs = std::filesystem;

namespace vexim::testing {

std::string RecordFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == platform::kPathSeparator) {
    path.pop_back();
  }
  return fs::path(path).parent_path().string();
}

#ifdef _WIN32

// The stand-in is a small Windows program the tests build beside themselves.
void InstallStandInGame(const std::string& folder) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) {
      throw std::runtime_error("the test program cannot tell where it is");
    }
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  const fs::path program = fs::path(self).parent_path() / L"vexim_stand_in_kavro.exe";
  fs::copy_file(program, fs::path(folder) / "kavro.exe", fs::copy_options::overwrite_existing);
}

#else

// A shell script with its exec bit. It writes its record beside and renames it into place, so
// that a reader never sees half of it.
void InstallStandInGame(const std::string& folder) {
  const std::string record = platform::JoinPath(RecordFolder(folder), "started");
  const std::string game = platform::JoinPath(folder, "kavro.exe");
  {
    std::ofstream out(game, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" << record
        << ".tmp\"\nmv \"" << record << ".tmp\" \"" << record << "\"\n";
  }
  fs::permissions(game, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

#endif

// A record is never empty: it holds at least the line of the working directory. Until it can be
// read whole it is waited for, since on Windows the rename that puts it in place may still hold
// it for a moment after it shows.
std::string TakeStandInRecord(const std::string& folder) {
  const std::string record = platform::JoinPath(RecordFolder(folder), "started");
  std::string text;
  for (int i = 0; i < 1000 && (text = ReadWhole(record)).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::error_code error;
  fs::remove(record, error);
  return text;
}

}  // namespace vexim::testing
