#include "map_list.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QSize>
#include <algorithm>
#include <utility>

#include "text_decoding.h"

namespace vexim {

MapListModel::MapListModel(int rowHeight, QObject* parent)
    : QAbstractListModel(parent), rowHeight_(rowHeight) {}

int MapListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MapListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) {
    return {};
  }
  switch (role) {
    case Qt::DisplayRole:
      return rows_[index.row()];
    case Qt::SizeHintRole:
      // Width 0: the rows take the list's width, and a long name is cut at the edge instead of
      // widening the list with a horizontal scroll bar.
      return QSize(0, rowHeight_);
    default:
      return {};
  }
}

void MapListModel::SetRows(QList<QString> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void MapListModel::AppendRows(QList<QString> rows) {
  if (rows.isEmpty()) {
    return;
  }
  const auto first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.append(std::move(rows));
  endInsertRows();
}

// Marks a stretch of the program's own changes, which must not look like the user's.
class MapListBox::ProgramChange {
 public:
  explicit ProgramChange(MapListBox& box) : box_(box) { ++box_.programChanges_; }
  ~ProgramChange() { --box_.programChanges_; }
  ProgramChange(const ProgramChange&) = delete;
  ProgramChange& operator=(const ProgramChange&) = delete;

 private:
  MapListBox& box_;
};

MapListBox::MapListBox(QWidget* parent)
    : QListView(parent), model_(new MapListModel(kRowHeight, this)) {
  setModel(model_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every row has the same height, so the view never asks 50,000 rows for their size.
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (programChanges_ == 0) {
      emit userChangedSelection();
    }
  });
}

std::size_t MapListBox::Count() const {
  return static_cast<std::size_t>(model_->rowCount());
}

bool MapListBox::IsSelected(std::size_t row) const {
  if (row >= Count()) {
    return false;
  }
  return selectionModel()->isSelected(model_->index(static_cast<int>(row)));
}

std::vector<bool> MapListBox::Marks() const {
  std::vector<bool> marks(Count(), false);
  const QItemSelection selection = selectionModel()->selection();
  for (const QItemSelectionRange& range : selection) {
    const int last = std::min(range.bottom(), static_cast<int>(marks.size()) - 1);
    for (int row = std::max(range.top(), 0); row <= last; ++row) {
      marks[static_cast<std::size_t>(row)] = true;
    }
  }
  return marks;
}

std::vector<std::size_t> MapListBox::SelectedRows() const {
  const std::vector<bool> marks = Marks();
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < marks.size(); ++row) {
    if (marks[row]) {
      rows.push_back(row);
    }
  }
  return rows;
}

std::optional<std::size_t> MapListBox::CurrentRow() const {
  const QModelIndex current = selectionModel()->currentIndex();
  if (!current.isValid()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(current.row());
}

void MapListBox::Clear() {
  ProgramChange change(*this);
  model_->SetRows({});
}

void MapListBox::Append(std::span<const std::string> texts) {
  QList<QString> rows;
  rows.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& text : texts) {
    rows.append(DecodeLevelName(text));
  }
  ProgramChange change(*this);
  model_->AppendRows(std::move(rows));
}

void MapListBox::RemoveRows(std::span<const std::size_t> rows) {
  const std::size_t count = Count();
  std::vector<bool> removed(count, false);
  bool any = false;
  for (const std::size_t row : rows) {
    if (row < count) {
      removed[row] = true;
      any = true;
    }
  }
  if (!any) {
    return;
  }

  const std::vector<bool> marks = Marks();
  const QList<QString>& old = model_->Rows();
  QList<QString> kept;
  std::vector<bool> keptMarks;
  std::vector<int> newIndex(count, -1);
  for (std::size_t row = 0; row < count; ++row) {
    if (!removed[row]) {
      newIndex[row] = static_cast<int>(kept.size());
      kept.append(old[static_cast<qsizetype>(row)]);
      keptMarks.push_back(marks[row]);
    }
  }

  // The current row stays on its map; when its map goes, the focus moves to the nearest row
  // left above the removed stretch, else to the one below it.
  std::optional<int> current;
  if (const std::optional<std::size_t> oldCurrent = CurrentRow();
      oldCurrent && *oldCurrent < count) {
    std::size_t first = *oldCurrent;
    std::size_t last = *oldCurrent;
    if (removed[*oldCurrent]) {
      while (first > 0 && removed[first - 1]) {
        --first;
      }
      while (last + 1 < count && removed[last + 1]) {
        ++last;
      }
      if (first > 0) {
        current = newIndex[first - 1];
      } else if (last + 1 < count) {
        current = newIndex[last + 1];
      }
    } else {
      current = newIndex[*oldCurrent];
    }
  }
  Rebuild(std::move(kept), keptMarks, current);
}

void MapListBox::Reorder(std::span<const std::size_t> order, std::optional<std::size_t> keepMark) {
  const std::size_t count = Count();
  if (order.size() != count) {
    return;  // not a reordering of these rows
  }
  const std::vector<bool> oldMarks = Marks();
  const QList<QString>& old = model_->Rows();
  QList<QString> rows;
  rows.reserve(static_cast<qsizetype>(count));
  std::vector<int> newIndex(count, -1);
  for (std::size_t row = 0; row < count; ++row) {
    if (order[row] >= count || newIndex[order[row]] != -1) {
      return;  // not a permutation
    }
    newIndex[order[row]] = static_cast<int>(row);
    rows.append(old[static_cast<qsizetype>(order[row])]);
  }

  std::vector<bool> marks(count, false);
  if (keepMark && *keepMark < count && oldMarks[*keepMark]) {
    marks[static_cast<std::size_t>(newIndex[*keepMark])] = true;
  }
  std::optional<int> current;
  if (const std::optional<std::size_t> oldCurrent = CurrentRow();
      oldCurrent && *oldCurrent < count) {
    current = newIndex[*oldCurrent];
  }
  Rebuild(std::move(rows), marks, current);
}

void MapListBox::DeselectAll() {
  ProgramChange change(*this);
  selectionModel()->clearSelection();
}

void MapListBox::Rebuild(QList<QString> rows, const std::vector<bool>& marks,
                         std::optional<int> current) {
  ProgramChange change(*this);
  model_->SetRows(std::move(rows));
  // One range per stretch of marked rows, handed over in one call.
  QItemSelection selection;
  const auto count = static_cast<int>(marks.size());
  for (int row = 0; row < count;) {
    if (!marks[static_cast<std::size_t>(row)]) {
      ++row;
      continue;
    }
    const int first = row;
    while (row < count && marks[static_cast<std::size_t>(row)]) {
      ++row;
    }
    selection.select(model_->index(first), model_->index(row - 1));
  }
  if (!selection.isEmpty()) {
    selectionModel()->select(selection, QItemSelectionModel::Select);
  }
  if (current) {
    selectionModel()->setCurrentIndex(model_->index(*current), QItemSelectionModel::NoUpdate);
  }
}

void MapListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
    emit rowDoubleClicked();
  }
}

}  // namespace vexim
