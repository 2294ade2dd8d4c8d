#pragma once

// One window per user and working folder: `vexim FILE...` started where Vexim already runs
// hands the files to the running window, which offers to install them, and ends.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vexim {

class Session;

// The name the running window listens under: the user's id and a hash of the working folder,
// so that two players, or one player's two game set-ups, never meet.
QString InstanceServerName();

// Hands the files to the window listening under `name`; false when none answers.
bool HandToRunningInstance(const QString& name, const QStringList& files);

// Listens under `name` for files handed over, and offers them for the game folder.
class InstanceServer final : public QObject {
  Q_OBJECT

 public:
  InstanceServer(Session& session, const QString& name);

  bool Listening() const;

 private:
  void onNewConnection();

  Session& session_;
  QLocalServer* server_;
};

}  // namespace vexim
