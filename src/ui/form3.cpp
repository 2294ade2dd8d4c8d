#include "form3.h"

#include "form1.h"
#include "form_window.h"
#include "session.h"
#include "text_decoding.h"
#include "ui_form3.h"

namespace vexim {

TForm3::TForm3(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm3>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {220, 156}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  ui->Label2->adjustSize();
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm3::Button2Click);

  // Saving from Setup and browsing for a directory are not built yet: their buttons stay
  // disabled until they are, rather than pretend to work.
  ui->Button1->setEnabled(false);
  ui->Button3->setEnabled(false);
  ui->Button4->setEnabled(false);
}

TForm3::~TForm3() = default;

void TForm3::OpenSetup() {
  const Settings& settings = session_.library.settings;
  ui->Edit1->setText(DecodeFileName(settings.gameDirectory));
  ui->Edit2->setText(DecodeFileName(settings.backupDirectory));
  ui->CheckBox1->setChecked(settings.TVK_IN_LIST);
  ui->CheckBox2->setChecked(settings.EXIT_ON_LAUNCH);
  ui->RadioButton1->setChecked(settings.SORT_BY_FILE);
  ui->RadioButton2->setChecked(!settings.SORT_BY_FILE);
  show();
  session_.Form1->setEnabled(false);
}

// Cancel: nothing is stored; the next opening refills the fields from the settings.
void TForm3::Button2Click() {
  session_.Form1->setEnabled(true);
  hide();
}

}  // namespace vexim
