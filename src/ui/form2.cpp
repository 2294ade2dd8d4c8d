#include "form2.h"

#include "form1.h"
#include "form_window.h"
#include "session.h"
#include "ui_form2.h"

namespace vexim {

TForm2::TForm2(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm2>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {271, 127}, TitleButtons::kNone);
  // "OK" appears only once the window is opened.
  ui->Button1->hide();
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
