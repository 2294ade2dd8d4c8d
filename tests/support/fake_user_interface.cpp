// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_user_interface.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace vexim::testing {

// A row at or past the end is answered with false and noted in `misuses`, which is mutable so that
// this const method can write to it. With 3 rows, row 3 is already outside.
bool FakeDisplayList::IsSelected(std::size_t row) const {
  if (row >= rows.size()) {
    misuses.push_back("IsSelected asked for row " + std::to_string(row) + " of " +
                      std::to_string(rows.size()));
    return false;
  }
  return rows[row].selected;
}

// The numbers come out strictly ascending, the order RemoveRows and MarkRows ask for.
std::vector<std::size_t> FakeDisplayList::SelectedRows() const {
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].selected) {
      selected.push_back(i);
    }
  }
  return selected;
}

// The current row goes too, since its number would point at nothing; `misuses` stays, so a check
// at the end still sees earlier ones.
void FakeDisplayList::Clear() {
  rows.clear();
  current.reset();
}

void FakeDisplayList::Append(std::span<const std::string> texts) {
  rows.reserve(rows.size() + texts.size());
  for (const std::string& text : texts) {
    rows.push_back({text, false});
  }
}

// In one pass, as a list box does it: a row removed one at a time would shift all the rows
// after it, and the benchmarks remove thousands of rows from tens of thousands.
void FakeDisplayList::RemoveRows(std::span<const std::size_t> removed) {
  // Equal neighbours count as well: {2, 2} is noted just like {3, 1}. The removal still goes
  // ahead, as the flags below don't depend on order.
  if (std::adjacent_find(removed.begin(), removed.end(), std::greater_equal<>()) != removed.end()) {
    misuses.push_back("RemoveRows given rows that are not ascending");
  }
  std::vector<char> gone(rows.size(), 0);
  for (std::size_t row : removed) {
    if (row < gone.size()) {
      gone[row] = 1;
    } else {
      misuses.push_back("RemoveRows given row " + std::to_string(row) + " of " +
                        std::to_string(rows.size()));
    }
  }
  // `kept` is the next slot to fill and never runs ahead of `row`. Removing row 1 of A B C D moves
  // C to slot 1 and D to slot 2, and ends with `kept` at 3.
  std::size_t kept = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (gone[row]) {
      continue;
    }
    if (kept != row) {  // a string moved onto itself may be left empty
      rows[kept] = std::move(rows[row]);
    }
    ++kept;
  }
  rows.resize(kept);
  // `current` is a plain row number that doesn't follow its text; it is dropped only when it falls
  // past the new end.
  if (current && *current >= rows.size()) {
    current.reset();
  }
}

// order[i] is the old number of the row that goes to place i, and `keepMark` is an old number too.
void FakeDisplayList::Reorder(std::span<const std::size_t> order,
                              std::optional<std::size_t> keepMark) {
  std::vector<char> taken(rows.size(), 0);
  // Stopping at a number out of range or repeated leaves some row untaken when the sizes match:
  // {0, 0, 2} stops at the second 0, and the check below finds row 1 free.
  for (std::size_t from : order) {
    if (from >= taken.size() || taken[from]) {
      break;
    }
    taken[from] = 1;
  }
  if (order.size() != rows.size() || std::find(taken.begin(), taken.end(), 0) != taken.end()) {
    misuses.push_back("Reorder given an order of " + std::to_string(order.size()) +
                      " that is no permutation of the " + std::to_string(rows.size()) + " rows");
    // Nothing has been moved yet, so a refused order leaves the rows as they were.
    return;
  }
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (std::size_t from : order) {
    sorted.push_back(std::move(rows[from]));
    // Only a row already selected can keep its mark; without a `keepMark` the comparison is false
    // for every row and all marks go.
    sorted.back().selected = sorted.back().selected && keepMark == from;
  }
  rows = std::move(sorted);
}

// Adds to the selection already there and leaves `current` alone, unlike Select.
void FakeDisplayList::MarkRows(std::span<const std::size_t> marked) {
  if (std::adjacent_find(marked.begin(), marked.end(), std::greater_equal<>()) != marked.end()) {
    misuses.push_back("MarkRows given rows that are not ascending");
  }
  for (std::size_t row : marked) {
    if (row < rows.size()) {
      rows[row].selected = true;
    } else {
      misuses.push_back("MarkRows given row " + std::to_string(row) + " of " +
                        std::to_string(rows.size()));
    }
  }
}

// An empty span clears the selection but leaves `current`. A row past the end throws from at()
// instead of being noted as a misuse.
void FakeDisplayList::Select(std::span<const std::size_t> selectedRows) {
  for (Row& row : rows) {
    row.selected = false;
  }
  for (std::size_t row : selectedRows) {
    rows.at(row).selected = true;
    current = row;
  }
}

std::vector<std::string> FakeDisplayList::Texts() const {
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const Row& row : rows) {
    texts.push_back(row.text);
  }
  return texts;
}

void FakeUserInterface::SetMainWindowEnabled(bool enabled) {
  mainWindowEnabled = enabled;
  log.push_back(enabled ? "enable" : "disable");
}

void FakeUserInterface::SetBusyCursor(bool busy) {
  busyCursor = busy;
  log.push_back(busy ? "hourglass" : "arrow");
}

void FakeUserInterface::StillWorking() {
  ++stillWorking;
  // Equal counts mean no long work is open: after 2 begun and 1 ended, a sign of life counts as
  // inside.
  if (longWorkBegun == longWorkEnded) {
    ++stillWorkingOutside;
  }
}

void FakeUserInterface::OpenMapInfo(const std::string& name, bool canRun) {
  mapInfoName = name;
  mapInfoCanRun = canRun;
  log.push_back("map info");
}

// Each error adds one entry to both lists, so the nth detail belongs to the nth entry of Errors(),
// which picks them from the log by their first word.
void FakeUserInterface::ShowError(ErrorOwner owner, ErrorCode code, const std::string& detail) {
  log.push_back("error " + std::to_string(static_cast<unsigned>(code)) + " owner " +
                std::to_string(static_cast<int>(owner)));
  errorDetails.push_back(detail);
}

void FakeUserInterface::ShowLaunchFailure(ErrorOwner owner, const std::string& message) {
  log.push_back("launch failed owner " + std::to_string(static_cast<int>(owner)) + ": " + message);
}

void FakeUserInterface::ShowTrashProblem(const std::string& text) {
  log.push_back("trash problem");
  trashProblems.push_back(text);
}

std::vector<std::string> FakeUserInterface::Errors() const {
  std::vector<std::string> errors;
  std::copy_if(log.begin(), log.end(), std::back_inserter(errors),
               [](const std::string& entry) { return entry.starts_with("error"); });
  return errors;
}

// The game list's misuses come first, whichever list was misused earlier.
std::vector<std::string> FakeUserInterface::Misuses() const {
  std::vector<std::string> misuses;
  auto add = [&misuses](const std::string& side, const FakeDisplayList& list) {
    for (const std::string& misuse : list.misuses) {
      misuses.push_back(side + " list: " + misuse);
    }
  };
  add("game", game);
  add("backup", backup);
  return misuses;
}

}  // namespace vexim::testing
