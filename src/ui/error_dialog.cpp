// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/error_dialog.h"

#include <QLabel>
#include <algorithm>

#include "ui/window_frame.h"
#include "ui_error_dialog.h"

namespace vexim {

namespace {
// Room kept right of the message when the window has to grow for it.
constexpr int kMessageRightMargin = 16;
// The detail line's place: the message's left edge, below the button, and the room kept under
// it.
constexpr int kDetailTop = 72;
constexpr int kDetailBottomMargin = 12;
}  // namespace

ErrorDialog::ErrorDialog() : ui(std::make_unique<Ui::ErrorDialog>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {267, 199}, TitleButtons::kNone);
  KeepDesign({ui->Button1});
  ui->Label1->adjustSize();
  SetEscapeButton(ui->Button1);
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &ErrorDialog::onOkClicked);

  detail_ = new QLabel(this);
  detail_->setObjectName(QStringLiteral("ErrorDetail"));
  detail_->setWordWrap(true);
  detail_->setTextFormat(Qt::PlainText);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont regular = detail_->font();
  regular.setBold(false);
  detail_->setFont(regular);
  detail_->setAccessibleName(QStringLiteral("What failed"));
  detail_->hide();
}

ErrorDialog::~ErrorDialog() = default;

void ErrorDialog::ShowError(ErrorOwner owner, ErrorCode code, const QString& detail) {
  // The messages are plain ASCII.
  ui->Label1->setText(QString::fromLatin1(ErrorMessage(code)));
  // The message is one line that sizes itself to its text; "OK" keeps its place at the right.
  FitToTexts({ui->Label1}, kMessageRightMargin);
  if (detail.isEmpty()) {
    detail_->hide();
    detail_->clear();
    detail_->setAccessibleName(QStringLiteral("What failed"));
    setFixedSize(width(), DesignSize().height());
  } else {
    const int room = width() - 2 * ui->Label1->x();
    detail_->setText(detail);
    // A screen reader is told a label's name only: the detail is its own name while it shows.
    detail_->setAccessibleName(detail);
    detail_->setGeometry(ui->Label1->x(), kDetailTop, room, detail_->heightForWidth(room));
    detail_->show();
    setFixedSize(width(), kDetailTop + detail_->height() + kDetailBottomMargin);
  }
  OpenOver(windowOf_ ? windowOf_(owner) : nullptr);
  activateWindow();
}

// Only the window of the last error is given back: a later error may have named another one.
void ErrorDialog::onOkClicked() {
  Dismiss();
}

}  // namespace vexim
