// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <cstdint>

#if defined(VEXIM_HAVE_XCB) && QT_CONFIG(xcb)
#define VEXIM_WRITES_MOTIF_HINTS 1
#include <xcb/xcb.h>

#include <cstdlib>
#endif

// Outside any namespace, as the resource initialiser needs.
static void InitVeximResources() {
  Q_INIT_RESOURCE(vexim);
}

namespace vexim {

namespace {

// The frame a window manager that reads the Motif hints gives a window. Qt derives them from
// the window flags, but no combination of flags says what these windows are: for a title
// without buttons Qt leaves the decorations out altogether, and it always offers resizing.
struct MotifHints {
  std::uint32_t flags;
  std::uint32_t functions;
  std::uint32_t decorations;
  std::int32_t inputMode;
  std::uint32_t status;
};

enum : std::uint32_t {
  kHintsFunctions = 1U << 0,
  kHintsDecorations = 1U << 1,

  kFunctionResize = 1U << 1,
  kFunctionMove = 1U << 2,

  kDecorationBorder = 1U << 1,
  kDecorationResizeHandle = 1U << 2,
  kDecorationTitle = 1U << 3,
};

// None where Qt's own hints already fit.
const MotifHints* HintsFor(TitleButtons buttons) {
  // Fixed in size, moved by the title, closed only by their own buttons.
  static constexpr MotifHints kDialog = {kHintsFunctions | kHintsDecorations, kFunctionMove,
                                         kDecorationBorder | kDecorationTitle, 0, 0};
  // The same, with a frame to resize it by.
  static constexpr MotifHints kResizableDialog = {
      kHintsFunctions | kHintsDecorations, kFunctionMove | kFunctionResize,
      kDecorationBorder | kDecorationResizeHandle | kDecorationTitle, 0, 0};
  switch (buttons) {
    case TitleButtons::kNone:
      return &kDialog;
    case TitleButtons::kNoneResizable:
      return &kResizableDialog;
    case TitleButtons::kMinimizeMaximizeAndClose:
    case TitleButtons::kAll:
      break;
  }
  return nullptr;
}

void WriteMotifHints([[maybe_unused]] QWidget& form, [[maybe_unused]] const MotifHints& hints) {
#ifdef VEXIM_WRITES_MOTIF_HINTS
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return;
  }
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) {
    return;
  }
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (reply == nullptr) {
    return;
  }
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(form.winId()),
                      atom, atom, 32, sizeof hints / sizeof(std::uint32_t), &hints);
  xcb_flush(connection);
#endif
}

// Qt writes its own hints whenever it makes the native window, so ours go in again each time
// the window is about to be shown, before the window manager looks at it.
class MotifHintsKeeper final : public QObject {
 public:
  MotifHintsKeeper(QWidget& form, const MotifHints& hints) : QObject(&form), hints_(hints) {
    form.installEventFilter(this);
    WriteMotifHints(form, hints_);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
      WriteMotifHints(*static_cast<QWidget*>(watched), hints_);
    }
    return false;
  }

 private:
  MotifHints hints_;
};

// A dialog holds its owner disabled while it is shown, so the two must never part on the
// screen: a window manager may minimize the dialog alone (a title-bar button that the
// dialog asks not to have, a taskbar), which would leave a disabled owner and nothing to
// answer. Whatever the window manager does, the dialog's minimizing goes to its owner too,
// and the owner's coming back brings the dialog back with it.
class MinimizeInStep final : public QObject {
 public:
  MinimizeInStep(QWidget& dialog, QWidget& owner)
      : QObject(&dialog), dialog_(dialog), owner_(owner) {
    dialog.installEventFilter(this);
    owner.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == &dialog_) {
      if (type == QEvent::WindowStateChange && dialog_.isMinimized()) {
        Later(&MinimizeInStep::FollowDialog);
      } else if (type == QEvent::Hide && !dialog_.isVisible() && dialog_.isMinimized()) {
        // Put away while minimized (a minimized window is only hidden from the screen, and
        // stays visible to the program), the dialog must come up in view when opened again.
        dialog_.setWindowState(dialog_.windowState() & ~Qt::WindowMinimized);
      }
    } else if (watched == &owner_) {
      if (type == QEvent::WindowStateChange && !owner_.isMinimized()) {
        Later(&MinimizeInStep::FollowOwner);
      }
    }
    return false;
  }

 private:
  // The window system reports a change before it is done with it, and a window manager
  // changes a group of windows one by one: each side is looked at again once the reports
  // have been handled.
  void Later(void (MinimizeInStep::*step)()) {
    QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
  }

  void FollowDialog() {
    if (dialog_.isVisible() && dialog_.isMinimized() && !owner_.isMinimized()) {
      owner_.showMinimized();
    }
  }

  void FollowOwner() {
    if (dialog_.isVisible() && dialog_.isMinimized() && !owner_.isMinimized()) {
      dialog_.setWindowState(dialog_.windowState() & ~Qt::WindowMinimized);
      dialog_.activateWindow();
    }
  }

  QWidget& dialog_;
  QWidget& owner_;
};

}  // namespace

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

void SetUpFrame(QWidget& form, QPoint position, TitleButtons buttons) {
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  switch (buttons) {
    case TitleButtons::kNone:
    case TitleButtons::kNoneResizable:
      flags |= Qt::Dialog;
      break;
    case TitleButtons::kMinimizeMaximizeAndClose:
      flags |= Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
               Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
      break;
    case TitleButtons::kAll:
      flags |= Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
               Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
      break;
  }
  form.setWindowFlags(flags);
  form.setWindowIcon(ProgramIcon());
  if (buttons == TitleButtons::kMinimizeMaximizeAndClose) {
    form.setMinimumSize(form.size());
  } else if (buttons != TitleButtons::kNoneResizable) {
    form.setFixedSize(form.size());
  }
  form.move(position);
  if (const MotifHints* hints = HintsFor(buttons)) {
    new MotifHintsKeeper(form, *hints);
  }
}

void KeepAbove(QWidget& dialog, QWidget& owner) {
  dialog.winId();
  owner.winId();
  dialog.windowHandle()->setTransientParent(owner.windowHandle());
  new MinimizeInStep(dialog, owner);
}

}  // namespace vexim
