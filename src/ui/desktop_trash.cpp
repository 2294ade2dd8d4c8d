// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_trash.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <vector>

namespace vexim {

namespace {

// The words of the last refusal, per thread, as the system keeps its own: an install on its
// worker may ask while the window's thread trashes.
struct Refusal {
  bool last = false;  // the last call that failed here was one of the Trash's
  std::string words;
};
thread_local Refusal refusal;

constexpr const char* kNoTrash = "no Trash takes files from this folder";

std::nullopt_t Refuse(std::string words) {
  refusal = {true, std::move(words)};
  return std::nullopt;
}

#ifndef _WIN32
// The home Trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) is made when it is first
// needed, as the desktops make it: a new account has none, and may lack even the folder it goes
// in, where Qt makes only the Trash folder itself and takes the working directory for one when
// it cannot. Only for a file on the Trash's file system, which goes there. What is missing is
// made for this account alone (0700), the Trash's files/ and info/ too; a folder already there
// keeps its mode. Where a folder cannot be made, Qt's own refusal follows.
void MakeHomeTrash(platform::System& system, const std::string& path) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty() || QDir::isRelativePath(data)) {
    return;
  }
  const std::string trash = platform::JoinPath(QFile::encodeName(data).toStdString(), "Trash");
  if (!system.SameFileSystem(path, trash)) {
    return;
  }
  std::vector<std::string> missing = {platform::JoinPath(trash, "info"),
                                      platform::JoinPath(trash, "files")};
  for (std::string folder = trash; !system.Status(folder);) {
    missing.push_back(folder);
    const std::string parent = platform::ParentOf(folder);
    if (parent.empty() || parent == folder) {
      return;
    }
    folder = parent;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (!platform::MakePrivateFolder(*folder)) {
      const auto status = system.Status(*folder);
      if (!status || !status->isDirectory) {
        return;
      }
    }
  }
}
#endif

#ifdef _WIN32
// Qt's way (IFileOperation) tells where the file went, and refuses one the Recycle Bin would
// only delete; where the shell lacks that way, as Wine does, its older call takes the file
// without telling where. A file whose place is not told stays in the Recycle Bin on an undo.
std::optional<platform::TrashedFile> MoveToRecycleBin(platform::System& system, const QString& name,
                                                      const std::string& path) {
  QFile file(name);
  if (file.moveToTrash()) {
    const QString there = file.fileName();
    if (there.isEmpty() || QDir::isRelativePath(there)) {
      // The shell said it was done but named no new place: went, or was kept back.
      if (system.Status(path)) {
        return Refuse("the Recycle Bin did not take it");
      }
      refusal.last = false;
      return platform::TrashedFile{};
    }
    refusal.last = false;
    const std::string inBin = QFile::encodeName(QDir::toNativeSeparators(there)).toStdString();
    std::string record = platform::TrashInfoPathOf(inBin);
    if (!record.empty() && !system.Status(record)) {
      record.clear();
    }
    return platform::TrashedFile{inBin, std::move(record)};
  }
  const QString words = file.errorString();
  if (system.Status(path) && !platform::ShellTakesItemsToRecycleBin(path)) {
    if (const auto refused = platform::MoveToRecycleBinByOlderCall(path)) {
      return Refuse(*refused);
    }
    refusal.last = false;
    return platform::TrashedFile{};
  }
  return Refuse(words.isEmpty() || file.error() == QFileDevice::NoError
                    ? std::string(kNoTrash)
                    : words.toLocal8Bit().toStdString());
}
#endif

}  // namespace

std::optional<platform::TrashedFile> DesktopTrash::MoveToTrash(const std::string& path) {
  // Names are bytes: one that does not come back whole from Qt's text would name another file.
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  if (QFile::encodeName(name).toStdString() != path) {
    return Refuse("its name cannot be handed to the Trash");
  }
#ifdef _WIN32
  return MoveToRecycleBin(real_, name, path);
#else
  // Where no Trash folder can be made, Qt 6.4 takes the working directory for one, making
  // files/ and info/ there, and says the file went: what it made is taken back below.
  const std::string workingFolder = real_.CurrentDirectory();
  const std::string strayFiles = platform::JoinPath(workingFolder, "files");
  const std::string strayInfo = platform::JoinPath(workingFolder, "info");
  const bool hadFiles = real_.Status(strayFiles).has_value();
  const bool hadInfo = real_.Status(strayInfo).has_value();

  MakeHomeTrash(real_, path);
  QFile file(name);
  if (!file.moveToTrash()) {
    const QString words = file.errorString();
    return Refuse(words.isEmpty() || file.error() == QFileDevice::NoError
                      ? std::string(kNoTrash)
                      : words.toLocal8Bit().toStdString());
  }
  const std::string inTrash = QFile::encodeName(file.fileName()).toStdString();
  if (QDir::isRelativePath(file.fileName())) {
    const std::string stray = platform::JoinPath(
        workingFolder, QFile::encodeName(QDir::cleanPath(file.fileName())).toStdString());
    const platform::TrashedFile strayFile{stray, platform::TrashInfoPathOf(stray)};
    if (const auto refused = platform::RestoreTrashedFile(real_, strayFile, path)) {
      return Refuse(std::string(kNoTrash) + "; the file went to " + stray);
    }
    for (const auto& [folder, had] : {std::pair{strayFiles, hadFiles}, {strayInfo, hadInfo}}) {
      if (!had) {
        real_.RemoveEmptyDirectory(folder);
      }
    }
    return Refuse(kNoTrash);
  }
  refusal.last = false;
  // The freedesktop.org Trash keeps the info beside files/; the Recycle Bin keeps none that
  // this program can name.
  std::string info = platform::TrashInfoPathOf(inTrash);
  if (!info.empty() && !real_.Status(info)) {
    info.clear();
  }
  return platform::TrashedFile{inTrash, std::move(info)};
#endif
}

bool DesktopTrash::RestoreFromTrash(const platform::TrashedFile& file, const std::string& path) {
  const std::optional<std::string> refused = platform::RestoreTrashedFile(real_, file, path);
  if (refused) {
    Refuse(*refused);
    return false;
  }
  refusal.last = false;
  return true;
}

std::string DesktopTrash::LastError() const {
  return refusal.last ? refusal.words : real_.LastError();
}

bool DesktopTrash::MakeDirectory(const std::string& path) {
  refusal.last = false;
  return real_.MakeDirectory(path);
}

bool DesktopTrash::RemoveEmptyDirectory(const std::string& path) {
  refusal.last = false;
  return real_.RemoveEmptyDirectory(path);
}

}  // namespace vexim
