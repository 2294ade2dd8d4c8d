#pragma once

// The error dialog: shows one numbered message and holds the window that the error owner names
// disabled until "OK". It never waits: whoever raised the error goes on at once.

#include <memory>

#include "dialog_form.h"
#include "errors.h"

namespace Ui {
class TForm6;
}

namespace vexim {

class TForm6 final : public DialogForm {
  Q_OBJECT

 public:
  explicit TForm6(Session& session);
  ~TForm6() override;

  // Shows the message of `code` and disables the window `owner` names. A later error replaces
  // both the message and the owner that "OK" gives back.
  void ShowError(ErrorOwner owner, ErrorCode code);

 private:
  void Button1Click();
  void FitMessage();

  std::unique_ptr<Ui::TForm6> ui;
  ErrorOwner owner_ = ErrorOwner::kNone;
  QSize designSize_;
  QPoint designButtonPosition_;
};

}  // namespace vexim
