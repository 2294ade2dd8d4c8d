#include "form2.h"

#include <QLabel>

#include "form1.h"
#include "form_window.h"
#include "session.h"
#include "ui_form2.h"

namespace vexim {

TForm2::TForm2(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm2>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {271, 127}, TitleButtons::kNone);
  // The labels keep their width, over which they centre their text, and take the height of
  // the platform's font, which can be taller than the one the window was drawn for.
  for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4}) {
    label->resize(label->width(), label->sizeHint().height());
  }
  // "OK" is hidden in the window's description and appears only once the window is opened.
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

TForm2::~TForm2() = default;

void TForm2::OpenAbout() {
  ui->Button1->show();
  show();
  session_.Form1->setEnabled(false);
}

void TForm2::Button1Click() {
  session_.Form1->setEnabled(true);
  hide();
}

}  // namespace vexim
