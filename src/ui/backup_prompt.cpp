// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/backup_prompt.h"

#include "core/catalogue/refresh.h"
#include "core/errors.h"
#include "core/operations/library.h"
#include "ui/window_frame.h"
#include "ui_backup_prompt.h"

namespace vexim {

// Either answer first puts the prompt away; "Yes" then makes the folder and refreshes the
// catalogue, "No" emits declined().
BackupPrompt::BackupPrompt(QWidget& owner, Library& library)
    : Dialog(&owner), library_(library), ui(std::make_unique<Ui::BackupPrompt>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {255, 202}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  // Escape and a close request from outside both click "No", so they too end in declined().
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  connect(ui->Button1, &QPushButton::clicked, this, &BackupPrompt::onYesClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &BackupPrompt::onNoClicked);
}

BackupPrompt::~BackupPrompt() = default;

void BackupPrompt::OpenBackupPrompt() {
  Open();
}

// "Yes": one directory level; its parent must exist.
void BackupPrompt::onYesClicked() {
  Dismiss();
  if (!MakeBackupDirectory(library_)) {
    RaiseError(library_, ErrorOwner::kNone, ErrorCode::kCannotMakeBackup);
    // Without the folder the catalogue is not refreshed.
    return;
  }
  RefreshCatalogue(library_);
}

// "No": back to Setup, to correct the directory.
void BackupPrompt::onNoClicked() {
  // Dismiss enables the owner again, so emitting first could undo the hold of a dialog that a slot
  // opens over it.
  Dismiss();
  emit declined();
}

}  // namespace vexim
