// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVariant>
#include <algorithm>

namespace vexim {

namespace {

// The window's property that keeps the control of a disabled window.
constexpr char kKeyboardProperty[] = "veximKeyboard";

QPointer<QWidget> Remembered(const QWidget& window) {
  return window.property(kKeyboardProperty).value<QPointer<QWidget>>();
}

// Gives `control` the keyboard and makes its window the active one, unless another dialog still
// holds that window. A control that went away meanwhile leaves `window` to be made active.
void GiveKeyboardTo(QWidget* control, QWidget* window) {
  if (control != nullptr && control->isVisible()) {
    window = control->window();
  }
  if (window == nullptr || !window->isVisible() || !window->isEnabled()) {
    return;
  }
  if (control != nullptr && control->window() == window && control->isEnabled()) {
    control->setFocus(Qt::OtherFocusReason);
  }
  window->activateWindow();
}

}  // namespace

void SetWindowEnabled(QWidget& window, bool enabled) {
  if (!enabled) {
    // A window disabled a second time has no control with the keyboard left: the one it had
    // before the first time stays remembered.
    if (QWidget* control = window.focusWidget()) {
      window.setProperty(kKeyboardProperty, QVariant::fromValue(QPointer<QWidget>(control)));
    }
    window.setEnabled(false);
    return;
  }
  window.setEnabled(true);
  const QPointer<QWidget> control = Remembered(window);
  window.setProperty(kKeyboardProperty, QVariant());
  // Only the window's own choice is made here; it becomes the keyboard's once the window is
  // the active one.
  if (control != nullptr && window.focusWidget() == nullptr && control->isEnabled() &&
      control->isVisibleTo(&window)) {
    control->setFocus(Qt::OtherFocusReason);
  }
}

QWidget* KeyboardIn(const QWidget& window) {
  if (QWidget* control = window.focusWidget()) {
    return control;
  }
  return Remembered(window);
}

void OpenMessage(QMessageBox& box) {
  QWidget* parent = box.parentWidget();
  if (parent != nullptr) {
    QObject::connect(
        &box, &QDialog::finished, parent,
        [keyboard = QPointer<QWidget>(KeyboardIn(*parent)),
         window = QPointer<QWidget>(parent->window())] { GiveKeyboardTo(keyboard, window); });
  }
  box.open();
}

void ShowMessage(QWidget& window, QMessageBox::Icon icon, const char* name, const QString& text,
                 const QString& title) {
  auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, &window);
  box->setObjectName(QString::fromLatin1(name));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  OpenMessage(*box);
}

void ShowNotice(QWidget& window, const QString& text) {
  ShowMessage(window, QMessageBox::Warning, "Notice", text, window.windowTitle());
}

void Dialog::OpenOver(QWidget* owner) {
  // Taken before anything changes hands: where the user was typing when the dialog came.
  QWidget* keyboard = nullptr;
  if (owner != nullptr && owner->isVisible()) {
    keyboard = KeyboardIn(*owner);
  } else if (auto* hidden = qobject_cast<Dialog*>(owner); hidden != nullptr) {
    // A dialog already put away (an error after "Run This Map") handed the keyboard back
    // to where it was before it opened.
    keyboard = hidden->keyboard_;
  } else if (owner == nullptr && frontWindow_) {
    if (QWidget* front = frontWindow_(); front != nullptr && front != this) {
      keyboard = KeyboardIn(*front);
    }
  }
  // Opened again while shown (a later error), the dialog keeps the place it had unless the
  // new owner names another.
  if (keyboard != nullptr && !isAncestorOf(keyboard)) {
    keyboard_ = keyboard;
  } else if (!isVisible()) {
    keyboard_ = nullptr;
  }

  owner_ = owner;
  show();
  if (owner != nullptr) {
    SetWindowEnabled(*owner, false);
  }
}

void Dialog::Dismiss() {
  if (owner_ != nullptr) {
    SetWindowEnabled(*owner_, true);
  }
  hide();
  GiveKeyboardTo(keyboard_, owner_);
}

void Dialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    emit activationChanged();
  }
}

void Dialog::KeepDesign(std::initializer_list<QWidget*> rightAnchored) {
  designSize_ = size();
  anchored_.clear();
  for (QWidget* widget : rightAnchored) {
    anchored_.emplace_back(widget, widget->pos());
  }
}

void Dialog::FitToTexts(std::initializer_list<QLabel*> labels, int rightMargin) {
  int textRight = 0;
  for (QLabel* label : labels) {
    label->adjustSize();
    textRight = std::max(textRight, label->geometry().right());
  }
  const int width = std::max(designSize_.width(), textRight + 1 + rightMargin);
  if (width != this->width()) {
    setFixedSize(width, designSize_.height());
  }
  const QPoint shift(width - designSize_.width(), 0);
  for (const auto& [widget, designed] : anchored_) {
    widget->move(designed + shift);
  }
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  if (escapeButton_ != nullptr && event->key() == Qt::Key_Escape &&
      event->modifiers() == Qt::NoModifier) {
    escapeButton_->click();  // does nothing while the button is disabled
    event->accept();
    return;
  }
  // The desktop's buttons take Return and Enter as Space when they have the keyboard. Qt's do
  // so only inside its own dialog class, which these windows are not: a button passes the key
  // on to its window, and the window presses it here.
  const bool keypad = event->modifiers() == Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() == Qt::NoModifier || keypad)) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    QAbstractButton* pressed = focused != nullptr && focused->isEnabled() ? focused : returnButton_;
    if (pressed != nullptr) {
      pressed->click();  // does nothing while the button is disabled
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) {
  if (closeButton_ == nullptr) {
    QWidget::closeEvent(event);
    return;
  }
  // The program itself only ever hides its dialogs, so a request to close comes from outside,
  // mostly from the window manager. The dialog's own button does the closing, with its
  // hand-over; a dialog that an error holds disabled stays until the error is dismissed.
  event->ignore();
  if (isEnabled() && closeButton_->isEnabled()) {
    closeButton_->click();
  }
}

}  // namespace vexim
