// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Asks for a map set's name: to save the game folder's maps as a set, or to rename a saved one.
// A name no system could take as a file's is refused here, with the reason; a name a saved set
// has already is refused, or, where the caller allows it, replaces that set once the player
// says so.

#include <QString>
#include <functional>
#include <string>

#include "ui/dialog.h"

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace vexim {

class SetNameDialog final : public Dialog {
  Q_OBJECT

 public:
  enum class WhenTaken { kRefuse, kAskToReplace };

  // `name` is the window's objectName, `title` its title, `action` the text of the button that
  // takes the name ("&Save").
  SetNameDialog(QWidget& owner, const char* name, const QString& title, const QString& action,
                WhenTaken whenTaken);

  // Opens over its owner with `name` in the field, selected. `taken` tells whether a saved set
  // has a name already.
  void OpenWithName(const QString& name, std::function<bool(const std::string&)> taken);

  // Shows why the name was not taken after all, and opens the window again with it.
  void Refuse(const QString& reason);

 signals:
  // The player chose `name`; `replace` where a set of that name is to be replaced.
  void nameChosen(const QString& name, bool replace);
  void cancelled();

 private:
  void onOkClicked();
  void onCancelClicked();
  void ShowProblem(const QString& reason);

  WhenTaken whenTaken_;
  std::function<bool(const std::string&)> taken_;
  QLabel* intro_;
  QLineEdit* edit_;
  QLabel* problem_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace vexim
