// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/folder_watch.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "ui/platform/platform.h"
#include "ui/text_decoding.h"

namespace vexim {

FolderWatch::FolderWatch(platform::System& system, QObject* parent)
    : QObject(parent), system_(system), quiet_(new QTimer(this)) {
  quiet_->setSingleShot(true);
  connect(quiet_, &QTimer::timeout, this, [this] {
    burst_.invalidate();
    emit changed();
  });
}

FolderWatch::~FolderWatch() {
  RemoveWatches();
}

void FolderWatch::Watch(const QStringList& folders) {
  folders_ = folders;
  if (!Suspended()) {
    AddWatches();
  }
}

void FolderWatch::Suspend() {
  if (suspended_++ == 0) {
    // The watchers go with their watches: whatever the kernel has queued for them is never read.
    RemoveWatches();
  }
}

void FolderWatch::Resume() {
  if (suspended_ > 0 && --suspended_ == 0) {
    AddWatches();
  }
}

QList<bool> FolderWatch::Existing() const {
  QList<bool> existing;
  for (const QString& folder : folders_) {
    existing.append(!folder.isEmpty() && QFileInfo(folder).isDir());
  }
  return existing;
}

void FolderWatch::RemoveWatches() {
  delete watcher_;
  watcher_ = nullptr;
  delete writesNotifier_;
  writesNotifier_ = nullptr;
  writes_.reset();
}

void FolderWatch::AddWatches() {
  RemoveWatches();
  watcher_ = new QFileSystemWatcher(this);
  existed_ = Existing();
  QStringList paths;
  const auto add = [&paths](const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir() && !paths.contains(path)) {
      paths.append(path);
    }
  };
  for (const QString& folder : folders_) {
    if (folder.isEmpty()) {
      continue;
    }
    add(folder);
    // A directory watch does not see its own directory renamed away; the parent's does.
    add(QFileInfo(QDir::cleanPath(folder)).path());
  }
  if (!paths.isEmpty()) {
    watcher_->addPaths(paths);
  }
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
    if (folders_.contains(path)) {
      Noticed();
    } else {
      NoticedInParent(path);
    }
  });

  std::vector<std::string> folders;
  for (const QString& folder : folders_) {
    if (!folder.isEmpty()) {
      folders.push_back(EncodeFileName(folder).toStdString());
    }
  }
  writes_ = system_.WatchWrites(folders);
  if (writes_) {
    writesNotifier_ = ui_platform::NotifyOfWrites(*writes_, *this, [this] { NoticedWrites(); });
  }
}

// Of the files written, only a descriptor changes what the lists show: its level name. Writes
// the system lost count of may have been a descriptor's.
void FolderWatch::NoticedWrites() {
  bool descriptor = false;
  for (const std::string& name : writes_->TakeWrittenFiles()) {
    descriptor = descriptor || name.empty() || HasDescriptorExtension(name);
  }
  if (descriptor) {
    Noticed();
  }
}

// In a parent, only a watched folder going or coming counts. The watches are made afresh
// after the refresh that follows, so that a folder that came back is watched itself.
void FolderWatch::NoticedInParent(const QString& /*path*/) {
  if (Existing() != existed_) {
    existed_ = Existing();
    Noticed();
  }
}

// Each change restarts the quiet time, up to the longest wait from the first change of a burst.
void FolderWatch::Noticed() {
  if (Suspended()) {
    return;
  }
  if (!burst_.isValid()) {
    burst_.start();
  }
  const qint64 left = kLongestWaitMs - burst_.elapsed();
  quiet_->start(static_cast<int>(std::clamp<qint64>(left, 0, kQuietMs)));
}

}  // namespace vexim
