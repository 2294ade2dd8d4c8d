// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A headless user interface in place of the windows: it holds the display lists and records what
// the core asked of it. The core's tests, the fuzz targets and the benchmarks all drive the core
// through it, so it stays lean (no work beyond linear in the rows) and links no test framework: a
// call that breaks the display list's contract is written down in `misuses` for the caller's own
// checks to fail on, instead of being asserted here.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/map_side.h"
#include "core/user_interface.h"

namespace vexim::testing {

class FakeDisplayList final : public DisplayList {
 public:
  struct Row {
    std::string text;
    bool selected = false;
  };

  std::size_t Count() const override { return rows.size(); }
  bool IsSelected(std::size_t row) const override;
  std::vector<std::size_t> SelectedRows() const override;
  std::optional<std::size_t> CurrentRow() const override { return current; }
  void Clear() override;
  void Append(std::span<const std::string> texts) override;
  void MarkRows(std::span<const std::size_t> marked) override;
  void RemoveRows(std::span<const std::size_t> removed) override;
  void Reorder(std::span<const std::size_t> order, std::optional<std::size_t> keepMark) override;

  // What the user does: select exactly these rows (and make the last one current).
  void Select(std::span<const std::size_t> selectedRows);
  void Select(std::initializer_list<std::size_t> selectedRows) {
    Select(std::span<const std::size_t>(selectedRows.begin(), selectedRows.size()));
  }
  std::vector<std::string> Texts() const;

  std::vector<Row> rows;
  std::optional<std::size_t> current;
  // Each call the core made against the contract, in words; empty when it kept to it.
  mutable std::vector<std::string> misuses;
};

class FakeUserInterface final : public UserInterface {
 public:
  DisplayList& List(MapSide side) override { return side == GameSide ? game : backup; }
  void ShowGameCount(const std::string& text) override { gameCount = text; }
  void ShowBackupCount(const std::string& text) override { backupCount = text; }
  void ShowWarning(const std::string& text) override {
    warning = text;
    warningShown = true;
  }
  void HideWarning() override { warningShown = false; }
  void SetMainWindowEnabled(bool enabled) override;
  void SetBusyCursor(bool busy) override;
  void CloseMainWindow() override { log.push_back("close"); }
  void ClearMapInfoFiles() override { mapInfoFiles.clear(); }
  void AddMapInfoFile(const std::string& name) override { mapInfoFiles.push_back(name); }
  void OpenMapInfo(const std::string& name, bool canRun) override;
  void ShowError(ErrorOwner owner, ErrorCode code, const std::string& detail) override;
  void ShowLaunchFailure(ErrorOwner owner, const std::string& message) override;
  void ShowRecovery(const std::string& text) override { recovery = text; }
  void ShowUndoable(const std::string& next) override { undoable = next; }
  void ShowUndoRefused(const std::string& text) override { undoRefusals.push_back(text); }
  void ShowTrashProblem(const std::string& text) override;
  void BeginLongWork() override { ++longWorkBegun; }
  void StillWorking() override;
  void EndLongWork() override { ++longWorkEnded; }

  FakeDisplayList game;
  FakeDisplayList backup;
  std::string gameCount = "0";
  std::string backupCount = "0";
  std::string warning = "MP Maps Over Limit";
  bool warningShown = false;
  bool mainWindowEnabled = true;
  bool busyCursor = false;
  std::vector<std::string> mapInfoFiles;
  std::optional<std::string> mapInfoName;
  bool mapInfoCanRun = false;
  // "error C owner O" for each error, in order, among the other calls of interest.
  std::vector<std::string> log;
  // What the start-up's recovery told, if anything.
  std::string recovery;
  std::string undoable;
  std::vector<std::string> undoRefusals;
  // What each message about the Trash told, in order; "trash problem" stands in the log.
  std::vector<std::string> trashProblems;
  // The detail line of each error, in order; empty where it had none.
  std::vector<std::string> errorDetails;
  std::vector<std::string> Errors() const;
  // The refresh's signs of life, and those that came outside a begun piece of work.
  int longWorkBegun = 0;
  int longWorkEnded = 0;
  int stillWorking = 0;
  int stillWorkingOutside = 0;

  // The misuses of both lists, each with its side's name in front.
  std::vector<std::string> Misuses() const;
};

}  // namespace vexim::testing
