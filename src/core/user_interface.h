// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user interface: what the core needs of the windows. The main window and its dialogs
// implement it; the core's tests bring a fake.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/map_side.h"

namespace vexim {

// The rows a list box shows for one side, with the user's selection marks and current row.
// Row i always describes the same map as row i of the side's key list. Texts are the level
// names as bytes; the window decodes them for display.
class DisplayList {
 public:
  virtual ~DisplayList() = default;

  virtual std::size_t Count() const = 0;
  virtual bool IsSelected(std::size_t row) const = 0;
  // The selected rows in ascending order.
  virtual std::vector<std::size_t> SelectedRows() const = 0;
  // The row with the focus, if any.
  virtual std::optional<std::size_t> CurrentRow() const = 0;

  virtual void Clear() = 0;
  // Appends rows at the end, unselected, in one step.
  virtual void Append(std::span<const std::string> texts) = 0;
  // The descriptor file names of the rows from `firstRow` on, as they are on disk, for a list
  // that shows them (empty for a row that has none, a stock level); each stays with its row
  // when rows are removed or reordered.
  virtual void SetRowFiles(std::span<const std::string> files, std::size_t firstRow) {
    (void)files;
    (void)firstRow;
  }
  // Marks the given rows (ascending, no duplicates) as selected, as the program's own change;
  // the other rows keep their marks.
  virtual void MarkRows(std::span<const std::size_t> rows) = 0;
  // Removes the given rows (ascending, no duplicates) in one step; the others keep their marks.
  virtual void RemoveRows(std::span<const std::size_t> rows) = 0;
  // Puts the rows in a new order: new row i is old row order[i]. Every row loses its selection
  // mark except the old row `keepMark`, if given.
  virtual void Reorder(std::span<const std::size_t> order, std::optional<std::size_t> keepMark) = 0;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  virtual DisplayList& List(MapSide side) = 0;

  // The count display above the lists.
  virtual void ShowGameCount(const std::string& text) = 0;
  virtual void ShowBackupCount(const std::string& text) = 0;
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void HideWarning() = 0;  // keeps the last text

  // The main window's busy state and its ending.
  virtual void SetMainWindowEnabled(bool enabled) = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  virtual void CloseMainWindow() = 0;

  // A refresh brackets its work with these and calls `StillWorking` every few hundred entries
  // in between, so that a long one can show the hourglass and keep the windows painted. The
  // user interface must not change the lists or the library from inside them.
  virtual void BeginLongWork() {}
  virtual void StillWorking() {}
  virtual void EndLongWork() {}
  // The program's own work in the map folders begins and ends; pieces of work may nest. What
  // changes in the folders meanwhile is the program's doing, which the lists already show.
  virtual void BeginFolderWork() {}
  virtual void EndFolderWork() {}
  // How many of the descriptors a refresh has listed have been read so far, as it goes.
  virtual void ShowScanProgress(std::size_t read, std::size_t total) {
    (void)read;
    (void)total;
  }

  // Map Info.
  virtual void ClearMapInfoFiles() = 0;
  virtual void AddMapInfoFile(const std::string& name) = 0;
  virtual void OpenMapInfo(const std::string& name, bool canRun) = 0;

  // Shows the message of `code`, with `detail` below it where not empty, and disables the
  // window `owner` names, until the user has read it. Returns at once. `detail` holds file
  // names as bytes.
  virtual void ShowError(ErrorOwner owner, ErrorCode code, const std::string& detail) = 0;

  // Tells the user that the game was there but could not be started, in a message box over the
  // window that asked for it (`owner`, or the main window when that one is hidden by now).
  virtual void ShowLaunchFailure(ErrorOwner owner, const std::string& message) = 0;

  // Tells the user what the start-up finished of an operation that an earlier run was stopped
  // in the middle of (file names as bytes). Returns at once.
  virtual void ShowRecovery(const std::string& text) { (void)text; }
  // The steps that can be taken back changed: `next` names the one an undo would take back
  // ("Move of 12 Maps"), empty when there is none.
  virtual void ShowUndoable(const std::string& next) { (void)next; }
  // An undo or a redo was refused; `text` says what changed since (file names as bytes).
  // Returns at once.
  virtual void ShowUndoRefused(const std::string& text) { (void)text; }

  // Tells the user which maps the Trash did not take, or did not give back, and where they are
  // now (file names as bytes), in a message over the main window. Returns at once.
  virtual void ShowTrashProblem(const std::string& text) { (void)text; }
};

}  // namespace vexim
