// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows' side of the core's interface: hands each call to the form that shows it.

#include <string>

#include "user_interface.h"

namespace vexim {

class Session;

class QtUserInterface final : public UserInterface {
 public:
  explicit QtUserInterface(Session& session) : session_(session) {}

  DisplayList& List(MapSide side) override;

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

 private:
  Session& session_;
};

}  // namespace vexim
