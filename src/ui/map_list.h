#pragma once

// The list boxes of the main window. Each holds one side's display list: the level names, the
// user's selection marks and the current row. The core changes the rows in bulk through the
// DisplayList interface; the user changes the marks and the current row.

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QString>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "user_interface.h"

namespace vexim {

// The rows of one list box, already decoded for display.
class MapListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit MapListModel(int rowHeight, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const QString& Row(int row) const { return rows_[row]; }
  const QList<QString>& Rows() const { return rows_; }

  // Replaces every row in one step (a model reset: the views drop their selection).
  void SetRows(QList<QString> rows);
  // Appends rows at the end in one step.
  void AppendRows(QList<QString> rows);

 private:
  QList<QString> rows_;
  int rowHeight_;
};

class MapListBox final : public QListView, public DisplayList {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 13;

  explicit MapListBox(QWidget* parent = nullptr);

  std::size_t Count() const override;
  bool IsSelected(std::size_t row) const override;
  std::vector<std::size_t> SelectedRows() const override;
  std::optional<std::size_t> CurrentRow() const override;

  void Clear() override;
  void Append(std::span<const std::string> texts) override;
  void RemoveRows(std::span<const std::size_t> rows) override;
  void Reorder(std::span<const std::size_t> order, std::optional<std::size_t> keepMark) override;

  // Takes every selection mark away, as the program's own change: the current row stays.
  void DeselectAll();

  QString RowText(int row) const { return model_->Row(row); }

 signals:
  // The user changed the selection, with the mouse or the keyboard. The program's own changes
  // to the rows and marks never raise it.
  void userChangedSelection();
  // A double click with the left button on a row.
  void rowDoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class ProgramChange;

  std::vector<bool> Marks() const;
  // Puts in new rows with the given marks (indexed by new row) and current row.
  void Rebuild(QList<QString> rows, const std::vector<bool>& marks, std::optional<int> current);

  MapListModel* model_;
  int programChanges_ = 0;
};

}  // namespace vexim
