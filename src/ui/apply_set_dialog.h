// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plan of a switch to a map set, before anything moves: the maps that come in, those that
// go out, those missing, those of a set's name with other content, those held back, and how
// many maps the game folder will hold. Return applies it, Escape cancels.

#include <QString>

#include "ui/dialog.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexim {

struct MapSetPlan;

class ApplySetDialog final : public Dialog {
  Q_OBJECT

 public:
  explicit ApplySetDialog(QWidget& owner);

  // Fills the window from the plan of the set read from `source` and opens it over the main
  // window, taking the keyboard.
  void OpenPlan(const MapSetPlan& plan, const QString& source);

 signals:
  void applyChosen();
  void cancelChosen();

 private:
  void onApplyClicked();
  void onCancelClicked();

  QLabel* source_;
  QTreeWidget* plan_;
  QLabel* count_;
  QPushButton* apply_;
  QPushButton* cancel_;
};

}  // namespace vexim
