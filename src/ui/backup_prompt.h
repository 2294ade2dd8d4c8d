// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Asks whether to create a backup directory that cannot be opened.

#include <memory>

#include "dialog.h"

namespace Ui {
class BackupPrompt;
}

namespace vexim {

class BackupPrompt final : public Dialog {
  Q_OBJECT

 public:
  explicit BackupPrompt(Session& session);
  ~BackupPrompt() override;

  void OpenBackupPrompt();

 private:
  void onYesClicked();
  void onNoClicked();

  std::unique_ptr<Ui::BackupPrompt> ui;
};

}  // namespace vexim
