#include "form5.h"

#include <vector>

#include "catalogue.h"
#include "errors.h"
#include "form1.h"
#include "form_window.h"
#include "map_files.h"
#include "session.h"
#include "text_decoding.h"
#include "ui_form5.h"

namespace vexim {

TForm5::TForm5(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm5>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {286, 190}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  ui->Label2->adjustSize();
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm5::Button2Click);
}

TForm5::~TForm5() = default;

void TForm5::RequestDelete() {
  Library& library = session_.library;
  for (const MapSide side : {GameSide, BackupSide}) {
    const std::vector<std::size_t> selected = library.windows.List(side).SelectedRows();
    if (selected.empty()) {
      continue;
    }
    if (selected.size() > 1) {
      // Stock levels among several rows are caught by the deletion itself.
      OpenDeleteConfirmation(std::nullopt);
      return;
    }
    const SideCatalogue& catalogue = library.Side(side);
    const std::size_t row = selected.front();
    if (row >= catalogue.keys.size() || row >= catalogue.names.size()) {
      return;
    }
    if (side == GameSide && HasStockMarker(catalogue.keys[row])) {
      RaiseError(library, kOwnerMainWindow, kErrorStockLevel);
      return;
    }
    OpenDeleteConfirmation(DecodeLevelName(catalogue.names[row]));
    return;
  }
}

void TForm5::OpenDeleteConfirmation(const std::optional<QString>& name) {
  ui->Label1->setText(name ? QStringLiteral("the map: \"%1\"").arg(*name)
                           : QStringLiteral("the selected maps"));
  ui->Label1->adjustSize();
  show();
  session_.Form1->setEnabled(false);
}

// "Yes": the window closes before the deletion, which needs the main window for its busy state.
void TForm5::Button1Click() {
  session_.Form1->setEnabled(true);
  hide();
  DeleteMaps(session_.library);
}

void TForm5::Button2Click() {
  session_.Form1->setEnabled(true);
  hide();
}

}  // namespace vexim
