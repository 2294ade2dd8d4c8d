/*
 * Asks a yes-or-no question while the main window is disabled. Both answers enable that window and
 * hide this one first, then either make the backup directory and refresh the catalogue, or reopen
 * Setup.
 */
#include "form8.h"

#include "errors.h"
#include "form1.h"
#include "form3.h"
#include "form_window.h"
#include "refresh.h"
#include "session.h"
#include "ui_form8.h"

namespace vexim {

TForm8::TForm8(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm8>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {255, 202}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm8::Button2Click);
}

TForm8::~TForm8() = default;

void TForm8::OpenBackupPrompt() {
  show();
  session_.Form1->setEnabled(false);
}

// "Yes": one directory level; its parent must exist.
void TForm8::Button1Click() {
  session_.Form1->setEnabled(true);
  hide();
  Library& library = session_.library;
  if (!library.system.MakeDirectory(library.settings.backupDirectory)) {
    RaiseError(library, ErrorOwner::kNone, ErrorCode::kCannotMakeBackup);
    return;
  }
  // Reached only when the directory was made; after a failure the early return skips the refresh.
  RefreshCatalogue(library);
}

// "No": back to Setup, to correct the directory.
void TForm8::Button2Click() {
  // Must come before OpenSetup(), which disables the main window again; in the reverse order it
  // would stay usable behind Setup.
  session_.Form1->setEnabled(true);
  hide();
  session_.Form3->OpenSetup();
}

}  // namespace vexim
