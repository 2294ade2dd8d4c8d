// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The delete confirmation, and the request that opens it.

#include <QString>
#include <memory>
#include <optional>

#include "ui/dialog.h"

namespace Ui {
class DeleteConfirmation;
}

namespace vexim {

class Library;

class DeleteConfirmation final : public Dialog {
  Q_OBJECT

 public:
  // Opens over `owner`, the main window, for the maps selected in `library`'s lists.
  DeleteConfirmation(QWidget& owner, Library& library);
  ~DeleteConfirmation() override;

  // The main window's "Delete": asks about the selected maps of the side that has a selection,
  // the game side first, and refuses a single stock level at once.
  void RequestDelete();
  // Names the map, or "the selected maps" without a name; shows the window and disables the
  // main window.
  void OpenDeleteConfirmation(const std::optional<QString>& name);

 private:
  void onYesClicked();
  void onNoClicked();
  // The text naming one map, its level name shortened with an ellipsis where the whole line
  // would not fit the window.
  QString MapText(const QString& name) const;

  Library& library_;
  std::unique_ptr<Ui::DeleteConfirmation> ui;
};

}  // namespace vexim
