#pragma once

// Asks whether to create a backup directory that cannot be opened.

#include <memory>

#include "dialog_form.h"

namespace Ui {
class TForm8;
}

namespace vexim {

class TForm8 final : public DialogForm {
  Q_OBJECT

 public:
  explicit TForm8(Session& session);
  ~TForm8() override;

  void OpenBackupPrompt();

 private:
  void Button1Click();
  void Button2Click();

  std::unique_ptr<Ui::TForm8> ui;
};

}  // namespace vexim
