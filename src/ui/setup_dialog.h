// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Setup: the two directories and the three options. It saves the settings file at once and
// rescans; its two "Browse..." buttons fill a directory field from the directory picker.

#include <QByteArray>
#include <QString>
#include <memory>

#include "core/map_side.h"
#include "ui/dialog.h"

namespace Ui {
class SetupDialog;
}

namespace vexim {

class Library;

class SetupDialog final : public Dialog {
  Q_OBJECT

 public:
  // Opens over `owner`, the main window, on the settings `library` holds.
  SetupDialog(QWidget& owner, Library& library);
  ~SetupDialog() override;

  // Fills the fields from the settings in use, shows Setup and disables the main window.
  void OpenSetup();

  // Puts a directory taken in the picker into the field of the side it was opened for.
  void TakePickedDirectory(const QString& path);

  // The side whose directory field the picker fills. Kept between openings of the picker.
  MapSide BrowseTarget = GameSide;

 signals:
  // A "Browse..." button: the directory picker opens over Setup.
  void browseRequested();
  // "OK" saved a backup directory that cannot be opened: the user is asked to create it.
  void backupDirectoryMissing();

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

  Library& library_;
  std::unique_ptr<Ui::SetupDialog> ui;
  ShownDirectory shownGame_;
  ShownDirectory shownBackup_;
};

}  // namespace vexim
