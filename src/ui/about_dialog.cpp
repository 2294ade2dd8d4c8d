// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_dialog.h"

#include <QLabel>

#include "ui/window_frame.h"
#include "ui_about_dialog.h"

namespace vexim {

AboutDialog::AboutDialog(QWidget& owner) : Dialog(&owner), ui(std::make_unique<Ui::AboutDialog>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {271, 127}, TitleButtons::kNone);
  // The labels keep their width, over which they centre their text, and take the height of
  // the platform's font, which can be taller than the one the window was drawn for.
  for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4}) {
    label->resize(label->width(), label->sizeHint().height());
  }
  // "OK" is hidden in the window's description and appears only once the window is opened.
  // Being the window's only way out, it answers Escape too, as the other dialogs' do.
  SetEscapeButton(ui->Button1);
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &AboutDialog::onOkClicked);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::OpenAbout() {
  ui->Button1->show();
  Open();
}

void AboutDialog::onOkClicked() {
  Dismiss();
}

}  // namespace vexim
