// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One window per user and working folder: Vexim started where it already runs hands its files
// to the running window, which offers to install them, or without files brings that window to
// the front; then it ends.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vexim {

// Whether `path` is a folder of this user's own that no one else may enter or write to: a real
// folder (not a link), owned by this user, mode 0700.
bool IsPrivateFolder(const QString& path);

// The name the running window listens under: in a private folder (the user's runtime folder,
// XDG_RUNTIME_DIR, where it is private, else a folder of our own in the temporary folder), with
// a hash of the working folder, so that one player's two game set-ups never meet. Empty when
// there is no private folder: the windows then do not meet. On Windows a pipe name, with this
// user's name in it.
QString InstanceServerName();

// Whether the other end of the connected local socket `descriptor` runs as this user.
bool PeerIsThisUser(qintptr descriptor);

// Hands the files to the window listening under `name`, or with none brings it to the front;
// false when none of this user answers.
bool HandToRunningInstance(const QString& name, const QStringList& files);

// Listens under `name` for starts handed over, each with the files it was given, if any.
class InstanceServer final : public QObject {
  Q_OBJECT

 public:
  explicit InstanceServer(const QString& name, QObject* parent = nullptr);

  bool Listening() const;

 signals:
  // Another start of the program by this user, with the files it was given (maybe none).
  void handedOver(const QStringList& files);

 private:
  void onNewConnection();

  QLocalServer* server_;
};

}  // namespace vexim
