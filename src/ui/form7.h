#pragma once

// The directory picker that Setup's "Browse..." buttons open.

#include <memory>

#include "dialog_form.h"

namespace Ui {
class TForm7;
}

namespace vexim {

class TForm7 final : public DialogForm {
  Q_OBJECT

 public:
  explicit TForm7(Session& session);
  ~TForm7() override;

 private:
  void Button2Click();

  std::unique_ptr<Ui::TForm7> ui;
};

}  // namespace vexim
