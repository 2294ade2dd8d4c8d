// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Asks whether to create a backup directory that cannot be opened.

#include <memory>

#include "ui/dialog.h"

namespace Ui {
class BackupPrompt;
}

namespace vexim {

class Library;

class BackupPrompt final : public Dialog {
  Q_OBJECT

 public:
  // Opens over `owner`, the main window, and makes the backup folder `library` names.
  BackupPrompt(QWidget& owner, Library& library);
  ~BackupPrompt() override;

  void OpenBackupPrompt();

 signals:
  // "No": the user wants to correct the directory in Setup.
  void declined();

 private:
  void onYesClicked();
  void onNoClicked();

  Library& library_;
  std::unique_ptr<Ui::BackupPrompt> ui;
};

}  // namespace vexim
