// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The map sets the player saved: each with how many maps it names and how many of them are
// here, in the game folder or the backup folder (by the map's name; the content is compared
// only when a set is applied or exported). From here a set is applied, exported with its maps,
// renamed, deleted or shown in the file manager.

#include <QString>
#include <string>
#include <vector>

#include "core/sets/map_set_folder.h"
#include "ui/dialog.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexim {

class Library;

class MapSetsWindow final : public Dialog {
  Q_OBJECT

 public:
  MapSetsWindow(QWidget& owner, Library& library);

  // Lists the sets folder afresh and opens over the main window.
  void OpenMapSets();
  // Lists the sets folder afresh, keeping the selected set where it still is.
  void Reload();

  // The folder the sets are in; empty where the system keeps none.
  std::string Folder() const { return folder_; }
  // The file of the selected set, in full; empty when none is selected.
  QString SelectedFile() const;
  // Whether a set file of that name is in the folder already.
  bool Taken(const std::string& name) const;
  // Gives the selected set its new name; a refusal comes back through renameRefused.
  void RenameSelected(const QString& name);

  // A button that acts on the selected set, put in the row of those there are; it is enabled
  // while a set is selected.
  QPushButton* AddSetButton(const QString& text, const char* name);

 signals:
  // The selected set is to be applied: the window is closed first.
  void applyRequested(const QString& path);
  // The selected set is to be written into a zip with its maps: the window is closed first.
  void exportRequested(const QString& path);
  // The selected set, called `name`, is to be given another name.
  void renameRequested(const QString& name);
  void renameRefused(const QString& reason);

 private:
  void onSelectionChanged();
  void onApplyClicked();
  void onExportClicked();
  void onRenameClicked();
  void onDeleteClicked();
  void onShowFileClicked();
  void onCloseClicked();
  const SavedMapSet* Selected() const;
  void Fill(const QString& selectFile);
  void ShowProblem(const QString& text);

  Library& library_;
  std::string folder_;
  std::vector<SavedMapSet> sets_;
  QLabel* folderLabel_ = nullptr;
  QTreeWidget* table_ = nullptr;
  QLabel* empty_ = nullptr;
  QHBoxLayout* setButtons_ = nullptr;
  std::vector<QPushButton*> needSelection_;
  QPushButton* apply_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace vexim
