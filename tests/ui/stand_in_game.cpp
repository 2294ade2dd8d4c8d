// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the game on Windows: writes where it was started, the command it was started
// with, split as a Windows program splits it, one per line, into game-ran in its working
// folder; written under another name first, so that a waiting test never reads half of it.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
  return bytes;
}

}  // namespace

int main() {
  std::wstring folder(MAX_PATH, L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  std::string record = Utf8(folder) + "\n";
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) {
    record += Utf8(arguments[i]) + "\n";
  }
  ::LocalFree(arguments);

  const HANDLE file = ::CreateFileW(L"game-ran.part", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 1;
  }
  DWORD written = 0;
  const BOOL wrote =
      ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  ::CloseHandle(file);
  return wrote && written == record.size() && ::MoveFileW(L"game-ran.part", L"game-ran") ? 0 : 1;
}
