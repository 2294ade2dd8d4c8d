#include "form6.h"

#include <algorithm>

#include "form_window.h"
#include "session.h"
#include "ui_form6.h"

namespace vexim {

namespace {
// Room kept right of the message when the window has to grow for it.
constexpr int kMessageRightMargin = 16;
}  // namespace

TForm6::TForm6(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm6>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {267, 199}, TitleButtons::kNone);
  designSize_ = size();
  designButtonPosition_ = ui->Button1->pos();
  ui->Label1->adjustSize();
  SetEscapeButton(ui->Button1);
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
}

TForm6::~TForm6() = default;

void TForm6::ShowError(ErrorOwner owner, ErrorCode code) {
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

void TForm6::Button1Click() {
  // Only the window of the last error: a later error may have named another one.
  if (QWidget* window = session_.WindowOfOwner(owner_)) {
    window->setEnabled(true);
  }
  hide();
}

// The message is one line that sizes itself to its text. A message wider than the window, as
// the wider fonts of today make some, widens the window instead of being cut off; "OK" keeps its
// place at the right.
void TForm6::FitMessage() {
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
