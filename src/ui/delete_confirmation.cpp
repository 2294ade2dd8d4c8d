// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/delete_confirmation.h"

#include <QChar>
#include <QFontMetrics>
#include <algorithm>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/errors.h"
#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/user_interface.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"
#include "ui_delete_confirmation.h"

namespace vexim {

namespace {
// Kept right of the texts, as wide as the room left of them.
constexpr int kRightMargin = 16;
}  // namespace

DeleteConfirmation::DeleteConfirmation(QWidget& owner, Library& library)
    : Dialog(&owner), library_(library), ui(std::make_unique<Ui::DeleteConfirmation>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {286, 190}, TitleButtons::kNone);
  KeepDesign({ui->Button1, ui->Button2});
  ui->Label1->adjustSize();
  ui->Label2->adjustSize();
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  connect(ui->Button1, &QPushButton::clicked, this, &DeleteConfirmation::onYesClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &DeleteConfirmation::onNoClicked);
}

DeleteConfirmation::~DeleteConfirmation() = default;

void DeleteConfirmation::RequestDelete() {
  Library& library = library_;
  for (const MapSide side : {GameSide, BackupSide}) {
    // The selected rows, not the current one: a row the user has just deselected with Ctrl
    // keeps the focus, but is not what the user wants deleted.
    const std::vector<std::size_t> selected = library.userInterface.List(side).SelectedRows();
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
      RaiseError(library, ErrorOwner::kMainWindow, ErrorCode::kStockLevel);
      return;
    }
    OpenDeleteConfirmation(DecodeLevelName(catalogue.names[row]));
    return;
  }
}

void DeleteConfirmation::OpenDeleteConfirmation(const std::optional<QString>& name) {
  if (name) {
    const QString text = MapText(*name);
    ui->Label1->setText(text);
    // A shortened name can still be read whole where the pointer rests on it.
    const QString whole = QStringLiteral("the map: \"%1\"").arg(*name);
    ui->Label1->setToolTip(text == whole ? QString() : whole);
  } else {
    ui->Label1->setText(QStringLiteral("the selected maps"));
    ui->Label1->setToolTip(QString());
  }
  // The question and the name show whole; the buttons keep their distance from the right edge.
  FitToTexts({ui->Label1, ui->Label2}, kRightMargin);
  Open();
}

// Level names run up to 249 characters, far wider than the window: the name is shortened for
// display, never in its bytes, and the quotes stay so that the user sees where it ends.
QString DeleteConfirmation::MapText(const QString& name) const {
  const QString before = QStringLiteral("the map: \"");
  const QString after = QStringLiteral("\"");
  const QFontMetrics metrics(ui->Label1->font());
  // The line may be as wide as the question above it, and never makes the window wider.
  const int room = std::max(DesignSize().width() - ui->Label1->x() - kRightMargin,
                            ui->Label2->sizeHint().width());
  const int nameRoom = std::max(room - metrics.horizontalAdvance(before + after),
                                metrics.horizontalAdvance(QChar(0x2026)));
  return before + metrics.elidedText(name, Qt::ElideRight, nameRoom) + after;
}

// "Yes": the window closes before the deletion, which needs the main window for its busy state.
void DeleteConfirmation::onYesClicked() {
  Dismiss();
  DeleteMaps(library_);
}

void DeleteConfirmation::onNoClicked() {
  Dismiss();
}

}  // namespace vexim
