#include "form5.h"

#include <QChar>
#include <QFontMetrics>
#include <algorithm>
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

namespace {
// Kept right of the texts, as wide as the room left of them.
constexpr int kRightMargin = 16;
}  // namespace

TForm5::TForm5(Session& session) : DialogForm(session), ui(std::make_unique<Ui::TForm5>()) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {286, 190}, TitleButtons::kNone);
  designSize_ = size();
  designYesPosition_ = ui->Button1->pos();
  designNoPosition_ = ui->Button2->pos();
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
    // The selected rows, not the current one: a row the user has just deselected with Ctrl
    // keeps the focus, but is not what the user wants deleted.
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
      RaiseError(library, ErrorOwner::kMainWindow, ErrorCode::kStockLevel);
      return;
    }
    OpenDeleteConfirmation(DecodeLevelName(catalogue.names[row]));
    return;
  }
}

void TForm5::OpenDeleteConfirmation(const std::optional<QString>& name) {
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
  FitWindow();
  show();
  session_.Form1->setEnabled(false);
}

// Level names run up to 249 characters, far wider than the window: the name is shortened for
// display, never in its bytes, and the quotes stay so that the user sees where it ends.
QString TForm5::MapText(const QString& name) const {
  const QString before = QStringLiteral("the map: \"");
  const QString after = QStringLiteral("\"");
  const QFontMetrics metrics(ui->Label1->font());
  // The line may be as wide as the question above it, and never makes the window wider.
  const int room = std::max(designSize_.width() - ui->Label1->x() - kRightMargin,
                            ui->Label2->sizeHint().width());
  const int nameRoom = std::max(room - metrics.horizontalAdvance(before + after),
                                metrics.horizontalAdvance(QChar(0x2026)));
  return before + metrics.elidedText(name, Qt::ElideRight, nameRoom) + after;
}

// The platform's sans-serif is wider than the font the window was drawn for: where the question
// would not fit, the window grows instead of cutting it off, and the buttons keep their distance
// from its right edge.
void TForm5::FitWindow() {
  ui->Label1->adjustSize();
  ui->Label2->adjustSize();
  const int textRight = std::max(ui->Label1->geometry().right(), ui->Label2->geometry().right());
  const int width = std::max(designSize_.width(), textRight + 1 + kRightMargin);
  if (width != this->width()) {
    setFixedSize(width, designSize_.height());
  }
  const QPoint shift(width - designSize_.width(), 0);
  ui->Button1->move(designYesPosition_ + shift);
  ui->Button2->move(designNoPosition_ + shift);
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
