// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every form's window shares: its resources, its frame and its place on the screen.

#include <QIcon>
#include <QPoint>

class QWidget;

namespace vexim {

// Makes the compiled-in pictures available; safe to call more than once.
void LoadFormResources();

QIcon ProgramIcon();

enum class TitleButtons {
  kNone,                      // a title only: the dialog's own buttons close it
  kNoneResizable,             // the same, in a frame the user can resize
  kMinimizeMaximizeAndClose,  // the main window, which grows from its first size
  kAll,                       // the directory picker
};

// Gives a form built from its description its frame: a fixed client size (the size the
// description gives; a resizable form keeps it only as its first size), the title-bar buttons
// and its place on the screen.
void SetUpFrame(QWidget& form, QPoint position, TitleButtons buttons);

// Keeps `dialog` above `owner` on the screen, and the two in step when either is minimized:
// a shown dialog that is minimized on its own takes its owner down with it, and comes back
// whenever its owner does.
void KeepAbove(QWidget& dialog, QWidget& owner);

}  // namespace vexim
