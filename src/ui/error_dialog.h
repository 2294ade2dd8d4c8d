// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The error dialog: shows one numbered message and holds the window that the error owner names
// disabled until "OK". It never waits: whoever raised the error goes on at once.

#include <functional>
#include <memory>

#include "core/errors.h"
#include "ui/dialog.h"

class QLabel;

namespace Ui {
class ErrorDialog;
}

namespace vexim {

class ErrorDialog final : public Dialog {
  Q_OBJECT

 public:
  ErrorDialog();

  // The window each error owner code names; an owner without a window holds none.
  void SetOwnerWindows(std::function<QWidget*(ErrorOwner)> windowOf) {
    windowOf_ = std::move(windowOf);
  }
  ~ErrorDialog() override;

  // Shows the message of `code` and disables the window `owner` names. A later error replaces
  // both the message and the owner that "OK" gives back. Where `detail` says what exactly
  // failed, it stands on a line of its own below the button, and the window grows to hold it.
  void ShowError(ErrorOwner owner, ErrorCode code, const QString& detail = {});

 private:
  void onOkClicked();

  std::unique_ptr<Ui::ErrorDialog> ui;
  QLabel* detail_;
  std::function<QWidget*(ErrorOwner)> windowOf_;
};

}  // namespace vexim
