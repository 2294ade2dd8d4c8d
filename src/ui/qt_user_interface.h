// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows' side of the core's interface: each call becomes a signal in text the windows
// show, which the start-up connects to the window that shows it. The connections are direct:
// a call has done its work when it returns, as the core expects.

#include <QObject>
#include <QString>
#include <array>
#include <string>

#include "core/user_interface.h"

namespace vexim {

class QtUserInterface final : public QObject, public UserInterface {
  Q_OBJECT

 public:
  // The lists the core fills, once the main window that holds them exists.
  void SetLists(DisplayList& game, DisplayList& backup) { lists_ = {&game, &backup}; }

  DisplayList& List(MapSide side) override { return *lists_[static_cast<std::size_t>(side)]; }

  void ShowGameCount(const std::string& text) override;
  void ShowBackupCount(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void HideWarning() override;

  void SetMainWindowEnabled(bool enabled) override;
  void SetBusyCursor(bool busy) override;
  void CloseMainWindow() override;

  void BeginLongWork() override;
  void StillWorking() override;
  void EndLongWork() override;
  void ShowScanProgress(std::size_t read, std::size_t total) override;
  void BeginFolderWork() override;
  void EndFolderWork() override;

  void ClearMapInfoFiles() override;
  void AddMapInfoFile(const std::string& name) override;
  void OpenMapInfo(const std::string& name, bool canRun) override;

  void ShowError(ErrorOwner owner, ErrorCode code, const std::string& detail) override;
  void ShowLaunchFailure(ErrorOwner owner, const std::string& message) override;
  void ShowRecovery(const std::string& text) override;
  void ShowUndoable(const std::string& next) override;
  void ShowUndoRefused(const std::string& text) override;
  void ShowTrashProblem(const std::string& text) override;

 signals:
  void gameCountShown(const QString& text);
  void backupCountShown(const QString& text);
  void warningShown(const QString& text);
  void warningHidden();
  void mainWindowEnabled(bool enabled);
  void busyCursorSet(bool busy);
  void mainWindowClosing();
  void longWorkBegun();
  void stillWorking();
  void longWorkEnded();
  void scanProgressed(qulonglong read, qulonglong total);
  void folderWorkBegun();
  void folderWorkEnded();
  void mapInfoCleared();
  void mapInfoFileAdded(const QString& name);
  void mapInfoOpened(const QString& name, bool canRun);
  void errorRaised(vexim::ErrorOwner owner, vexim::ErrorCode code, const QString& detail);
  void launchFailed(vexim::ErrorOwner owner, const QString& message);
  void recovered(const QString& text);
  void undoableShown(const QString& next);
  void undoRefused(const QString& text);
  void trashProblemShown(const QString& text);

 private:
  std::array<DisplayList*, 2> lists_{};
};

}  // namespace vexim
