#pragma once

// The confirmation before an install: the maps a download holds, the folder they go into and
// what stays out and why. Nothing is written until the user presses Install.

#include <QString>

#include "dialog.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexim {

struct InstallPlan;

class InstallDialog final : public Dialog {
  Q_OBJECT

 public:
  explicit InstallDialog(Session& session);

  // Fills the window from the plan and opens it over the main window.
  void OpenInstall(const InstallPlan& plan);

 signals:
  void installChosen();
  void cancelChosen();

 private:
  void onInstallClicked();
  void onCancelClicked();

  QLabel* source_;
  QLabel* target_;
  QTreeWidget* maps_;
  QLabel* leftOutTitle_;
  QTreeWidget* leftOut_;
  QPushButton* install_;
  QPushButton* cancel_;
};

}  // namespace vexim
