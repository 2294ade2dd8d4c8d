// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/map_info_dialog.h"

#include <QChar>
#include <QFont>
#include <QFontMetrics>
#include <QListWidget>
#include <QListWidgetItem>
#include <algorithm>

#include "core/game/map_details.h"
#include "core/operations/library.h"
#include "ui/window_frame.h"
#include "ui_map_info_dialog.h"

namespace vexim {

namespace {
constexpr int kFileRowHeight = 13;
// Kept between "Name:" and the level name, and right of the level name.
constexpr int kNameGap = 4;
constexpr int kRightMargin = 8;

const QString kRunTip = QStringLiteral("Starts Wyldrun on this map");
const QString kBackupTip = QStringLiteral(
    "Only a map in the Wyldrun directory can be run; this one is in the backup "
    "directory");
const QString kGoneLine = QStringLiteral("No longer in its folder");
const QString kGoneTip = QStringLiteral("This map is no longer in its folder");
}  // namespace

MapInfoDialog::MapInfoDialog(QWidget& owner, Library& library)
    : Dialog(&owner), library_(library), ui(std::make_unique<Ui::MapInfoDialog>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {280, 151}, TitleButtons::kNone);
  ui->Label1->adjustSize();
  ui->Label2->adjustSize();
  ui->Label3->adjustSize();
  // The platform's sans-serif is wider than the font the window was drawn for: the level name
  // moves right where "Name:" would otherwise run into it.
  ui->Label3->move(std::max(ui->Label3->x(), ui->Label1->geometry().right() + 1 + kNameGap),
                   ui->Label3->y());
  SetEscapeButton(ui->Button1);
  SetCloseButton(ui->Button1);
  connect(ui->Button1, &QPushButton::clicked, this, &MapInfoDialog::onOkClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &MapInfoDialog::onRunThisMapClicked);
  // The user may have been in the file manager meanwhile.
  connect(this, &Dialog::activationChanged, this, &MapInfoDialog::onActivationChanged);
}

MapInfoDialog::~MapInfoDialog() = default;

void MapInfoDialog::ClearFiles() {
  ui->ListBox1->clear();
  gone_ = false;
}

void MapInfoDialog::AddFile(const QString& name) {
  auto* item = new QListWidgetItem(name, ui->ListBox1);
  item->setSizeHint(QSize(0, kFileRowHeight));
}

void MapInfoDialog::OpenMapInfo(const QString& name, bool canRun) {
  name_ = name;
  ShowName(name);
  Open();
  if (!gone_) {
    ui->Button2->setEnabled(canRun);
    ui->Button2->setToolTip(canRun ? kRunTip : kBackupTip);
  }
}

// Level names run up to 249 characters, far wider than the window: the name is shortened for
// display with an ellipsis, never in its bytes, and can be read whole where the pointer rests.
void MapInfoDialog::ShowName(const QString& name) {
  const QFontMetrics metrics(ui->Label3->font());
  const int room =
      std::max(width() - ui->Label3->x() - kRightMargin, metrics.horizontalAdvance(QChar(0x2026)));
  const QString shown = metrics.elidedText(name, Qt::ElideRight, room);
  ui->Label3->setText(shown);
  ui->Label3->setToolTip(shown == name ? QString() : name);
  ui->Label3->adjustSize();
}

// "OK": the file list keeps its rows until the next map is opened.
void MapInfoDialog::onOkClicked() {
  Dismiss();
}

// "Run This Map": the window closes first, so that an error about the game leaves the main
// window usable. A map that has gone meanwhile is never run: the window stays and says so.
void MapInfoDialog::onRunThisMapClicked() {
  if (!MapInfoMapGone(library_)) {
    Dismiss();
    if (RunMap(library_) != MapRun::kMapGone) {
      return;
    }
    Open();  // it went between the look and the start
  }
  ShowGone();
  ShowNotice(*this, QStringLiteral("The map \"%1\" is no longer in its folder: it has been moved "
                                   "or deleted since the list was read. Wyldrun was not started.")
                        .arg(name_));
}

void MapInfoDialog::onActivationChanged() {
  if (isVisible() && isActiveWindow() && !gone_ && MapInfoMapGone(library_)) {
    ShowGone();
  }
}

void MapInfoDialog::ShowGone() {
  gone_ = true;
  QListWidget& files = *ui->ListBox1;
  files.clear();
  auto* line = new QListWidgetItem(kGoneLine, &files);
  line->setFlags(Qt::NoItemFlags);  // not a file: nothing to select
  QFont italic = files.font();
  italic.setItalic(true);
  line->setFont(italic);
  line->setSizeHint(QSize(0, kFileRowHeight));
  ui->Button2->setEnabled(false);
  ui->Button2->setToolTip(kGoneTip);
}

}  // namespace vexim
