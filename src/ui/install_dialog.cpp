#include "install_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "main_window.h"
#include "map_install.h"
#include "session.h"
#include "text_decoding.h"
#include "window_frame.h"

namespace vexim {

namespace {

QTreeWidget* MakeTable(QWidget* parent, const char* name, const QStringList& headers) {
  auto* table = new QTreeWidget(parent);
  table->setObjectName(QString::fromLatin1(name));
  table->setRootIsDecorated(false);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setHeaderLabels(headers);
  table->header()->setStretchLastSection(true);
  return table;
}

}  // namespace

InstallDialog::InstallDialog(Session& session) : Dialog(session) {
  setObjectName(QStringLiteral("InstallDialog"));
  setWindowTitle(QStringLiteral("Install Maps"));
  resize(460, 380);

  auto* layout = new QVBoxLayout(this);
  source_ = new QLabel(this);
  source_->setObjectName(QStringLiteral("SourceLabel"));
  target_ = new QLabel(this);
  target_->setObjectName(QStringLiteral("TargetLabel"));
  for (QLabel* label : {source_, target_}) {
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  maps_ = MakeTable(this, "MapTable", {QStringLiteral("Level name"), QStringLiteral("File")});
  leftOutTitle_ = new QLabel(QStringLiteral("Left out:"), this);
  leftOutTitle_->setObjectName(QStringLiteral("LeftOutLabel"));
  leftOut_ = MakeTable(this, "LeftOutTable", {QStringLiteral("Name"), QStringLiteral("Why")});
  install_ = new QPushButton(QStringLiteral("Install"), this);
  install_->setObjectName(QStringLiteral("InstallButton"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(install_);
  buttons->addWidget(cancel_);

  layout->addWidget(source_);
  layout->addWidget(target_);
  layout->addWidget(maps_, 3);
  layout->addWidget(leftOutTitle_);
  layout->addWidget(leftOut_, 2);
  layout->addLayout(buttons);

  SetUpFrame(*this, {180, 110}, TitleButtons::kNone);
  SetEscapeButton(cancel_);
  SetCloseButton(cancel_);
  connect(install_, &QPushButton::clicked, this, &InstallDialog::onInstallClicked);
  connect(cancel_, &QPushButton::clicked, this, &InstallDialog::onCancelClicked);
}

void InstallDialog::OpenInstall(const InstallPlan& plan) {
  source_->setText(plan.source.empty()
                       ? QStringLiteral("From the files given.")
                       : QStringLiteral("From %1").arg(DecodeFileName(plan.source)));
  const QString folder = plan.folders.target == GameSide ? QStringLiteral("the game folder")
                                                         : QStringLiteral("the backup folder");
  target_->setText(
      QStringLiteral("Into %1: %2").arg(folder, DecodeFileName(plan.folders.Target())));

  maps_->clear();
  for (const PlannedMap& map : plan.maps) {
    auto* row = new QTreeWidgetItem(maps_);
    row->setText(0, DecodeLevelName(map.levelName));
    row->setText(1, DecodeFileName(map.descriptor));
  }
  maps_->resizeColumnToContents(0);

  leftOut_->clear();
  for (const LeftOut& out : plan.leftOut) {
    auto* row = new QTreeWidgetItem(leftOut_);
    QString name = DecodeFileName(out.name);
    if (!out.levelName.empty()) {
      name = QStringLiteral("%1 (%2)").arg(DecodeLevelName(out.levelName), name);
    }
    row->setText(0, name);
    const std::string_view why = LeftOutText(out.reason);
    row->setText(1, QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size())));
  }
  leftOut_->resizeColumnToContents(0);
  leftOutTitle_->setVisible(!plan.leftOut.empty());
  leftOut_->setVisible(!plan.leftOut.empty());

  // A download with no map to put in still says what it held and why none of it fits.
  install_->setEnabled(!plan.maps.empty());
  (plan.maps.empty() ? cancel_ : install_)->setDefault(true);
  OpenOver(session_.mainWindow.get());
  (plan.maps.empty() ? cancel_ : install_)->setFocus();
}

void InstallDialog::onInstallClicked() {
  Dismiss();
  emit installChosen();
}

void InstallDialog::onCancelClicked() {
  Dismiss();
  emit cancelChosen();
}

}  // namespace vexim
