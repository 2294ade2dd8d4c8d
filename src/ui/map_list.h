// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The list boxes of the main window. Each holds one side's display list: the level names, the
// user's selection marks and the current row. The core changes the rows in bulk through the
// DisplayList interface; the user changes the marks and the current row.

#include <QAbstractListModel>
#include <QFont>
#include <QList>
#include <QListView>
#include <QRect>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/map_side.h"
#include "core/user_interface.h"
#include "ui/map_filter.h"

class QMimeData;

namespace vexim {

class PlayerNotes;
struct RowNotes;

// Where a row's text goes: the font it is painted in and its baseline, from the row's top. The
// font is the list's own unless that is too tall for the row, when it is the largest smaller
// size of it that fits: every glyph stays whole, accents over capitals and descenders too.
struct RowTextPlacement {
  QFont font;
  int baseline = 0;
};
RowTextPlacement PlaceRowText(const QFont& font, int rowHeight);

// The rows of one list box, already decoded for display, each with the file name of its map
// (its descriptor's name on disk) where the program has told it. A filter can hide rows: the
// views see only the rows it shows, while the program's row numbers (`row` below) count every
// row, shown or not.
class MapListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit MapListModel(int rowHeight, QObject* parent = nullptr);

  // Whether a row's map is one of the player's favourites: the list paints a star beside it,
  // never in its text.
  static constexpr int kFavouriteRole = Qt::UserRole + 1;

  // The shown rows, which is all the views know of.
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Rows can be dragged; what a drag carries is the list's business, not the model's.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int AllRowCount() const { return static_cast<int>(rows_.size()); }
  const QString& Row(int row) const { return rows_[row]; }
  // Empty where no file is known.
  const QString& File(int row) const { return files_[row]; }
  // The key of the row's map, from its file; empty where no file is known.
  const std::string& Key(int row) const { return keys_[static_cast<std::size_t>(row)]; }
  // The row a shown row is, and the shown row a row is (-1 where the filter hides it).
  int RowOfShown(int shown) const;
  int ShownOf(int row) const;

  // Replaces every row in one step (a model reset: the views drop their selection). `files`
  // holds one entry per row.
  void SetRows(QList<QString> rows, QList<QString> files);
  // Appends rows at the end in one step, with no files.
  void AppendRows(QList<QString> rows);
  // Gives rows `first` onwards their files and their maps' keys, in order; files past the last
  // row are left out. True where that changed which rows are shown, in a model reset.
  bool SetFiles(qsizetype first, QList<QString> files, std::vector<std::string> keys);
  // Keeps the given rows in the given order, in one step (a model reset): new row i is old row
  // oldRows[i]. Each row keeps its file and what the filter knows of it.
  void Rearrange(const std::vector<int>& oldRows);

  // Shows only the rows that match, in one step (a model reset).
  void SetFilter(FilterWords words);
  bool Filtering() const { return !filter_.IsEmpty(); }
  const FilterWords& Filter() const { return filter_; }

  // The player's notes, which the rows show and the filter looks at; none shows none.
  void UseNotes(const PlayerNotes* notes) {
    notes_ = notes;
    rowNotesGeneration_ = 0;
  }
  // The notes changed: the rows are shown again, and where the filter looks at the notes,
  // filtered again (a model reset; true then).
  bool NotesChanged();
  // The notes of a row's map; nothing where it has none.
  const RowNotes* NotesOfRow(qsizetype row) const;

 signals:
  // Rows came that the filter hides, so that no view heard of them: the count of every row
  // changed all the same.
  void hiddenRowsAdded();

 private:
  bool Matches(qsizetype row) const {
    return filter_.Matches(foldedRows_[row], foldedFiles_[row],
                           filter_.UsesNotes() ? NotesOfRow(row) : nullptr);
  }
  // Looks up every row's notes at once where they are not looked up for the notes as they are.
  void LookUpRowNotes() const;
  // Works out the shown rows afresh; inside a reset.
  void Refilter();

  QList<QString> rows_;
  QList<QString> files_;
  std::vector<std::string> keys_;
  const PlayerNotes* notes_ = nullptr;
  // Each row's notes, looked up for the keys as they are in the notes of this generation
  // (0: none), so that a keystroke in the filter does not look every key up again.
  mutable std::vector<const RowNotes*> rowNotes_;
  mutable std::uint64_t rowNotesGeneration_ = 0;
  // The level names and the files' base names as the filter compares them: folded once, when
  // the rows come, and carried with them after, never again for a keystroke.
  QList<QString> foldedRows_;
  QList<QString> foldedFiles_;
  FilterWords filter_;
  // The rows shown, ascending, while the filter has words; kept in its place from one
  // keystroke to the next, so that typing does not allocate for the rows.
  std::vector<int> shown_;
  int rowHeight_;
};

// What a drag of map rows carries from one list box to the other: the side the rows come from,
// under a type of this program's own, tied to this process so that a second running copy
// cannot hand over rows it does not hold.
inline constexpr char kMapRowsMimeType[] = "application/x-vexim-map-rows";
QMimeData* MapRowsMimeData(MapSide from);
std::optional<MapSide> MapRowsSource(const QMimeData* data);

class MapListBox final : public QListView, public DisplayList {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 13;

  explicit MapListBox(QWidget* parent = nullptr);

  // The side this list shows, which a drag of its rows names.
  void SetSide(MapSide side) { side_ = side; }
  MapSide Side() const { return side_; }

  std::size_t Count() const override;
  bool IsSelected(std::size_t row) const override;
  std::vector<std::size_t> SelectedRows() const override;
  std::optional<std::size_t> CurrentRow() const override;

  void Clear() override;
  void Append(std::span<const std::string> texts) override;
  void MarkRows(std::span<const std::size_t> rows) override;
  void RemoveRows(std::span<const std::size_t> rows) override;
  void Reorder(std::span<const std::size_t> order, std::optional<std::size_t> keepMark) override;

  // Takes every selection mark away, as the program's own change: the current row stays.
  void DeselectAll();
  // Marks exactly the rows with marks[row] set and makes `current` the current row, as the
  // program's own change: a listing afresh puts back what the user had. A row the filter hides
  // takes no mark and cannot be the current row.
  void SetMarks(const std::vector<bool>& marks, std::optional<std::size_t> current);

  // Shows only the rows whose level name or file name holds every word typed; nothing typed
  // shows every row. The shown rows keep their marks and the current row stays where it is
  // shown; a row hidden loses its mark, so that nothing the user cannot see is ever acted on.
  // Rows that come later are shown as the filter says.
  void SetFilter(const FilterWords& words);
  // The player's notes: a star beside each favourite, the tags in the tooltips, and the filter's
  // terms on them. The list follows them through NotesChanged.
  void UseNotes(const PlayerNotes& notes) { model_->UseNotes(&notes); }
  void NotesChanged();
  // The key of a row's map; empty where no file is known (a stock level).
  const std::string& KeyOfRow(std::size_t row) const { return model_->Key(static_cast<int>(row)); }
  // How many rows the filter shows (all of them without a filter).
  std::size_t ShownCount() const { return static_cast<std::size_t>(model_->rowCount()); }
  // The rows behind the list, for whoever follows their counts.
  MapListModel* Model() const { return model_; }
  // The view's index of a row, invalid where the filter hides it; and the row of an index the
  // view gives, none for an invalid one.
  QModelIndex IndexOfRow(std::size_t row) const;
  std::optional<std::size_t> RowOfIndex(const QModelIndex& index) const;

  // Tells the list which descriptor file each row shows, for the rows' tooltips: files[i] is
  // the file of row firstRow + i. Files past the last row are left out. Rows move, go and come
  // with their files; rows appended later have none until they are given theirs, and a row
  // without a file shows only its level name.
  void SetRowFiles(std::span<const std::string> files, std::size_t firstRow = 0) override;

  // Whether the row menu being asked for now was asked for from the keyboard.
  bool RowMenuFromKeyboard() const { return rowMenuFromKeyboard_; }

  QString RowText(int row) const { return model_->Row(row); }
  // Empty where no file is known.
  QString RowFile(int row) const { return model_->File(row); }
  // Where the text of `row` is painted: as wide as the row allows and as high as its font's
  // ascent and descent, in viewport coordinates; empty where the row is hidden.
  QRect RowTextRect(int row) const;

 signals:
  // The user changed the selection, with the mouse or the keyboard. The program's own changes
  // to the rows and marks never raise it.
  void userChangedSelection();
  // A double click with the left button on a row, or Enter on the current row.
  void rowDoubleClicked();
  // The Delete key.
  void deleteKeyPressed();
  // The selected rows of the other list were dropped here.
  void mapRowsDropped(MapSide from);

 protected:
  bool event(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class ProgramChange;

  std::vector<bool> Marks() const;
  // Asks for the row menu of the current row (or the first selected), as a right-click on it.
  void RequestRowMenu();
  // Keeps the given old rows in the given order (new row i is old row oldRows[i]), with the
  // given marks (indexed by new row) and current row.
  void Rebuild(const std::vector<int>& oldRows, const std::vector<bool>& marks,
               std::optional<int> current);

  // What a drop of this data here would do; none where it is not for this list. Each kind
  // of data that the lists take has its own branch.
  std::optional<Qt::DropAction> DropActionFor(const QMimeData* data) const;

  MapListModel* model_;
  int programChanges_ = 0;
  bool rowMenuFromKeyboard_ = false;
  MapSide side_ = GameSide;
};

}  // namespace vexim
