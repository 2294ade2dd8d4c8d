/*
 * Keeps in plain memory what would be shown on screen, so that a test can read it back. A list is
 * rows of text, each with a selected flag, plus an optional current row held as an index. The
 * windows keep the last state set and append to one shared log, which so also gives the order of
 * the calls.
 */
#include "fake_windows.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vexim::testing {

std::vector<std::size_t> FakeDisplayList::SelectedRows() const {
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].selected) {
      selected.push_back(i);
    }
  }
  return selected;
}

void FakeDisplayList::Clear() {
  rows.clear();
  current.reset();
}

void FakeDisplayList::Append(std::span<const std::string> texts) {
  for (const std::string& text : texts) {
    rows.push_back({text, false});
  }
}

// Works from the highest index down, so no erase shifts a row still to go: {1, 3} erases 3, then
// 1, where the other way round 3 would hit the old row 4.
void FakeDisplayList::RemoveRows(std::span<const std::size_t> removed) {
  EXPECT_TRUE(std::is_sorted(removed.begin(), removed.end()));
  for (auto row = removed.rbegin(); row != removed.rend(); ++row) {
    rows.erase(rows.begin() + static_cast<long>(*row));
  }
  if (current && *current >= rows.size()) {
    current.reset();
  }
}

// Each entry of `order` is an old index: {2, 0, 1} puts old row 2 first. `keepMark` is an old
// index too; without one, no row stays selected.
void FakeDisplayList::Reorder(std::span<const std::size_t> order,
                              std::optional<std::size_t> keepMark) {
  EXPECT_EQ(order.size(), rows.size());
  std::vector<Row> sorted;
  for (std::size_t from : order) {
    sorted.push_back(rows.at(from));
    sorted.back().selected = rows[from].selected && keepMark == from;
  }
  rows = std::move(sorted);
}

void FakeDisplayList::Select(std::initializer_list<std::size_t> selectedRows) {
  for (Row& row : rows) {
    row.selected = false;
  }
  // The last row listed becomes the current one; an empty list leaves `current` as it was.
  for (std::size_t row : selectedRows) {
    rows.at(row).selected = true;
    current = row;
  }
}

std::vector<std::string> FakeDisplayList::Texts() const {
  std::vector<std::string> texts;
  for (const Row& row : rows) {
    texts.push_back(row.text);
  }
  return texts;
}

void FakeWindows::SetMainWindowEnabled(bool enabled) {
  mainWindowEnabled = enabled;
  log.push_back(enabled ? "enable" : "disable");
}

void FakeWindows::SetBusyCursor(bool busy) {
  busyCursor = busy;
  log.push_back(busy ? "hourglass" : "arrow");
}

void FakeWindows::StillWorking() {
  ++stillWorking;
  // Equal counts mean no long work is under way.
  if (longWorkBegun == longWorkEnded) {
    ++stillWorkingOutside;
  }
}

void FakeWindows::OpenMapInfo(const std::string& name, bool canRun) {
  mapInfoName = name;
  mapInfoCanRun = canRun;
  log.push_back("map info");
}

void FakeWindows::ShowError(ErrorOwner owner, ErrorCode code) {
  // Errors() finds these entries by their first word, and tests compare the whole text, such as
  // "error 3 owner 1".
  log.push_back("error " + std::to_string(static_cast<unsigned>(code)) + " owner " +
                std::to_string(static_cast<int>(owner)));
}

void FakeWindows::ShowLaunchFailure(ErrorOwner owner, const std::string& message) {
  log.push_back("launch failed owner " + std::to_string(static_cast<int>(owner)) + ": " + message);
}

std::vector<std::string> FakeWindows::Errors() const {
  std::vector<std::string> errors;
  std::copy_if(log.begin(), log.end(), std::back_inserter(errors),
               [](const std::string& entry) { return entry.starts_with("error"); });
  return errors;
}

}  // namespace vexim::testing
