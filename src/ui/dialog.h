// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A secondary window used like a modal dialog without a modal loop: whoever opens it shows it
// and disables its owner; its closing buttons enable the owner and hide it again.

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <initializer_list>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;

namespace vexim {

class Session;

class Dialog : public QWidget {
  Q_OBJECT

 public:
  // Shows the dialog over `owner` and disables the owner until the dialog is dismissed; with no
  // owner, no window is held. Opening it again over another owner moves the hold there.
  void OpenOver(QWidget* owner);

 protected:
  explicit Dialog(Session& session);

  // Enables the window the dialog was last opened over, then hides the dialog.
  void Dismiss();

  // Takes the window's size as drawn, and the widgets that keep their distance from its right
  // edge, for FitToTexts.
  void KeepDesign(std::initializer_list<QWidget*> rightAnchored);
  QSize DesignSize() const { return designSize_; }
  // The platform's sans-serif is wider than the font the windows were drawn for: where a
  // label's one line would not fit, the window grows wider instead of cutting it off, keeping
  // `rightMargin` right of the texts, and the anchored widgets move along with its right edge.
  void FitToTexts(std::initializer_list<QLabel*> labels, int rightMargin);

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
  QPointer<QWidget> owner_;
  QSize designSize_;
  std::vector<std::pair<QWidget*, QPoint>> anchored_;
};

}  // namespace vexim
