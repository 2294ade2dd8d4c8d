// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Setup: the two directories and the three options. It saves the settings file at once and
// rescans; its two "Browse..." buttons fill a directory field from the directory picker.

#include <QByteArray>
#include <QString>
#include <memory>

#include "dialog.h"
#include "map_side.h"

namespace Ui {
class SetupDialog;
}

namespace vexim {

// Why `path` cannot be kept as a directory setting, or an empty text when it can. The settings
// hold at most kMaxDirectoryLength bytes of a directory, and their file cannot keep a line
// break, a zero byte or the Ctrl-Z that ends its text. `subject` names the directory in the
// message ("The backup directory").
QString DirectoryPathProblem(const QString& subject, const QByteArray& path);

// Tells the user something about `window` without a loop of its own: the message holds that
// window (and only it) until it is read.
void ShowNotice(QWidget& window, const QString& text);

class SetupDialog final : public Dialog {
  Q_OBJECT

 public:
  explicit SetupDialog(Session& session);
  ~SetupDialog() override;

  // Fills the fields from the settings in use, shows Setup and disables the main window.
  void OpenSetup();

  // Puts a directory taken in the picker into the field of the side it was opened for.
  void TakePickedDirectory(const QString& path);

  // The side whose directory field the picker fills. Kept between openings of the picker.
  MapSide BrowseTarget = GameSide;

 private:
  // A field's text as Setup last filled it, with the bytes it came from: a name that is not
  // valid in the system's encoding shows with stand-in characters, and is kept byte for byte
  // as long as the user leaves the field alone.
  struct ShownDirectory {
    QString text;
    QByteArray bytes;
  };

  void onOkClicked();
  void onCancelClicked();
  void onBrowseGameClicked();
  void onBrowseBackupClicked();
  void Browse(MapSide target);
  QByteArray DirectoryBytes(const QString& text, const ShownDirectory& shown) const;

  std::unique_ptr<Ui::SetupDialog> ui;
  ShownDirectory shownGame_;
  ShownDirectory shownBackup_;
};

}  // namespace vexim
