// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' side of Windows: the Recycle Bin, events that are signalled, the command line
// in UTF-16, and a named pipe.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWinEventNotifier>
#include <algorithm>
#include <utility>

#include "ui/platform/platform.h"

namespace vexim::ui_platform {

namespace {

QString UserId() {
  return QString::fromStdString(platform::CurrentUserId());
}

}  // namespace

// Qt's way (IFileOperation) tells where the file went, and refuses one the Recycle Bin would
// only delete; where the shell lacks that way, as Wine does, its older call takes the file
// without telling where. A file whose place is not told stays in the Recycle Bin on an undo.
TrashOutcome MoveToTrash(platform::System& system, const QString& name, const std::string& path) {
  QFile file(name);
  if (file.moveToTrash()) {
    const QString there = file.fileName();
    if (there.isEmpty() || QDir::isRelativePath(there)) {
      // The shell said it was done but named no new place: went, or was kept back.
      if (system.Status(path)) {
        return std::string("the Recycle Bin did not take it");
      }
      return platform::TrashedFile{};
    }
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
      return *refused;
    }
    return platform::TrashedFile{};
  }
  return words.isEmpty() || file.error() == QFileDevice::NoError
             ? std::string(kNoTrash)
             : words.toLocal8Bit().toStdString();
}

QObject* NotifyOfWrites(const platform::WriteWatch& writes, QObject& parent,
                        std::function<void()> noticed) {
  auto* notifier = new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(writes.Handle()), &parent);
  QObject::connect(notifier, &QWinEventNotifier::activated, &parent, std::move(noticed));
  return notifier;
}

QStringList ArgumentsOf(int argc, char* argv[]) {
  QStringList arguments;
  // Windows hands a program its arguments in UTF-16; argv holds them in the ANSI code page, which
  // cannot spell every file name. Qt takes them from the command line itself.
  (void)argv;
  const QStringList all = QCoreApplication::arguments();
  for (int i = 1; i < std::min<int>(argc, static_cast<int>(all.size())); ++i) {
    arguments.append(all[i]);
  }
  return arguments;
}

QString InstanceServerName(const QString& folderHash) {
  // A named pipe, in one namespace for the whole machine: the server grants this user's access
  // only, and each end checks that the other runs as this user.
  return QStringLiteral("vexim-%1-%2").arg(UserId(), folderHash);
}

}  // namespace vexim::ui_platform
