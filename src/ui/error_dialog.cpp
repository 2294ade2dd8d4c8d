#include "error_dialog.h"

#include <algorithm>

#include "session.h"
#include "ui_error_dialog.h"
#include "window_frame.h"

namespace vexim {

namespace {
// Room kept right of the message when the window has to grow for it.
constexpr int kMessageRightMargin = 16;
}  // namespace

ErrorDialog::ErrorDialog(Session& session)
    : Dialog(session), ui(std::make_unique<Ui::ErrorDialog>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {267, 199}, TitleButtons::kNone);
  KeepDesign({ui->Button1});
  ui->Label1->adjustSize();
  SetEscapeButton(ui->Button1);
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &ErrorDialog::onOkClicked);
}

ErrorDialog::~ErrorDialog() = default;

void ErrorDialog::ShowError(ErrorOwner owner, ErrorCode code) {
  // The messages are plain ASCII.
  ui->Label1->setText(QString::fromLatin1(ErrorMessage(code)));
  // The message is one line that sizes itself to its text; "OK" keeps its place at the right.
  FitToTexts({ui->Label1}, kMessageRightMargin);
  OpenOver(session_.WindowOfOwner(owner));
  activateWindow();
}

// Only the window of the last error is given back: a later error may have named another one.
void ErrorDialog::onOkClicked() {
  Dismiss();
}

}  // namespace vexim
