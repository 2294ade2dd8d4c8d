// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// About.

#include <memory>

#include "ui/dialog.h"

namespace Ui {
class AboutDialog;
}

namespace vexim {

class AboutDialog final : public Dialog {
  Q_OBJECT

 public:
  // Opens over `owner`, the main window.
  explicit AboutDialog(QWidget& owner);
  ~AboutDialog() override;

  void OpenAbout();

 private:
  void onOkClicked();

  std::unique_ptr<Ui::AboutDialog> ui;
};

}  // namespace vexim
