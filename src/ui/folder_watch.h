// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Watches the two map folders for what other programs do in them (a file manager, an unzip, a
// download) and asks for one refresh once a burst of changes has settled.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <memory>

#include "core/platform/platform.h"

class QFileSystemWatcher;
class QTimer;

namespace vexim {

class FolderWatch final : public QObject {
  Q_OBJECT

 public:
  // A burst is over once the folders have been quiet this long; a burst that goes on is
  // reported at least this often, so that the lists never lag far behind.
  static constexpr int kQuietMs = 250;
  static constexpr int kLongestWaitMs = 1000;

  explicit FolderWatch(platform::System& system, QObject* parent = nullptr);
  ~FolderWatch() override;

  // Watches these folders from now on. Each folder's parent is watched as well, for the folder
  // itself going away (renamed or deleted) or coming back; what else happens in a parent is
  // none of the lists' business. A descriptor written in place (an edited level name) counts
  // as a change too, where the system tells of it.
  void Watch(const QStringList& folders);

  // While suspended, nothing is reported: what changes meanwhile is the program's own doing,
  // and what the kernel queued of it is dropped with the watches. Resuming watches afresh.
  void Suspend();
  void Resume();
  bool Suspended() const { return suspended_ > 0; }

 signals:
  // Something changed in a watched folder, or a watched folder went away.
  void changed();

 private:
  void Noticed();
  void AddWatches();
  void RemoveWatches();
  void NoticedWrites();
  void NoticedInParent(const QString& path);
  QList<bool> Existing() const;

  platform::System& system_;
  QFileSystemWatcher* watcher_ = nullptr;
  std::unique_ptr<platform::WriteWatch> writes_;
  // A QSocketNotifier on the watch's descriptor; on Windows a QWinEventNotifier on its event.
  QObject* writesNotifier_ = nullptr;
  QTimer* quiet_;
  QElapsedTimer burst_;
  QStringList folders_;
  // Which of the folders existed when the watches were made.
  QList<bool> existed_;
  int suspended_ = 0;
};

}  // namespace vexim
