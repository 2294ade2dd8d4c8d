// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' side of a POSIX system: the freedesktop.org Trash, descriptors that turn
// readable, argv in the locale's encoding, and a socket in a private folder.
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <utility>
#include <vector>

#include "ui/platform/platform.h"

namespace vexim::ui_platform {

namespace {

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

QString UserId() {
  return QString::fromStdString(platform::CurrentUserId());
}

// The folder the running window listens in: the user's runtime folder (XDG_RUNTIME_DIR) where
// it is private, else a folder of our own in the temporary folder, made and checked here.
// Empty when neither is private: the windows then do not meet.
QString PrivateSocketFolder() {
  // Read here rather than through QStandardPaths, which makes a folder of its own and repairs
  // the mode of one it did not make; a runtime folder that is not private is passed over.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (platform::IsPrivateFolder(QFile::encodeName(runtime).toStdString())) {
    return runtime;
  }
  // The temporary folder is everyone's: another user may have made this name first, as a
  // folder, a link or a file. Only a folder that proves to be ours and closed is used.
  const QString own = QDir::tempPath() + QStringLiteral("/vexim-") + UserId();
  return platform::MakePrivateFolder(QFile::encodeName(own).toStdString()) ? own : QString();
}

}  // namespace

TrashOutcome MoveToTrash(platform::System& system, const QString& name, const std::string& path) {
  // Where no Trash folder can be made, Qt 6.4 takes the working directory for one, making
  // files/ and info/ there, and says the file went: what it made is taken back below.
  const std::string workingFolder = system.CurrentDirectory();
  const std::string strayFiles = platform::JoinPath(workingFolder, "files");
  const std::string strayInfo = platform::JoinPath(workingFolder, "info");
  const bool hadFiles = system.Status(strayFiles).has_value();
  const bool hadInfo = system.Status(strayInfo).has_value();

  MakeHomeTrash(system, path);
  QFile file(name);
  if (!file.moveToTrash()) {
    const QString words = file.errorString();
    return words.isEmpty() || file.error() == QFileDevice::NoError
               ? std::string(kNoTrash)
               : words.toLocal8Bit().toStdString();
  }
  const std::string inTrash = QFile::encodeName(file.fileName()).toStdString();
  if (QDir::isRelativePath(file.fileName())) {
    const std::string stray = platform::JoinPath(
        workingFolder, QFile::encodeName(QDir::cleanPath(file.fileName())).toStdString());
    const platform::TrashedFile strayFile{stray, platform::TrashInfoPathOf(stray)};
    if (const auto refused = platform::RestoreTrashedFile(system, strayFile, path)) {
      return std::string(kNoTrash) + "; the file went to " + stray;
    }
    for (const auto& [folder, had] : {std::pair{strayFiles, hadFiles}, {strayInfo, hadInfo}}) {
      if (!had) {
        system.RemoveEmptyDirectory(folder);
      }
    }
    return std::string(kNoTrash);
  }
  // The freedesktop.org Trash keeps the info beside files/; the Recycle Bin keeps none that
  // this program can name.
  std::string info = platform::TrashInfoPathOf(inTrash);
  if (!info.empty() && !system.Status(info)) {
    info.clear();
  }
  return platform::TrashedFile{inTrash, std::move(info)};
}

QObject* NotifyOfWrites(const platform::WriteWatch& writes, QObject& parent,
                        std::function<void()> noticed) {
  auto* notifier = new QSocketNotifier(writes.Handle(), QSocketNotifier::Read, &parent);
  QObject::connect(notifier, &QSocketNotifier::activated, &parent, std::move(noticed));
  return notifier;
}

QStringList ArgumentsOf(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.append(QFile::decodeName(argv[i]));
  }
  return arguments;
}

QString InstanceServerName(const QString& folderHash) {
  const QString folder = PrivateSocketFolder();
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/vexim-") + folderHash;
}

}  // namespace vexim::ui_platform
