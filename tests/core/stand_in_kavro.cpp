// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in for the game on Windows, copied into a test's game folder as kavro.exe. It
// writes down how it was started, in the same form as the shell script that stands in for it
// elsewhere: its working directory, then each argument in brackets, one per line, to "started"
// in the folder above its own; and its command line, whole, to "started-command-line" there.
// Everything is in the ANSI code page, as the program under test holds names.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace {

bool WriteFileWhole(const std::string& path, const std::string& text) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD wrote = 0;
  const bool written =
      ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) != 0 &&
      wrote == text.size();
  return ::CloseHandle(file) != 0 && written;
}

}  // namespace

int main(int argc, char* argv[]) {
  char self[MAX_PATH * 4] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self, length);
  for (int up = 0; up < 2; ++up) {  // from the program to its folder, then to the one above
    const std::size_t cut = folder.find_last_of('\\');
    folder.resize(cut == std::string::npos ? 0 : cut);
  }
  const std::string record = folder + "\\started";

  char directory[MAX_PATH * 4] = {};
  const DWORD directoryLength = ::GetCurrentDirectoryA(sizeof directory, directory);
  std::string text(directory, directoryLength < sizeof directory ? directoryLength : 0);
  text += "\n";
  for (int i = 1; i < argc; ++i) {
    text += '[';
    text += argv[i];
    text += "]\n";
  }
  // The command line first: the record's arrival tells the tests that both are there.
  if (!WriteFileWhole(record + "-command-line", ::GetCommandLineA()) ||
      !WriteFileWhole(record + ".tmp", text) ||
      !::MoveFileExA((record + ".tmp").c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 1;
  }
  return 0;
}
