// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include "core/platform/platform.h"
#include "ui/platform/platform.h"

namespace vexim {

namespace {

// Waiting for a window that does not answer: only a window stuck in long work takes this long.
constexpr int kAnswerMs = 2000;

// File names are bytes: they travel as the system holds them, each ended by a NUL. No file at
// all asks only for the window.
QByteArray Encode(const QStringList& files) {
  QByteArray bytes;
  for (const QString& file : files) {
    bytes += QFile::encodeName(file);
    bytes += '\0';
  }
  return bytes;
}

QStringList Decode(const QByteArray& bytes) {
  QStringList files;
  for (const QByteArray& file : bytes.split('\0')) {
    if (!file.isEmpty()) {
      files.append(QFile::decodeName(file));
    }
  }
  return files;
}

QString FolderHash() {
  const QByteArray folder = QFile::encodeName(QDir::currentPath());
  return QString::fromLatin1(
      QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

}  // namespace

bool IsPrivateFolder(const QString& path) {
  return platform::IsPrivateFolder(QFile::encodeName(path).toStdString());
}

QString InstanceServerName() {
  return ui_platform::InstanceServerName(FolderHash());
}

bool PeerIsThisUser(qintptr descriptor) {
  return platform::PeerIsThisUser(static_cast<std::intptr_t>(descriptor));
}

bool HandToRunningInstance(const QString& name, const QStringList& files) {
  if (name.isEmpty()) {
    return false;
  }
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kAnswerMs)) {
    return false;
  }
  // The files go to no one but a window of this user's own.
  if (!PeerIsThisUser(socket.socketDescriptor())) {
    socket.abort();
    return false;
  }
  const QByteArray bytes = Encode(files);
  if (!bytes.isEmpty()) {
    socket.write(bytes);
    if (!socket.waitForBytesWritten(kAnswerMs)) {
      return false;
    }
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(kAnswerMs);
  }
  return true;
}

InstanceServer::InstanceServer(const QString& name, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::onNewConnection);
  if (name.isEmpty()) {
    return;
  }
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    // A name left behind by a window that crashed answers no one: it is taken over. One that
    // answers belongs to a window that runs on; this one then stays without.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (!probe.waitForConnected(kAnswerMs)) {
      QLocalServer::removeServer(name);
      server_->listen(name);
    }
  }
}

bool InstanceServer::Listening() const {
  return server_->isListening();
}

void InstanceServer::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Another user's connection is closed unread.
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      const QStringList files = Decode(socket->readAll());
      socket->deleteLater();
      emit handedOver(files);
    });
  }
}

}  // namespace vexim
