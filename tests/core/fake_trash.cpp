// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_trash.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace vexim::testing {

namespace {

// Moves files into a Trash folder and back through the wrapped system, with refusals a test can
// switch on. MoveToTrash claims a free name by creating its info file, moves the file, then fills
// the info in; RestoreFromTrash hands the way back to the platform's own routine. Both leave the
// reason for a failure in error_.
std::string BaseName(const std::string& path) {
  return path.substr(path.rfind(platform::kPathSeparator) + 1);
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.rfind(platform::kPathSeparator));
}

}  // namespace

std::string TrashInfoPathLine(const std::string& path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = "Path=";
  for (const unsigned char c : path) {
    // These characters stand as they are; any other byte becomes % and two hex digits, so a space
    // (0x20) gives %20.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      line += static_cast<char>(c);
    } else {
      line += '%';
      line += kDigits[c >> 4];
      line += kDigits[c & 15];
    }
  }
  return line;
}

FakeTrashSystem::FakeTrashSystem(platform::System& real, std::string folder)
    : ForwardingSystem(real), folder_(std::move(folder)) {
  std::filesystem::create_directories(FilesFolder());
  std::filesystem::create_directories(InfoFolder());
}

std::optional<platform::TrashedFile> FakeTrashSystem::MoveToTrash(const std::string& path) {
  const std::string name = BaseName(path);
  if (takesNothing_) {
    error_ = "no Trash takes files from this folder";
    return std::nullopt;
  }
  if (refused_.contains(name)) {
    error_ = "Permission denied";
    return std::nullopt;
  }
  auto files = real_.OpenDirectory(FilesFolder());
  auto info = real_.OpenDirectory(InfoFolder());
  auto source = real_.OpenDirectory(FolderOf(path));
  if (!files || !info || !source || !source->Contains(name)) {
    error_ = "No such file or directory";
    return std::nullopt;
  }
  std::string unique = name;
  int counter = 0;
  // Builds on the original name each time, so suffixes don't pile up: a.rcm, a.rcm-0001,
  // a.rcm-0002.
  const auto nextName = [&] {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%04d", ++counter);
    unique = name + suffix;
  };
  std::unique_ptr<platform::OutputFile> infoFile;
  while (!infoFile) {
    while (files->Contains(unique)) {
      nextName();
    }
    infoFile = info->CreateFile(unique + ".trashinfo");
    if (!infoFile) {
      // Where the info name exists, the next one is tried; any other failure would repeat for
      // every name, so it ends the loop.
      if (!info->Contains(unique + ".trashinfo")) {
        error_ = info->LastError();
        return std::nullopt;
      }
      nextName();
    }
  }
  // A failed move takes the claimed info file away again, leaving no entry without its file.
  if (!source->MoveEntryAs(name, *files, unique)) {
    error_ = source->LastError();
    infoFile->Close();
    info->DeleteEntry(unique + ".trashinfo");
    return std::nullopt;
  }
  const std::string text =
      "[Trash Info]\n" + TrashInfoPathLine(path) + "\nDeletionDate=2024-05-01T12:00:00\n";
  infoFile->Write(text.data(), text.size());
  infoFile->Close();
  // The file has moved by now, so this is an empty place, not the nullopt of a refusal.
  if (untold_) {
    return platform::TrashedFile{};
  }
  return platform::TrashedFile{platform::JoinPath(FilesFolder(), unique),
                               platform::JoinPath(InfoFolder(), unique + ".trashinfo")};
}

bool FakeTrashSystem::RestoreFromTrash(const platform::TrashedFile& file, const std::string& path) {
  // Matched against the name being restored to, not the suffixed one in the Trash.
  if (kept_.contains(BaseName(path))) {
    error_ = "Permission denied";
    return false;
  }
  // Holds the error text on failure and nothing on success, which also clears error_.
  const std::optional<std::string> refused = platform::RestoreTrashedFile(real_, file, path);
  error_ = refused.value_or("");
  return !refused;
}

}  // namespace vexim::testing
