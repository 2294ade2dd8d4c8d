#pragma once

// Setup: the two directories and the three options.

#include <memory>

#include "dialog_form.h"

namespace Ui {
class TForm3;
}

namespace vexim {

class TForm3 final : public DialogForm {
  Q_OBJECT

 public:
  explicit TForm3(Session& session);
  ~TForm3() override;

  // Fills the fields from the settings in use, shows Setup and disables the main window.
  void OpenSetup();

 private:
  void Button2Click();

  std::unique_ptr<Ui::TForm3> ui;
};

}  // namespace vexim
