// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A secondary window used like a modal dialog without a modal loop: whoever opens it shows it
// and disables its owner; its closing buttons enable the owner and hide it again.

#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;

namespace vexim {

// Enables or disables a whole window. Qt takes the keyboard from a window's control when the
// window is disabled and gives it to none when the window is enabled again: the control is
// remembered meanwhile and has the keyboard again in its window once that is enabled.
void SetWindowEnabled(QWidget& window, bool enabled);

// The control that has the keyboard in `window`, or had it when the window was disabled.
QWidget* KeyboardIn(const QWidget& window);

// Opens a message box modal to its parent window; once it is answered, the keyboard goes back
// to the parent's control that had it, as after a dialog.
void OpenMessage(QMessageBox& box);

// A message box over `window` with an OK button, opened as OpenMessage opens one, gone once it
// is answered; `name` is its objectName.
void ShowMessage(QWidget& window, QMessageBox::Icon icon, const char* name, const QString& text,
                 const QString& title = QStringLiteral("Wyldrun Level Manager"));

// Tells the user something about `window` without a loop of its own: the message holds that
// window (and only it) until it is read.
void ShowNotice(QWidget& window, const QString& text);

class Dialog : public QWidget {
  Q_OBJECT

 public:
  // Shows the dialog over `owner` and disables the owner until the dialog is dismissed; with no
  // owner, no window is held. Opening it again over another owner moves the hold there.
  void OpenOver(QWidget* owner);

  // The window the user works in, asked when the dialog opens over no owner: the keyboard goes
  // back there when it is put away.
  void SetFrontWindow(std::function<QWidget*()> front) { frontWindow_ = std::move(front); }

 signals:
  // The dialog became active or stopped being active.
  void activationChanged();

 protected:
  // `opener` is the window the dialog opens over by default (Open), if any.
  explicit Dialog(QWidget* opener = nullptr) : opener_(opener) {}

  // Opens the dialog over the window it was made for.
  void Open() { OpenOver(opener_); }

  // Enables the window the dialog was last opened over, then hides the dialog. The keyboard
  // goes back to the control that had it when the dialog was opened, in its window made
  // active again.
  void Dismiss();

  // A click on the disabled window a dialog holds gives that window no keyboard to work with:
  // the window that holds it gets the activation back.
  void changeEvent(QEvent* event) override;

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
  // Return and Enter press the button that has the keyboard, in every dialog. This is the
  // button they press wherever else the keyboard is in the window, if any.
  void SetReturnButton(QAbstractButton* button) { returnButton_ = button; }
  // The button that closing the window from outside (the window manager) presses, so that an
  // owner is never left disabled.
  void SetCloseButton(QAbstractButton* button) { closeButton_ = button; }

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* opener_;
  std::function<QWidget*()> frontWindow_;
  QAbstractButton* escapeButton_ = nullptr;
  QAbstractButton* returnButton_ = nullptr;
  QAbstractButton* closeButton_ = nullptr;
  QPointer<QWidget> owner_;
  // Where the keyboard goes when the dialog is put away.
  QPointer<QWidget> keyboard_;
  QSize designSize_;
  std::vector<std::pair<QWidget*, QPoint>> anchored_;
};

}  // namespace vexim
