#pragma once

// Map Info: one map's level name and files, and starting the game on it.

#include <QString>
#include <memory>

#include "dialog_form.h"

namespace Ui {
class TForm4;
}

namespace vexim {

class TForm4 final : public DialogForm {
  Q_OBJECT

 public:
  explicit TForm4(Session& session);
  ~TForm4() override;

  void ClearFiles();
  void AddFile(const QString& name);
  // Shows the level name, opens the window and disables the main window; "Run This Map" is
  // enabled exactly when `canRun`.
  void OpenMapInfo(const QString& name, bool canRun);

 private:
  void Button1Click();
  void Button2Click();
  // Label3: the level name, shortened for display where it would run past the window.
  void ShowName(const QString& name);

  std::unique_ptr<Ui::TForm4> ui;
};

}  // namespace vexim
