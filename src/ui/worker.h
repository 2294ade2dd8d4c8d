// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Long work off the window thread: the work runs on the thread pool, its result comes back to
// the window thread.

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

namespace vexim {

// Runs `work` on the thread pool, then `callback` with its result on `context`'s thread, unless
// `context` is gone by then. The watcher it gives can wait for the work.
template <typename Work, typename Callback>
QFutureWatcherBase* RunThenCallback(QObject* context, Work work, Callback callback) {
  using Result = std::invoke_result_t<Work&>;
  auto* watcher = new QFutureWatcher<Result>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                   [watcher, callback = std::move(callback)]() mutable {
                     watcher->deleteLater();
                     callback(watcher->future().takeResult());
                   });
  watcher->setFuture(QtConcurrent::run(std::move(work)));
  return watcher;
}

}  // namespace vexim
