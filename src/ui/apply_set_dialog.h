// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plan of a switch to a map set, before anything moves: the maps that come in, those that
// go out, those missing, those of a set's name with other content, those held back, and how
// many maps the game folder will hold. Each map is named once, in the group that says what
// happens to it; a player's map of a set's name is marked as their own version. Return applies it, Escape cancels. Where the set carries
// tags or stars that the player's copies of its maps lack, a check box offers to add them.

#include <QString>

#include "ui/dialog.h"

class QCheckBox;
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
  // window, taking the keyboard. `mapsToNote` of the player's maps lack tags or a star the set
  // gives them: the window offers to add them, and Apply does so though nothing else changes.
  void OpenPlan(const MapSetPlan& plan, const QString& source, std::size_t mapsToNote = 0);
  // Whether the player chose to add the set's tags and stars to their maps.
  bool AddsSetNotes() const;

 signals:
  void applyChosen();
  void cancelChosen();

 private:
  void onApplyClicked();
  void onCancelClicked();
  // Apply answers where the switch moves maps or adds notes, else Return closes the window.
  void ShowWhatApplies();

  QLabel* source_;
  QTreeWidget* plan_;
  QLabel* count_;
  QCheckBox* addNotes_;
  QPushButton* apply_;
  QPushButton* cancel_;
  bool moves_ = false;
};

}  // namespace vexim
