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
  designSize_ = size();
  designButtonPosition_ = ui->Button1->pos();
  ui->Label1->adjustSize();
  SetEscapeButton(ui->Button1);
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &ErrorDialog::onOkClicked);
}

ErrorDialog::~ErrorDialog() = default;

void ErrorDialog::ShowError(ErrorOwner owner, ErrorCode code) {
  owner_ = owner;
  // The messages are plain ASCII.
  ui->Label1->setText(QString::fromLatin1(ErrorMessage(code)));
  FitMessage();
  show();
  activateWindow();
  if (QWidget* window = session_.WindowOfOwner(owner_)) {
    window->setEnabled(false);
  }
}

void ErrorDialog::onOkClicked() {
  // Only the window of the last error: a later error may have named another one.
  if (QWidget* window = session_.WindowOfOwner(owner_)) {
    window->setEnabled(true);
  }
  hide();
}

// The message is one line that sizes itself to its text. A message wider than the window, as
// the wider fonts of today make some, widens the window instead of being cut off; "OK" keeps its
// place at the right.
void ErrorDialog::FitMessage() {
  ui->Label1->adjustSize();
  const int needed = ui->Label1->geometry().right() + 1 + kMessageRightMargin;
  const int width = std::max(designSize_.width(), needed);
  if (width != this->width()) {
    setFixedSize(width, designSize_.height());
  }
  ui->Button1->move(designButtonPosition_.x() + (width - designSize_.width()),
                    designButtonPosition_.y());
}

}  // namespace vexim
