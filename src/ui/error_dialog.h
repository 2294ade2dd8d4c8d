#pragma once

// The error dialog: shows one numbered message and holds the window that the error owner names
// disabled until "OK". It never waits: whoever raised the error goes on at once.

#include <memory>

#include "dialog.h"
#include "errors.h"

namespace Ui {
class ErrorDialog;
}

namespace vexim {

class ErrorDialog final : public Dialog {
  Q_OBJECT

 public:
  explicit ErrorDialog(Session& session);
  ~ErrorDialog() override;

  // Shows the message of `code` and disables the window `owner` names. A later error replaces
  // both the message and the owner that "OK" gives back.
  void ShowError(ErrorOwner owner, ErrorCode code);

 private:
  void onOkClicked();

  std::unique_ptr<Ui::ErrorDialog> ui;
};

}  // namespace vexim
