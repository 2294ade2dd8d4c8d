#pragma once

// A headless stand-in for the windows, lean enough not to weigh on what is measured: rows,
// marks and the current row in plain vectors, and the last error the core raised.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "user_interface.h"

namespace vexim::bench {

class LeanDisplayList final : public DisplayList {
 public:
  std::size_t Count() const override { return texts_.size(); }
  bool IsSelected(std::size_t row) const override { return row < marks_.size() && marks_[row]; }
  std::vector<std::size_t> SelectedRows() const override;
  std::optional<std::size_t> CurrentRow() const override { return current_; }

  void Clear() override;
  void Append(std::span<const std::string> texts) override;
  void RemoveRows(std::span<const std::size_t> rows) override;
  void Reorder(std::span<const std::size_t> order, std::optional<std::size_t> keepMark) override;

  // What the user does: marks exactly these rows.
  void Select(std::span<const std::size_t> rows);
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  std::vector<char> marks_;
  std::optional<std::size_t> current_;
};

class LeanWindows final : public UserInterface {
 public:
  DisplayList& List(MapSide side) override { return side == GameSide ? game : backup; }
  void ShowGameCount(const std::string& text) override { gameCount = text; }
  void ShowBackupCount(const std::string& text) override { backupCount = text; }
  void ShowWarning(const std::string&) override {}
  void HideWarning() override {}
  void SetMainWindowEnabled(bool) override {}
  void SetBusyCursor(bool) override {}
  void CloseMainWindow() override {}
  void ClearMapInfoFiles() override {}
  void AddMapInfoFile(const std::string&) override {}
  void OpenMapInfo(const std::string&, bool) override {}
  void ShowError(ErrorOwner, ErrorCode code) override { lastError = code; }
  void ShowLaunchFailure(ErrorOwner, const std::string&) override {}

  LeanDisplayList game;
  LeanDisplayList backup;
  std::string gameCount;
  std::string backupCount;
  std::optional<ErrorCode> lastError;
};

}  // namespace vexim::bench
