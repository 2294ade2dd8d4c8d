#pragma once

// The delete confirmation, and the request that opens it.

#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

#include "dialog_form.h"

namespace Ui {
class TForm5;
}

namespace vexim {

class TForm5 final : public DialogForm {
  Q_OBJECT

 public:
  explicit TForm5(Session& session);
  ~TForm5() override;

  // The main window's "Delete": asks about the selected maps of the side that has a selection,
  // the game side first, and refuses a single stock level at once.
  void RequestDelete();
  // Names the map, or "the selected maps" without a name; shows the window and disables the
  // main window.
  void OpenDeleteConfirmation(const std::optional<QString>& name);

 private:
  void Button1Click();
  void Button2Click();
  // The text naming one map, its level name shortened with an ellipsis where the whole line
  // would not fit the window.
  QString MapText(const QString& name) const;
  void FitWindow();

  std::unique_ptr<Ui::TForm5> ui;
  QSize designSize_;
  QPoint designYesPosition_;
  QPoint designNoPosition_;
};

}  // namespace vexim
