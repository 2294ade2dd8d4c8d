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
  // Label3: the level name, shortened for display where it would run past the window.
  void ShowName(const QString& name);

  Library& library_;
  std::unique_ptr<Ui::MapInfoDialog> ui;
};

}  // namespace vexim
