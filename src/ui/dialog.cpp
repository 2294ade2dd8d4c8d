#include "dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>

namespace vexim {

Dialog::Dialog(Session& session) : session_(session) {}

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
