#include "single_instance.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include "install_flow.h"
#include "main_window.h"
#include "session.h"

namespace vexim {

namespace {

// Waiting for a window that does not answer: only a window stuck in long work takes this long.
constexpr int kAnswerMs = 2000;

// File names are bytes: they travel as the system holds them, each ended by a NUL.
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

QString UserId() {
#ifdef _WIN32
  return qEnvironmentVariable("USERNAME");
#else
  return QString::number(getuid());
#endif
}

}  // namespace

QString InstanceServerName() {
  const QByteArray folder = QFile::encodeName(QDir::currentPath());
  const QByteArray hash =
      QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
  return QStringLiteral("vexim-%1-%2").arg(UserId(), QString::fromLatin1(hash));
}

bool HandToRunningInstance(const QString& name, const QStringList& files) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kAnswerMs)) {
    return false;
  }
  socket.write(Encode(files));
  if (!socket.waitForBytesWritten(kAnswerMs)) {
    return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(kAnswerMs);
  }
  return true;
}

InstanceServer::InstanceServer(Session& session, const QString& name)
    : session_(session), server_(new QLocalServer(this)) {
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
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::onNewConnection);
}

bool InstanceServer::Listening() const {
  return server_->isListening();
}

void InstanceServer::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      const QStringList files = Decode(socket->readAll());
      socket->deleteLater();
      if (files.isEmpty()) {
        return;
      }
      MainWindow& window = *session_.mainWindow;
      window.showNormal();
      window.raise();
      window.activateWindow();
      session_.install->Offer(GameSide, files);
    });
  }
}

}  // namespace vexim
