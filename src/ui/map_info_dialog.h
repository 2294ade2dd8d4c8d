// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Map Info: one map's level name and files, starting the game on it, and the player's notes on
// it.

#include <QString>
#include <memory>
#include <string>

#include "core/notes/map_notes.h"

#include "ui/dialog.h"

namespace Ui {
class MapInfoDialog;
}

namespace vexim {

class Library;
class PlayerNotes;

class MapInfoDialog final : public Dialog {
  Q_OBJECT

 public:
  // Opens over `owner`, the main window; "Run This Map" starts the game as `library` says.
  MapInfoDialog(QWidget& owner, Library& library);
  ~MapInfoDialog() override;

  // The player's notes the window shows and edits; until it is given, the notes area says that
  // there are none.
  void UseNotes(PlayerNotes& notes);

  void ClearFiles();
  void AddFile(const QString& name);
  // Shows the level name, opens the window and disables the main window; "Run This Map" is
  // enabled exactly when `canRun`.
  void OpenMapInfo(const QString& name, bool canRun);

 private:
  void onOkClicked();
  void onRunThisMapClicked();
  void onActivationChanged();
  // Label3: the level name, shortened for display where it would run past the window.
  void ShowName(const QString& name);
  // The map has left its folder since the window was opened: the file list says so in place of
  // the files, and the game can no longer be started on it.
  void ShowGone();

  // The notes area shows the notes of the map the window is open on. `keepEdits`: a field the
  // player has changed and not yet left keeps what was typed.
  void ShowNotes(bool keepEdits);
  bool NotesEditable() const;
  // The player's edits go to the library as they leave a field, tick the box, or close the
  // window; each is one step of the history.
  void ApplyEdits();
  void ApplyTags();
  void ApplyNote();
  void onFavouriteToggled(bool favourite);
  bool eventFilter(QObject* watched, QEvent* event) override;

  Library& library_;
  PlayerNotes* notes_ = nullptr;
  std::unique_ptr<Ui::MapInfoDialog> ui;
  QString name_;
  bool gone_ = false;
  // The map whose notes are shown, and its notes as they were last shown.
  std::string key_;
  MapNotes shown_;
  bool applying_ = false;
  // The window's height without the line that says why there are no notes.
  int notesHeight_ = 0;
};

}  // namespace vexim
