// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/shortcuts_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "ui/window_frame.h"

namespace vexim {

namespace {

// Keys that work in a place rather than through a command: the lists, the filter, the dialogs.
const std::pair<const char*, const char*> kPlaceKeys[] = {
    {"Menu, Shift+F10", "In a list: the menu of the current map"},
    {"Ctrl+Click, Shift+Click", "In a list: add a map to the selection, or a range"},
    {"Escape", "Close the filter; in a dialog, its Cancel or Close"},
    {"Return, Enter", "On a focused button: press it"},
    {"Space", "On a focused button: press it"},
    {"Alt+X, Alt+R", "The Exit and Refresh buttons"},
};

}  // namespace

// The list holds bare pointers that Fill follows at each opening, so the actions must still exist
// whenever the window is opened.
ShortcutsWindow::ShortcutsWindow(QWidget& owner, QList<QAction*> commands)
    : Dialog(&owner), commands_(std::move(commands)) {
  setObjectName(QStringLiteral("ShortcutsWindow"));
  setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
  resize(560, 480);

  auto* layout = new QVBoxLayout(this);
  table_ = new QTreeWidget(this);
  table_->setObjectName(QStringLiteral("ShortcutTable"));
  table_->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
  table_->setRootIsDecorated(false);
  table_->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Does")});
  table_->setAllColumnsShowFocus(true);
  table_->header()->setStretchLastSection(true);
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("CloseButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close_);
  // The stretch of 1 gives the table the extra height when the window is made taller.
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  SetUpFrame(*this, {230, 150}, TitleButtons::kNoneResizable);
  setMinimumSize(320, 240);
  SetEscapeButton(close_);
  SetCloseButton(close_);
  SetReturnButton(close_);
  connect(close_, &QPushButton::clicked, this, [this] { Dismiss(); });
}

// The table is filled before the window shows, and takes the focus so that the arrow keys move
// through the rows at once.
void ShortcutsWindow::OpenShortcuts() {
  Fill();
  Open();
  activateWindow();
  table_->setFocus(Qt::OtherFocusReason);
}

// Read from the commands each time, so that the table says what the keys do now.
void ShortcutsWindow::Fill() {
  // clear deletes the old rows, which the table owns; without it each opening would add the whole
  // list again.
  table_->clear();
  for (const QAction* command : commands_) {
    const QList<QKeySequence> keys = command->shortcuts();
    // A command without a key gets no row.
    if (keys.isEmpty()) {
      continue;
    }
    QStringList written;
    for (const QKeySequence& key : keys) {
      written.append(key.toString(QKeySequence::NativeText));
    }
    // text() returns a copy, so the command keeps its own text. A command "&Find..." with the keys
    // Ctrl+F and F3 becomes the row "Ctrl+F, F3" and "Find".
    QString does = command->text().remove(QLatin1Char('&'));
    does.remove(QStringLiteral("..."));
    auto* row = new QTreeWidgetItem({written.join(QStringLiteral(", ")), does});
    // The tooltip gives the whole text where the column is too narrow for it.
    row->setToolTip(1, does);
    table_->addTopLevelItem(row);
  }
  // These keys have no action to be read from, so their rows follow the commands' as fixed text,
  // and a change to such a key must be made in kPlaceKeys by hand.
  for (const auto& [key, does] : kPlaceKeys) {
    auto* row = new QTreeWidgetItem({QString::fromLatin1(key), QString::fromLatin1(does)});
    row->setToolTip(1, row->text(1));
    table_->addTopLevelItem(row);
  }
  // Done once the rows are in, as the width is measured from them; the last column stretches over
  // what is left.
  table_->resizeColumnToContents(0);
  // Row 0 exists even if no command has a key, because the rows of kPlaceKeys are added
  // regardless. Making it current gives the keyboard a place to start from.
  table_->setCurrentItem(table_->topLevelItem(0));
}

}  // namespace vexim
