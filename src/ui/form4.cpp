#include "form4.h"

#include <QListWidgetItem>

#include "form1.h"
#include "form_window.h"
#include "map_details.h"
#include "session.h"
#include "ui_form4.h"

namespace vexim {

namespace {
constexpr int kFileRowHeight = 13;
}  // namespace

TForm4::TForm4(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm4>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {280, 151}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  ui->Label2->adjustSize();
  ui->Label3->adjustSize();
  SetEscapeButton(ui->Button1);
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
}

TForm4::~TForm4() = default;

void TForm4::ClearFiles() {
  ui->ListBox1->clear();
}

void TForm4::AddFile(const QString& name) {
  auto* item = new QListWidgetItem(name, ui->ListBox1);
  item->setSizeHint(QSize(0, kFileRowHeight));
}

void TForm4::OpenMapInfo(const QString& name, bool canRun) {
  ui->Label3->setText(name);
  ui->Label3->adjustSize();
  show();
  session_.Form1->setEnabled(false);
  ui->Button2->setEnabled(canRun);
}

// "OK": the file list keeps its rows until the next map is opened.
void TForm4::Button1Click() {
  session_.Form1->setEnabled(true);
  hide();
}

// "Run This Map": the window closes first, so that an error about the game leaves the main
// window usable.
void TForm4::Button2Click() {
  session_.Form1->setEnabled(true);
  hide();
  RunMap(session_.library);
}

}  // namespace vexim
