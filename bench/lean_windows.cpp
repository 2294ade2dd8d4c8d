/*
 * Keeps texts and marks as parallel vectors: one index means the same row in both, so each change
 * leaves them equally long. The current row is held apart, and clearing or removing rows forgets
 * it.
 */
#include "lean_windows.h"

namespace vexim::bench {

std::vector<std::size_t> LeanDisplayList::SelectedRows() const {
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < marks_.size(); ++row) {
    if (marks_[row]) {
      rows.push_back(row);
    }
  }
  return rows;
}

void LeanDisplayList::Clear() {
  texts_.clear();
  marks_.clear();
  current_.reset();
}

void LeanDisplayList::Append(std::span<const std::string> texts) {
  texts_.insert(texts_.end(), texts.begin(), texts.end());
  marks_.resize(texts_.size(), 0);
}

void LeanDisplayList::RemoveRows(std::span<const std::size_t> rows) {
  // Flags make repeated or unsorted rows harmless; those past the end are ignored.
  std::vector<char> gone(texts_.size(), 0);
  for (std::size_t row : rows) {
    if (row < gone.size()) {
      gone[row] = 1;
    }
  }
  std::size_t kept = 0;
  for (std::size_t row = 0; row < texts_.size(); ++row) {
    if (!gone[row]) {
      texts_[kept] = std::move(texts_[row]);
      marks_[kept] = marks_[row];
      ++kept;
    }
  }
  texts_.resize(kept);
  marks_.resize(kept);
  current_.reset();
}

void LeanDisplayList::Reorder(std::span<const std::size_t> order,
                              std::optional<std::size_t> keepMark) {
  std::vector<std::string> texts;
  std::vector<char> marks(order.size(), 0);
  texts.reserve(order.size());
  for (std::size_t row = 0; row < order.size(); ++row) {
    texts.push_back(std::move(texts_[order[row]]));
    // `order[row]` is the old index: with order {2, 0, 1} and keepMark 2, old row 2's mark lands
    // on row 0.
    marks[row] = keepMark == order[row] ? marks_[order[row]] : 0;
  }
  texts_ = std::move(texts);
  marks_ = std::move(marks);
}

void LeanDisplayList::Select(std::span<const std::size_t> rows) {
  marks_.assign(texts_.size(), 0);
  for (std::size_t row : rows) {
    marks_.at(row) = 1;
    // The last row given ends up current; an empty `rows` leaves it unchanged.
    current_ = row;
  }
}

}  // namespace vexim::bench
