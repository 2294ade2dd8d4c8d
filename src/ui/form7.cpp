#include "form7.h"

#include "form3.h"
#include "form_window.h"
#include "session.h"
#include "ui_form7.h"

namespace vexim {

TForm7::TForm7(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm7>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {288, 111}, TitleButtons::kAll);
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm7::Button2Click);
  // Taking the open directory is not built yet.
  ui->Button1->setEnabled(false);
}

TForm7::~TForm7() = default;

// Cancel: neither of Setup's fields changes.
void TForm7::Button2Click() {
  session_.Form3->setEnabled(true);
  hide();
}

}  // namespace vexim
