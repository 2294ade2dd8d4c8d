// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Map Info: one map's level name and files, and starting the game on it.

#include <QString>
#include <memory>

#include "ui/dialog.h"

namespace Ui {
class MapInfoDialog;
}

namespace vexim {

class Library;

class MapInfoDialog final : public Dialog {
  Q_OBJECT

 public:
  // Opens over `owner`, the main window; "Run This Map" starts the game as `library` says.
  MapInfoDialog(QWidget& owner, Library& library);
  ~MapInfoDialog() override;

  void ClearFiles();
  void AddFile(const QString& name);
  // Shows the level name, opens the window and disables the main window; "Run This Map" is
  // enabled exactly when `canRun`.
  void OpenMapInfo(const QString& name, bool canRun);

 private:
  void onOkClicked();
  void onRunThisMapClicked();
  void onActivationChanged();
  // Label3: the level name, shortened for display where it would run past the window.
  void ShowName(const QString& name);
  // The map has left its folder since the window was opened: the file list says so in place of
  // the files, and the game can no longer be started on it.
  void ShowGone();

  Library& library_;
  std::unique_ptr<Ui::MapInfoDialog> ui;
  QString name_;
  bool gone_ = false;
};

}  // namespace vexim
