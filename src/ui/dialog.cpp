// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

namespace vexim {

Dialog::Dialog(Session& session) : session_(session) {}

void Dialog::OpenOver(QWidget* owner) {
  owner_ = owner;
  show();
  if (owner != nullptr) {
    owner->setEnabled(false);
  }
}

void Dialog::Dismiss() {
  if (owner_ != nullptr) {
    owner_->setEnabled(true);
  }
  hide();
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
