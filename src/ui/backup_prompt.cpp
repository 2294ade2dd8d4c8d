// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup_prompt.h"

#include "errors.h"
#include "main_window.h"
#include "refresh.h"
#include "session.h"
#include "setup_dialog.h"
#include "ui_backup_prompt.h"
#include "window_frame.h"

namespace vexim {

BackupPrompt::BackupPrompt(Session& session)
    : Dialog(session), ui(std::make_unique<Ui::BackupPrompt>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {255, 202}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  connect(ui->Button1, &QPushButton::clicked, this, &BackupPrompt::onYesClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &BackupPrompt::onNoClicked);
}

BackupPrompt::~BackupPrompt() = default;

void BackupPrompt::OpenBackupPrompt() {
  OpenOver(session_.mainWindow.get());
}

// "Yes": one directory level; its parent must exist.
void BackupPrompt::onYesClicked() {
  Dismiss();
  Library& library = session_.library;
  if (!MakeBackupDirectory(library)) {
    RaiseError(library, ErrorOwner::kNone, ErrorCode::kCannotMakeBackup);
    return;
  }
  RefreshCatalogue(library);
}

// "No": back to Setup, to correct the directory.
void BackupPrompt::onNoClicked() {
  Dismiss();
  session_.setup->OpenSetup();
}

}  // namespace vexim
