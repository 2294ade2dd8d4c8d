/*
 * A window that disables the main window while it is open and enables it again on its button.
 */
#pragma once

// About.

#include <memory>

#include "dialog_form.h"

namespace Ui {
class TForm2;
}

namespace vexim {

class TForm2 final : public DialogForm {
  Q_OBJECT

 public:
  explicit TForm2(Session& session);
  ~TForm2() override;

  void OpenAbout();

 private:
  void Button1Click();

  std::unique_ptr<Ui::TForm2> ui;
};

}  // namespace vexim
