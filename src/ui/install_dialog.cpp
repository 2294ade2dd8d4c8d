// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/install_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/install/map_install.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"

namespace vexim {

namespace {

// Small enough for a low screen, large enough that a table still shows a few rows whole.
constexpr QSize kMinimumSize(400, 320);
constexpr QSize kFirstSize(520, 420);

QTreeWidget* MakeTable(QWidget* parent, const char* name, const QString& accessibleName,
                       const QStringList& headers) {
  auto* table = new QTreeWidget(parent);
  table->setObjectName(QString::fromLatin1(name));
  table->setAccessibleName(accessibleName);
  table->setRootIsDecorated(false);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setHeaderLabels(headers);
  table->header()->setStretchLastSection(true);
  return table;
}

QLabel* MakeLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  // File names are shown as they are, never taken for markup.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(text);
  return button;
}

// A row whose every cell also carries its text as a tooltip: a column too narrow for a long
// file name or reason cuts it short, and the tooltip still gives it whole.
void AddRow(QTreeWidget& table, const QStringList& cells) {
  auto* row = new QTreeWidgetItem(&table);
  for (int column = 0; column < cells.size(); ++column) {
    row->setText(column, cells[column]);
    row->setToolTip(column, cells[column]);
  }
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

InstallDialog::InstallDialog(QWidget& owner) : Dialog(&owner) {
  setObjectName(QStringLiteral("InstallDialog"));
  setWindowTitle(QStringLiteral("Install Maps"));
  resize(kFirstSize);

  auto* layout = new QVBoxLayout(this);
  source_ = MakeLabel(this, "SourceLabel");
  target_ = MakeLabel(this, "TargetLabel");
  totals_ = MakeLabel(this, "TotalsLabel");
  maps_ = MakeTable(this, "MapTable", QStringLiteral("Maps to install"),
                    {QStringLiteral("Level name"), QStringLiteral("File")});
  leftOutTitle_ = new QLabel(QStringLiteral("Left out:"), this);
  leftOutTitle_->setObjectName(QStringLiteral("LeftOutLabel"));
  leftOut_ = MakeTable(this, "LeftOutTable", QStringLiteral("Left out"),
                       {QStringLiteral("Name"), QStringLiteral("Why")});
  leftOutTitle_->setBuddy(leftOut_);
  keepBoth_ = new QCheckBox(this);
  keepBoth_->setObjectName(QStringLiteral("KeepBothCheckBox"));
  overLimit_ = MakeLabel(this, "OverLimitLabel");
  installIntoBackup_ =
      MakeButton(this, "InstallIntoBackupButton", QStringLiteral("Install into Backup Folder"));
  install_ = MakeButton(this, "InstallButton", QStringLiteral("Install"));
  cancel_ = MakeButton(this, "CancelButton", QStringLiteral("Cancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(installIntoBackup_);
  buttons->addStretch();
  buttons->addWidget(install_);
  buttons->addWidget(cancel_);

  layout->addWidget(source_);
  layout->addWidget(target_);
  layout->addWidget(totals_);
  layout->addWidget(maps_, 3);
  layout->addWidget(leftOutTitle_);
  layout->addWidget(leftOut_, 2);
  layout->addWidget(keepBoth_);
  layout->addWidget(overLimit_);
  layout->addLayout(buttons);

  SetUpFrame(*this, {180, 110}, TitleButtons::kNoneResizable);
  setMinimumSize(kMinimumSize.expandedTo(layout->minimumSize()));
  SetEscapeButton(cancel_);
  SetCloseButton(cancel_);
  connect(install_, &QPushButton::clicked, this, &InstallDialog::onInstallClicked);
  connect(installIntoBackup_, &QPushButton::clicked, this,
          &InstallDialog::onInstallIntoBackupClicked);
  connect(cancel_, &QPushButton::clicked, this, &InstallDialog::onCancelClicked);
  connect(keepBoth_, &QCheckBox::toggled, this, &InstallDialog::UpdateInstallButton);
}

bool InstallDialog::TakesOtherVersions() const {
  // Asked once the window is dismissed: whether the box was offered, not whether it shows.
  return !keepBoth_->isHidden() && keepBoth_->isChecked();
}

void InstallDialog::UpdateInstallButton() {
  const bool takes = TakesOtherVersions();
  totals_->setText(takes ? totalsWithVersions_ : totalsAlone_);
  const bool installs = hasMaps_ || takes;
  install_->setEnabled(installs);
  QPushButton* chosen = installs ? install_ : cancel_;
  (installs ? cancel_ : install_)->setDefault(false);
  chosen->setDefault(true);
  // The default answers Return from the tables too, as the button drawn as the default does.
  SetReturnButton(chosen);
}

void InstallDialog::OpenInstall(const InstallPlan& plan, const QString& overLimit,
                                bool backupOffered) {
  source_->setText(plan.source.empty() ? QStringLiteral("From the files given.")
                                       : QStringLiteral("From %1").arg(QDir::toNativeSeparators(
                                             DecodeFileName(plan.source))));
  const QString folder = plan.folders.target == GameSide ? QStringLiteral("the game folder")
                                                         : QStringLiteral("the backup folder");
  target_->setText(
      QStringLiteral("Into %1: %2").arg(folder, DecodeFileName(plan.folders.Target())));
  // A download installed before: its maps are all here, and what it still brings is its set.
  const bool onlyTheSet = plan.maps.empty() && plan.mapSet.has_value();
  const auto taken = [](const LeftOut& out) {
    return out.reason == LeftOutReason::kTakenInGameFolder ||
           out.reason == LeftOutReason::kTakenInBackupFolder;
  };
  const bool allHere =
      std::any_of(plan.leftOut.begin(), plan.leftOut.end(), taken) &&
      std::all_of(plan.leftOut.begin(), plan.leftOut.end(), [&taken](const LeftOut& out) {
        return taken(out) || out.reason == LeftOutReason::kNoMap;
      });
  if (onlyTheSet) {
    const QString set = FromUtf8(plan.mapSet->name);
    totalsAlone_ =
        allHere ? QStringLiteral("Its maps are all here already. Install keeps its map set "
                                 "\"%1\" and offers it.")
                      .arg(set)
        : plan.versions.empty()
            ? QStringLiteral("No map to install. Install keeps its map set \"%1\" and offers it.")
                  .arg(set)
            : QStringLiteral("Its maps are here already or in other versions. Install keeps its "
                             "map set \"%1\" and offers it.")
                  .arg(set);
  } else {
    totalsAlone_ = FromUtf8(TotalsText(plan));
  }
  InstallPlan withVersions = plan;
  TakeOtherVersions(withVersions);
  totalsWithVersions_ = FromUtf8(TotalsText(withVersions));

  maps_->clear();
  for (const PlannedMap& map : plan.maps) {
    AddRow(*maps_, {DecodeLevelName(map.levelName), DecodeFileName(map.descriptor)});
  }
  maps_->resizeColumnToContents(0);

  leftOut_->clear();
  for (const LeftOut& out : plan.leftOut) {
    QString name = DecodeFileName(out.name);
    if (!out.levelName.empty()) {
      name = QStringLiteral("%1 (%2)").arg(DecodeLevelName(out.levelName), name);
    }
    // The reason names a file of the folder, in the system's encoding like any file name.
    AddRow(*leftOut_, {name, DecodeFileName(LeftOutText(out))});
  }
  leftOut_->resizeColumnToContents(0);
  leftOutTitle_->setVisible(!plan.leftOut.empty());
  leftOut_->setVisible(!plan.leftOut.empty());

  // Another version of a map the player has comes in only when asked: off for each new offer.
  const std::size_t versions = plan.versions.size();
  keepBoth_->setText(
      versions == 1
          ? QStringLiteral("Install the other version too, keeping yours (parked in the backup "
                           "folder or on the versions shelf)")
          : QStringLiteral("Install the %1 other versions too, keeping yours (parked in the "
                           "backup folder or on the versions shelf)")
                .arg(versions));
  keepBoth_->setAccessibleName(keepBoth_->text());
  keepBoth_->setChecked(false);
  keepBoth_->setVisible(versions > 0);

  overLimit_->setText(overLimit);
  overLimit_->setVisible(!overLimit.isEmpty());
  installIntoBackup_->setVisible(!overLimit.isEmpty() && backupOffered && !plan.maps.empty());
  setMinimumSize(kMinimumSize.expandedTo(layout()->minimumSize()));

  // A download with no map to put in still says what it held and why none of it fits; one that
  // carries a set can still be installed for the set.
  hasMaps_ = !plan.maps.empty() || onlyTheSet;
  UpdateInstallButton();
  QPushButton* chosen = hasMaps_ ? install_ : cancel_;
  Open();
  // The drop came from another program, which still has the keyboard: the confirmation takes
  // it, so that Return and Escape answer here.
  activateWindow();
  chosen->setFocus();
}

void InstallDialog::onInstallClicked() {
  Dismiss();
  emit installChosen();
}

void InstallDialog::onInstallIntoBackupClicked() {
  Dismiss();
  emit installIntoBackupChosen();
}

void InstallDialog::onCancelClicked() {
  Dismiss();
  emit cancelChosen();
}

}  // namespace vexim
