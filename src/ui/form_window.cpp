/*
 * Gives a form its window frame: title-bar flags, icon, fixed size and position, and can tie a
 * dialog to an owner window. The icon comes from compiled-in resources, which are registered once,
 * before the first icon is built.
 */
#include "form_window.h"

#include <QWidget>
#include <QWindow>

// Outside any namespace, as the resource initialiser needs.
static void InitVeximResources() {
  Q_INIT_RESOURCE(vexim);
}

namespace vexim {

void LoadFormResources() {
  static const bool loaded = [] {
    InitVeximResources();
    return true;
  }();
  (void)loaded;
}

QIcon ProgramIcon() {
  LoadFormResources();
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/vexim-48.png"));
  icon.addFile(QStringLiteral(":/icons/vexim-128.png"));
  icon.addFile(QStringLiteral(":/icons/vexim-256.png"));
  return icon;
}

void SetUpFormWindow(QWidget& form, QPoint position, TitleButtons buttons) {
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  switch (buttons) {
    case TitleButtons::kNone:
      flags |= Qt::Dialog;
      break;
    case TitleButtons::kMinimizeAndClose:
      flags |= Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
               Qt::WindowCloseButtonHint;
      break;
    case TitleButtons::kAll:
      flags |= Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
               Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
      break;
  }
  form.setWindowFlags(flags);
  form.setWindowIcon(ProgramIcon());
  // Freezes the size the form has at this moment, so its size must be set before the call.
  form.setFixedSize(form.size());
  form.move(position);
}

void KeepAbove(QWidget& dialog, QWidget& owner) {
  // winId() forces the native window into existence; before that windowHandle() can be null, and
  // the last line dereferences it.
  dialog.winId();
  owner.winId();
  dialog.windowHandle()->setTransientParent(owner.windowHandle());
}

}  // namespace vexim
