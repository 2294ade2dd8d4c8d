// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The confirmation before an install: the maps a download holds, the folder they go into and
// what stays out and why. Nothing is written until the user presses Install.

#include <QString>

#include "ui/dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexim {

struct InstallPlan;

class InstallDialog final : public Dialog {
  Q_OBJECT

 public:
  // Opens over `owner`, the main window.
  explicit InstallDialog(QWidget& owner);

  // Fills the window from the plan and opens it over the main window, taking the keyboard.
  // `overLimit`, when not empty, says how far the install would take the game folder over the
  // game's limit; then the backup folder is offered instead, where `backupOffered` allows it.
  void OpenInstall(const InstallPlan& plan, const QString& overLimit = {},
                   bool backupOffered = false);

  // Whether the player chose to take the other versions of maps they have, theirs parked.
  bool TakesOtherVersions() const;

 signals:
  void installChosen();
  // Install, but into the backup folder rather than the game folder.
  void installIntoBackupChosen();
  void cancelChosen();

 private:
  void onInstallClicked();
  void onInstallIntoBackupClicked();
  void onCancelClicked();
  // The Install button and the default follow whether anything would be installed.
  void UpdateInstallButton();

  bool hasMaps_ = false;
  // "2 maps, 6 files": what the install puts in, without the other versions and with them.
  QString totalsAlone_;
  QString totalsWithVersions_;
  QLabel* source_;
  QLabel* target_;
  QLabel* totals_;
  QTreeWidget* maps_;
  QLabel* leftOutTitle_;
  QTreeWidget* leftOut_;
  QCheckBox* keepBoth_;
  QLabel* overLimit_;
  QPushButton* installIntoBackup_;
  QPushButton* install_;
  QPushButton* cancel_;
};

}  // namespace vexim
