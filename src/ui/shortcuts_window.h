// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keyboard Shortcuts: every key of the program, with what it does, in one table.

#include <QList>

#include "ui/dialog.h"

class QAction;
class QPushButton;
class QTreeWidget;

namespace vexim {

class ShortcutsWindow final : public Dialog {
  Q_OBJECT

 public:
  // `commands` are the main window's, whose keys and texts the table shows as they are.
  ShortcutsWindow(QWidget& owner, QList<QAction*> commands);

  void OpenShortcuts();

 private:
  void Fill();

  QList<QAction*> commands_;
  QTreeWidget* table_;
  QPushButton* close_;
};

}  // namespace vexim
