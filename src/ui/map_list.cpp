// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/map_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSize>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "core/catalogue/catalogue.h"
#include "ui/player_notes.h"
#include "ui/text_decoding.h"

namespace vexim {

namespace {

// The letters that reach farthest from the baseline: accents and rings over capitals above,
// the cedilla, descenders and the bar below.
const QString& TallestText() {
  static const QString text = QStringLiteral(u"\u00D1\u00D6\u00DC\u00C2\u00C5\u00C7gjpq|");
  return text;
}

// Below this a smaller font would no longer be legible, so a row keeps it even if it is cut.
constexpr int kSmallestPixelSize = 6;

int TextMargin(const QWidget* widget) {
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The style's own margin for the text of an item view row.
  return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

// Paints a row's text where PlaceRowText puts it, shortened as the list says when it is wider
// than the row.
class MapRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  const RowTextPlacement& Placement(const QFont& font, int rowHeight) const {
    if (!placed_ || font != placedFor_ || rowHeight != placedHeight_) {
      placement_ = PlaceRowText(font, rowHeight);
      placedFor_ = font;
      placedHeight_ = rowHeight;
      placed_ = true;
    }
    return placement_;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem row(option);
    initStyleOption(&row, index);
    const QString text = row.text;
    row.text.clear();
    const QWidget* widget = row.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style draws what lies around the text: background, selection and focus frame.
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);

    const RowTextPlacement& placement = Placement(row.font, row.rect.height());
    const int margin = TextMargin(widget);
    const int width = row.rect.width() - 2 * margin;
    QPalette::ColorGroup group =
        row.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !row.state.testFlag(QStyle::State_Active)) {
      group = QPalette::Inactive;
    }
    const QPalette::ColorRole role =
        row.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;

    painter->save();
    painter->setClipRect(row.rect);
    painter->setFont(placement.font);
    painter->setPen(row.palette.color(group, role));
    int textWidth = width;
    // A favourite's star stands at the row's right end, and its name gives way to it.
    if (index.data(MapListModel::kFavouriteRole).toBool()) {
      const QString star = QStringLiteral(u"\u2605");
      const int starWidth = QFontMetrics(placement.font).horizontalAdvance(star);
      textWidth = std::max(0, width - starWidth - margin);
      painter->drawText(QPoint(row.rect.right() - margin - starWidth + 1,
                               row.rect.top() + placement.baseline),
                        star);
    }
    painter->drawText(QPoint(row.rect.left() + margin, row.rect.top() + placement.baseline),
                      QFontMetrics(placement.font).elidedText(text, row.textElideMode, textWidth));
    painter->restore();
  }

  // A level name can look like markup ("<b>Base</b>"), which a tooltip would render instead
  // of showing; such a tooltip is handed over as text that shows exactly its letters.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      return false;
    }
    if (Qt::mightBeRichText(tip)) {
      tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap);
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
  }

 private:
  mutable RowTextPlacement placement_;
  mutable QFont placedFor_;
  mutable int placedHeight_ = 0;
  mutable bool placed_ = false;
};

}  // namespace

RowTextPlacement PlaceRowText(const QFont& font, int rowHeight) {
  QFont sized = font;
  int pixelSize = QFontInfo(font).pixelSize();
  for (;;) {
    const QFontMetrics metrics(sized);
    const QRect ink = metrics.tightBoundingRect(TallestText());
    const int above = std::max(metrics.ascent(), -ink.top());
    const int below = std::max(metrics.descent(), ink.bottom() + 1);
    if (above + below <= rowHeight || pixelSize <= kSmallestPixelSize) {
      // Centred in what the row has to spare.
      return {sized, std::max(0, rowHeight - above - below) / 2 + above};
    }
    --pixelSize;
    sized.setPixelSize(pixelSize);
  }
}

MapListModel::MapListModel(int rowHeight, QObject* parent)
    : QAbstractListModel(parent), rowHeight_(rowHeight) {}

int MapListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) {
    return 0;
  }
  return static_cast<int>(Filtering() ? static_cast<qsizetype>(shown_.size()) : rows_.size());
}

int MapListModel::RowOfShown(int shown) const {
  if (!Filtering()) {
    return shown;
  }
  return shown >= 0 && static_cast<std::size_t>(shown) < shown_.size()
             ? shown_[static_cast<std::size_t>(shown)]
             : -1;
}

int MapListModel::ShownOf(int row) const {
  if (!Filtering()) {
    return row >= 0 && row < rows_.size() ? row : -1;
  }
  const auto found = std::lower_bound(shown_.begin(), shown_.end(), row);
  return found != shown_.end() && *found == row ? static_cast<int>(found - shown_.begin()) : -1;
}

QVariant MapListModel::data(const QModelIndex& index, int role) const {
  const int row = index.isValid() ? RowOfShown(index.row()) : -1;
  if (row < 0 || row >= rows_.size()) {
    return {};
  }
  switch (role) {
    case Qt::DisplayRole:
      return rows_[row];
    case Qt::ToolTipRole: {
      // The whole name, which a narrow list may have to shorten, and the map's descriptor as it
      // is named on disk. The game's own levels have no file of theirs to name; a map that
      // names no level is told by its file alone.
      const QString& name = rows_[row];
      const QString& file = files_[row];
      QString tip = file.isEmpty() || name.isEmpty() ? (name.isEmpty() ? file : name)
                                                     : name + QLatin1Char('\n') + file;
      // The player's tags, and the star in words.
      if (const RowNotes* notes = NotesOfRow(row)) {
        if (notes->notes.favourite) {
          tip += QStringLiteral(u"\n\u2605 Favourite");
        }
        if (!notes->tags.isEmpty()) {
          tip += QStringLiteral("\nTags: ") + notes->tags.join(QStringLiteral(", "));
        }
      }
      return tip;
    }
    case kFavouriteRole: {
      const RowNotes* notes = NotesOfRow(row);
      return notes != nullptr && notes->notes.favourite;
    }
    case Qt::AccessibleDescriptionRole: {
      // What the star and the tooltip show, for whoever cannot see them.
      const RowNotes* notes = NotesOfRow(row);
      if (notes == nullptr) {
        return {};
      }
      QStringList said;
      if (notes->notes.favourite) {
        said.append(QStringLiteral("favourite"));
      }
      if (!notes->tags.isEmpty()) {
        said.append(QStringLiteral("tags: ") + notes->tags.join(QStringLiteral(", ")));
      }
      return said.isEmpty() ? QVariant() : QVariant(said.join(QStringLiteral("; ")));
    }
    case Qt::AccessibleTextRole:
      // A row that names no level shows nothing, which a screen reader would read as a blank
      // line: its file tells the listener which map it is. Other rows are read as shown.
      if (rows_[row].isEmpty() && !files_[row].isEmpty()) {
        return files_[row];
      }
      return {};
    case Qt::SizeHintRole:
      // Width 0: the rows take the list's width, and a long name is shortened, whole in its
      // tooltip, instead of widening the list with a horizontal scroll bar.
      return QSize(0, rowHeight_);
    default:
      return {};
  }
}

Qt::ItemFlags MapListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractListModel::flags(index);
  if (index.isValid()) {
    flags |= Qt::ItemIsDragEnabled;
  }
  return flags;
}

namespace {

QList<QString> FoldAll(const QList<QString>& texts, bool fileNames) {
  QList<QString> folded;
  folded.reserve(texts.size());
  for (const QString& text : texts) {
    folded.append(FoldForFilter(fileNames ? BaseNameOf(text) : QStringView(text)));
  }
  return folded;
}

}  // namespace

const RowNotes* MapListModel::NotesOfRow(qsizetype row) const {
  if (notes_ == nullptr) {
    return nullptr;
  }
  if (rowNotesGeneration_ == notes_->Generation()) {
    return rowNotes_[static_cast<std::size_t>(row)];
  }
  const std::string& key = keys_[static_cast<std::size_t>(row)];
  return key.empty() ? nullptr : notes_->Find(key);
}

void MapListModel::LookUpRowNotes() const {
  if (notes_ == nullptr || rowNotesGeneration_ == notes_->Generation()) {
    return;
  }
  rowNotes_.resize(keys_.size());
  for (std::size_t row = 0; row < keys_.size(); ++row) {
    rowNotes_[row] = keys_[row].empty() ? nullptr : notes_->Find(keys_[row]);
  }
  rowNotesGeneration_ = notes_->Generation();
}

bool MapListModel::NotesChanged() {
  if (filter_.UsesNotes()) {
    beginResetModel();
    Refilter();
    endResetModel();
    return true;
  }
  if (!rows_.isEmpty() && rowCount() > 0) {
    emit dataChanged(index(0), index(rowCount() - 1),
                     {Qt::ToolTipRole, Qt::AccessibleDescriptionRole, kFavouriteRole});
  }
  return false;
}

void MapListModel::Refilter() {
  shown_.clear();
  if (!Filtering()) {
    return;
  }
  if (filter_.UsesNotes()) {
    LookUpRowNotes();
  }
  for (qsizetype row = 0; row < rows_.size(); ++row) {
    if (Matches(row)) {
      shown_.push_back(static_cast<int>(row));
    }
  }
}

void MapListModel::SetRows(QList<QString> rows, QList<QString> files) {
  files.resize(rows.size());
  beginResetModel();
  foldedRows_ = FoldAll(rows, false);
  foldedFiles_ = FoldAll(files, true);
  keys_.assign(static_cast<std::size_t>(rows.size()), std::string());
  rowNotesGeneration_ = 0;
  rows_ = std::move(rows);
  files_ = std::move(files);
  Refilter();
  endResetModel();
}

void MapListModel::AppendRows(QList<QString> rows) {
  if (rows.isEmpty()) {
    return;
  }
  const qsizetype firstNew = rows_.size();
  foldedRows_.append(FoldAll(rows, false));
  foldedFiles_.resize(foldedRows_.size());
  keys_.resize(static_cast<std::size_t>(foldedRows_.size()));
  rowNotesGeneration_ = 0;
  // The new rows the filter shows come after every row shown so far, as they come after every
  // row.
  std::vector<int> newShown;
  if (Filtering()) {
    for (qsizetype row = firstNew; row < foldedRows_.size(); ++row) {
      if (Matches(row)) {
        newShown.push_back(static_cast<int>(row));
      }
    }
  }
  const int first = rowCount();
  const auto added =
      static_cast<int>(Filtering() ? static_cast<qsizetype>(newShown.size()) : rows.size());
  if (added > 0) {
    beginInsertRows({}, first, first + added - 1);
  }
  files_.resize(files_.size() + rows.size());
  rows_.append(std::move(rows));
  shown_.insert(shown_.end(), newShown.begin(), newShown.end());
  if (added > 0) {
    endInsertRows();
  } else {
    emit hiddenRowsAdded();
  }
}

bool MapListModel::SetFiles(qsizetype first, QList<QString> files, std::vector<std::string> keys) {
  if (first < 0 || first >= rows_.size() || files.isEmpty()) {
    return false;
  }
  const qsizetype count = std::min(files.size(), rows_.size() - first);
  rowNotesGeneration_ = 0;
  bool shownChange = false;
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype row = first + i;
    const bool wasShown = !Filtering() || Matches(row);
    foldedFiles_[row] = FoldForFilter(BaseNameOf(files[i]));
    files_[row] = std::move(files[i]);
    if (static_cast<std::size_t>(i) < keys.size()) {
      keys_[static_cast<std::size_t>(row)] = std::move(keys[static_cast<std::size_t>(i)]);
    }
    shownChange = shownChange || wasShown != (!Filtering() || Matches(row));
  }
  if (shownChange) {
    beginResetModel();
    Refilter();
    endResetModel();
    return true;
  }
  // The shown rows among those given files.
  qsizetype firstShown = first;
  qsizetype endShown = first + count;
  if (Filtering()) {
    firstShown = std::lower_bound(shown_.begin(), shown_.end(), first) - shown_.begin();
    endShown = std::lower_bound(shown_.begin(), shown_.end(), first + count) - shown_.begin();
  }
  if (firstShown < endShown) {
    emit dataChanged(index(static_cast<int>(firstShown)), index(static_cast<int>(endShown - 1)),
                     {Qt::ToolTipRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole,
                      kFavouriteRole});
  }
  return false;
}

void MapListModel::Rearrange(const std::vector<int>& oldRows) {
  QList<QString> rows;
  QList<QString> files;
  QList<QString> foldedRows;
  QList<QString> foldedFiles;
  std::vector<std::string> keys;
  const auto count = static_cast<qsizetype>(oldRows.size());
  keys.reserve(oldRows.size());
  rows.reserve(count);
  files.reserve(count);
  foldedRows.reserve(count);
  foldedFiles.reserve(count);
  for (const int old : oldRows) {
    rows.append(rows_[old]);
    files.append(files_[old]);
    foldedRows.append(foldedRows_[old]);
    foldedFiles.append(foldedFiles_[old]);
    keys.push_back(keys_[static_cast<std::size_t>(old)]);
  }
  beginResetModel();
  rows_ = std::move(rows);
  files_ = std::move(files);
  foldedRows_ = std::move(foldedRows);
  foldedFiles_ = std::move(foldedFiles);
  keys_ = std::move(keys);
  rowNotesGeneration_ = 0;
  Refilter();
  endResetModel();
}

void MapListModel::SetFilter(FilterWords words) {
  beginResetModel();
  filter_ = std::move(words);
  Refilter();
  endResetModel();
}

namespace {

QByteArray SideName(MapSide side) {
  return side == GameSide ? QByteArrayLiteral("game") : QByteArrayLiteral("backup");
}

}  // namespace

QMimeData* MapRowsMimeData(MapSide from) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMapRowsMimeType),
                QByteArray::number(QCoreApplication::applicationPid()) + ' ' + SideName(from));
  return data;
}

std::optional<MapSide> MapRowsSource(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(QString::fromLatin1(kMapRowsMimeType))) {
    return std::nullopt;
  }
  const QList<QByteArray> parts = data->data(QString::fromLatin1(kMapRowsMimeType)).split(' ');
  if (parts.size() != 2 || parts[0] != QByteArray::number(QCoreApplication::applicationPid())) {
    return std::nullopt;
  }
  for (const MapSide side : {GameSide, BackupSide}) {
    if (parts[1] == SideName(side)) {
      return side;
    }
  }
  return std::nullopt;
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
  setItemDelegate(new MapRowDelegate(this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every row has the same height, so the view never asks 50,000 rows for their size.
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Shortened in the middle, a stock level keeps its "[TVK]" when a scroll bar narrows the list.
  setTextElideMode(Qt::ElideMiddle);
  setWordWrap(false);
  // Rows are dragged only from a press on a selected row (see mousePressEvent), and only onto
  // the other list.
  setDragEnabled(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (programChanges_ == 0) {
      emit userChangedSelection();
    }
  });
}

std::size_t MapListBox::Count() const {
  return static_cast<std::size_t>(model_->AllRowCount());
}

QModelIndex MapListBox::IndexOfRow(std::size_t row) const {
  if (row >= Count()) {
    return {};
  }
  const int shown = model_->ShownOf(static_cast<int>(row));
  return shown < 0 ? QModelIndex() : model_->index(shown);
}

std::optional<std::size_t> MapListBox::RowOfIndex(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model_) {
    return std::nullopt;
  }
  const int row = model_->RowOfShown(index.row());
  return row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
}

bool MapListBox::IsSelected(std::size_t row) const {
  const QModelIndex index = IndexOfRow(row);
  return index.isValid() && selectionModel()->isSelected(index);
}

std::vector<bool> MapListBox::Marks() const {
  std::vector<bool> marks(Count(), false);
  const QItemSelection selection = selectionModel()->selection();
  const int shownCount = model_->rowCount();
  for (const QItemSelectionRange& range : selection) {
    const int last = std::min(range.bottom(), shownCount - 1);
    for (int shown = std::max(range.top(), 0); shown <= last; ++shown) {
      const int row = model_->RowOfShown(shown);
      if (row >= 0 && static_cast<std::size_t>(row) < marks.size()) {
        marks[static_cast<std::size_t>(row)] = true;
      }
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
  return RowOfIndex(selectionModel()->currentIndex());
}

void MapListBox::Clear() {
  ProgramChange change(*this);
  model_->SetRows({}, {});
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
  std::vector<int> kept;
  std::vector<bool> keptMarks;
  std::vector<int> newIndex(count, -1);
  for (std::size_t row = 0; row < count; ++row) {
    if (!removed[row]) {
      newIndex[row] = static_cast<int>(kept.size());
      kept.push_back(static_cast<int>(row));
      keptMarks.push_back(marks[row]);
    }
  }

  // The current row stays on its map; when its map goes, the focus moves to the nearest row
  // left above the removed stretch, else to the one below it. Rows the filter hides are passed
  // over, as the user does not see them.
  std::optional<int> current;
  if (const std::optional<std::size_t> oldCurrent = CurrentRow();
      oldCurrent && *oldCurrent < count) {
    if (removed[*oldCurrent]) {
      const auto stays = [&](std::size_t row) {
        return !removed[row] && model_->ShownOf(static_cast<int>(row)) >= 0;
      };
      std::size_t first = *oldCurrent;
      std::size_t last = *oldCurrent;
      while (first > 0 && !stays(first - 1)) {
        --first;
      }
      while (last + 1 < count && !stays(last + 1)) {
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
  Rebuild(kept, keptMarks, current);
}

void MapListBox::Reorder(std::span<const std::size_t> order, std::optional<std::size_t> keepMark) {
  const std::size_t count = Count();
  if (order.size() != count) {
    return;  // not a reordering of these rows
  }
  const std::vector<bool> oldMarks = Marks();
  std::vector<int> oldRows;
  oldRows.reserve(count);
  std::vector<int> newIndex(count, -1);
  for (std::size_t row = 0; row < count; ++row) {
    if (order[row] >= count || newIndex[order[row]] != -1) {
      return;  // not a permutation
    }
    newIndex[order[row]] = static_cast<int>(row);
    oldRows.push_back(static_cast<int>(order[row]));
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
  Rebuild(oldRows, marks, current);
}

void MapListBox::SetRowFiles(std::span<const std::string> files, std::size_t firstRow) {
  if (firstRow >= Count()) {
    return;
  }
  const std::size_t count = std::min(files.size(), Count() - firstRow);
  QList<QString> decoded;
  std::vector<std::string> keys;
  decoded.reserve(static_cast<qsizetype>(count));
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    decoded.append(DecodeFileName(files[i]));
    keys.push_back(KeyOfEntry(files[i]).value_or(std::string()));
  }
  // Under a filter the files can show rows that were hidden: the marks stay with their rows.
  const std::vector<bool> marks = model_->Filtering() ? Marks() : std::vector<bool>();
  const std::optional<std::size_t> current = CurrentRow();
  ProgramChange change(*this);
  if (model_->SetFiles(static_cast<qsizetype>(firstRow), std::move(decoded), std::move(keys))) {
    SetMarks(marks, current);
  }
}

QRect MapListBox::RowTextRect(int row) const {
  const QRect rowRect = visualRect(IndexOfRow(static_cast<std::size_t>(row)));
  if (!rowRect.isValid()) {
    return {};
  }
  const RowTextPlacement placement = PlaceRowText(font(), rowRect.height());
  const QFontMetrics metrics(placement.font);
  const int margin = TextMargin(this);
  return {rowRect.left() + margin, rowRect.top() + placement.baseline - metrics.ascent(),
          rowRect.width() - 2 * margin, metrics.ascent() + metrics.descent()};
}

void MapListBox::DeselectAll() {
  ProgramChange change(*this);
  selectionModel()->clearSelection();
}

void MapListBox::MarkRows(std::span<const std::size_t> rows) {
  ProgramChange change(*this);
  QItemSelection selection;
  for (const std::size_t row : rows) {
    if (const QModelIndex index = IndexOfRow(row); index.isValid()) {
      selection.select(index, index);
    }
  }
  if (!selection.isEmpty()) {
    selectionModel()->select(selection, QItemSelectionModel::Select);
  }
}

void MapListBox::Rebuild(const std::vector<int>& oldRows, const std::vector<bool>& marks,
                         std::optional<int> current) {
  ProgramChange change(*this);
  model_->Rearrange(oldRows);
  SetMarks(marks,
           current ? std::optional<std::size_t>(static_cast<std::size_t>(*current)) : std::nullopt);
}

void MapListBox::SetMarks(const std::vector<bool>& marks, std::optional<std::size_t> current) {
  ProgramChange change(*this);
  selectionModel()->clearSelection();
  // One range per stretch of marked shown rows, handed over in one call.
  QItemSelection selection;
  const int shownCount = model_->rowCount();
  const auto marked = [&](int shown) {
    const int row = model_->RowOfShown(shown);
    return row >= 0 && static_cast<std::size_t>(row) < marks.size() &&
           marks[static_cast<std::size_t>(row)];
  };
  for (int shown = 0; shown < shownCount;) {
    if (!marked(shown)) {
      ++shown;
      continue;
    }
    const int first = shown;
    while (shown < shownCount && marked(shown)) {
      ++shown;
    }
    selection.select(model_->index(first), model_->index(shown - 1));
  }
  if (!selection.isEmpty()) {
    selectionModel()->select(selection, QItemSelectionModel::Select);
  }
  if (current) {
    if (const QModelIndex index = IndexOfRow(*current); index.isValid()) {
      selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
  }
}

void MapListBox::NotesChanged() {
  const std::vector<bool> marks = model_->Filter().UsesNotes() ? Marks() : std::vector<bool>();
  const std::optional<std::size_t> current = CurrentRow();
  ProgramChange change(*this);
  if (model_->NotesChanged()) {
    SetMarks(marks, current);
  }
  viewport()->update();
}

void MapListBox::SetFilter(const FilterWords& words) {
  if (words == model_->Filter()) {
    return;
  }
  const std::vector<bool> marks = Marks();
  const std::optional<std::size_t> current = CurrentRow();
  ProgramChange change(*this);
  model_->SetFilter(words);
  SetMarks(marks, current);
  // The row the user was on stays in sight when it is shown.
  if (const QModelIndex index = selectionModel()->currentIndex(); index.isValid()) {
    scrollTo(index);
  }
}

void MapListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
    emit rowDoubleClicked();
  }
}

// As in a file manager: a drag that starts on a selected row carries the selection, one that
// starts anywhere else selects a range as it always has. With modifiers held, a press only
// changes the selection.
void MapListBox::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  setDragEnabled(event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
                 index.isValid() && selectionModel()->isSelected(index));
  QListView::mousePressEvent(event);
}

void MapListBox::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  // The menu of the current row, from the keyboard: the Menu key, or Shift+F10 where a keyboard
  // has none.
  if ((modifiers == Qt::NoModifier && event->key() == Qt::Key_Menu) ||
      (modifiers == Qt::ShiftModifier && event->key() == Qt::Key_F10)) {
    RequestRowMenu();
    event->accept();
    return;
  }
  if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Delete:
        emit deleteKeyPressed();
        event->accept();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (selectionModel()->currentIndex().isValid()) {
          emit rowDoubleClicked();
        }
        event->accept();
        return;
      default:
        break;
    }
  }
  QListView::keyPressEvent(event);
}

// A menu asked for from the keyboard speaks of the current row, wherever the mouse is.
bool MapListBox::event(QEvent* event) {
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    RequestRowMenu();
    event->accept();
    return true;
  }
  return QListView::event(event);
}

void MapListBox::RequestRowMenu() {
  QModelIndex row = selectionModel()->currentIndex();
  if (!row.isValid() && selectionModel()->hasSelection()) {
    row = selectionModel()->selectedRows().value(0);
  }
  if (!row.isValid()) {
    return;
  }
  scrollTo(row);
  rowMenuFromKeyboard_ = true;
  emit customContextMenuRequested(visualRect(row).center());
  rowMenuFromKeyboard_ = false;
}

void MapListBox::startDrag(Qt::DropActions /*supportedActions*/) {
  if (!selectionModel()->hasSelection()) {
    return;
  }
  auto* drag = new QDrag(this);
  drag->setMimeData(MapRowsMimeData(side_));
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

std::optional<Qt::DropAction> MapListBox::DropActionFor(const QMimeData* data) const {
  if (const std::optional<MapSide> from = MapRowsSource(data); from && *from != side_) {
    return Qt::MoveAction;
  }
  return std::nullopt;
}

// The cursor tells whether the drop would do something here.
void MapListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (const std::optional<Qt::DropAction> action = DropActionFor(event->mimeData())) {
    event->setDropAction(*action);
    event->accept();
  } else {
    event->ignore();
  }
}

void MapListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (const std::optional<Qt::DropAction> action = DropActionFor(event->mimeData())) {
    event->setDropAction(*action);
    event->accept();
  } else {
    event->ignore();
  }
}

void MapListBox::dropEvent(QDropEvent* event) {
  const std::optional<Qt::DropAction> action = DropActionFor(event->mimeData());
  if (!action) {
    event->ignore();
    return;
  }
  event->setDropAction(*action);
  event->accept();
  if (const std::optional<MapSide> from = MapRowsSource(event->mimeData())) {
    emit mapRowsDropped(*from);
  }
}

}  // namespace vexim
