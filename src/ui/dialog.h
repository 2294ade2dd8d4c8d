#pragma once

// A secondary window used like a modal dialog without a modal loop: whoever opens it shows it
// and disables its owner; its closing buttons enable the owner and hide it again.

#include <QWidget>

class QAbstractButton;

namespace vexim {

class Session;

class Dialog : public QWidget {
  Q_OBJECT

 protected:
  explicit Dialog(Session& session);

  // The button the Escape key presses, if any.
  void SetEscapeButton(QAbstractButton* button) { escapeButton_ = button; }
  // The button that closing the window from outside (the window manager) presses, so that an
  // owner is never left disabled.
  void SetCloseButton(QAbstractButton* button) { closeButton_ = button; }

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  Session& session_;

 private:
  QAbstractButton* escapeButton_ = nullptr;
  QAbstractButton* closeButton_ = nullptr;
};

}  // namespace vexim
