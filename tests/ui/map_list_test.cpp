// The list boxes on their own: the rows the core hands over in bulk, and what happens to the
// user's selection marks and current row when the program changes the rows.

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <numeric>
#include <string>
#include <vector>

#include "map_list.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

std::vector<std::string> Texts(const QStringList& rows) {
  std::vector<std::string> texts;
  for (const QString& row : rows) {
    texts.push_back(row.toStdString());
  }
  return texts;
}

// Marks and the current row set up as the user would leave them.
void Select(MapListBox& box, const QList<int>& rows, int current) {
  for (const int row : rows) {
    box.selectionModel()->select(box.model()->index(row, 0), QItemSelectionModel::Select);
  }
  if (current >= 0) {
    box.selectionModel()->setCurrentIndex(box.model()->index(current, 0),
                                          QItemSelectionModel::NoUpdate);
  }
}

QString CurrentText(const MapListBox& box) {
  const auto current = box.CurrentRow();
  return current ? box.RowText(static_cast<int>(*current)) : QString();
}

}  // namespace

class MapListTest : public QObject {
  Q_OBJECT

 private slots:
  void appendDecodesAndKeepsMarks();
  void removeRows_data();
  void removeRows();
  void reorder_data();
  void reorder();
  void programChangesRaiseNothing();
  void userClicksRaiseAndDoubleClickNeedsARow();
  void fiftyThousandRows();
};

void MapListTest::appendDecodesAndKeepsMarks() {
  MapListBox box;
  box.Append(Texts({"Ash", "Birch"}));
  Select(box, {1}, 1);
  const std::vector<std::string> more = {"Caf\xC3\xA9", "Caf\xE9", ""};
  box.Append(more);
  QCOMPARE(Rows(box), (QStringList{"Ash", "Birch", QStringLiteral("Caf\u00E9"),
                                   QStringLiteral("Caf\u00E9"), ""}));
  QCOMPARE(box.SelectedRows(), std::vector<std::size_t>{1});
  QCOMPARE(CurrentText(box), QStringLiteral("Birch"));
  QVERIFY(box.IsSelected(1));
  QVERIFY(!box.IsSelected(2));
  QVERIFY(!box.IsSelected(99));
}

void MapListTest::removeRows_data() {
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<int>("current");
  QTest::addColumn<QList<int>>("removed");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QStringList>("selectedAfter");
  QTest::addColumn<QString>("currentAfter");

  QTest::newRow("others keep their marks")
      << QList<int>{0, 2, 4} << 4 << QList<int>{1, 2} << QStringList{"A", "D", "E", "F"}
      << QStringList{"A", "E"} << "E";
  QTest::newRow("scattered rows") << QList<int>{1, 3, 5} << 3 << QList<int>{0, 2, 4}
                                  << QStringList{"B", "D", "F"} << QStringList{"B", "D", "F"}
                                  << "D";
  QTest::newRow("focus moves above the removed stretch")
      << QList<int>{} << 2 << QList<int>{2, 3} << QStringList{"A", "B", "E", "F"} << QStringList{}
      << "B";
  QTest::newRow("focus moves below a stretch at the top")
      << QList<int>{5} << 0 << QList<int>{0, 1} << QStringList{"C", "D", "E", "F"}
      << QStringList{"F"} << "C";
  QTest::newRow("every row") << QList<int>{0} << 0 << QList<int>{0, 1, 2, 3, 4, 5} << QStringList{}
                             << QStringList{} << "";
  QTest::newRow("rows past the end are no rows")
      << QList<int>{1} << 1 << QList<int>{6, 40} << QStringList{"A", "B", "C", "D", "E", "F"}
      << QStringList{"B"} << "B";
}

void MapListTest::removeRows() {
  QFETCH(QList<int>, selected);
  QFETCH(int, current);
  QFETCH(QList<int>, removed);
  QFETCH(QStringList, rows);
  QFETCH(QStringList, selectedAfter);
  QFETCH(QString, currentAfter);

  MapListBox box;
  box.Append(Texts({"A", "B", "C", "D", "E", "F"}));
  Select(box, selected, current);
  const std::vector<std::size_t> gone(removed.begin(), removed.end());
  box.RemoveRows(gone);
  QCOMPARE(Rows(box), rows);
  QCOMPARE(SelectedTexts(box), selectedAfter);
  QCOMPARE(CurrentText(box), currentAfter);
}

void MapListTest::reorder_data() {
  QTest::addColumn<QList<int>>("order");
  QTest::addColumn<int>("keepMark");  // -1: none
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QStringList>("selectedAfter");

  QTest::newRow("marks go") << QList<int>{3, 2, 1, 0} << -1 << QList<int>{0, 1}
                            << QStringList{"D", "C", "B", "A"} << QStringList{};
  QTest::newRow("the kept row keeps its mark")
      << QList<int>{1, 0, 2, 3} << 2 << QList<int>{0, 2} << QStringList{"B", "A", "C", "D"}
      << QStringList{"C"};
  QTest::newRow("a kept row without a mark gets none")
      << QList<int>{1, 0, 2, 3} << 3 << QList<int>{0} << QStringList{"B", "A", "C", "D"}
      << QStringList{};
  QTest::newRow("not a reordering: nothing changes")
      << QList<int>{0, 0, 1, 2} << -1 << QList<int>{3} << QStringList{"A", "B", "C", "D"}
      << QStringList{"D"};
  QTest::newRow("too short: nothing changes")
      << QList<int>{1, 0} << -1 << QList<int>{3} << QStringList{"A", "B", "C", "D"}
      << QStringList{"D"};
}

void MapListTest::reorder() {
  QFETCH(QList<int>, order);
  QFETCH(int, keepMark);
  QFETCH(QList<int>, selected);
  QFETCH(QStringList, rows);
  QFETCH(QStringList, selectedAfter);

  MapListBox box;
  box.Append(Texts({"A", "B", "C", "D"}));
  Select(box, selected, 1);
  const std::vector<std::size_t> newOrder(order.begin(), order.end());
  box.Reorder(newOrder, keepMark < 0 ? std::nullopt : std::optional<std::size_t>(keepMark));
  QCOMPARE(Rows(box), rows);
  QCOMPARE(SelectedTexts(box), selectedAfter);
  QCOMPARE(CurrentText(box), QStringLiteral("B"));  // the focus stays on its map
}

void MapListTest::programChangesRaiseNothing() {
  MapListBox box;
  QSignalSpy spy(&box, &MapListBox::userChangedSelection);
  box.Append(Texts({"A", "B", "C", "D"}));
  Select(box, {0, 2, 3}, 2);
  spy.clear();

  box.Reorder(std::vector<std::size_t>{3, 2, 1, 0}, std::size_t{0});
  box.RemoveRows(std::vector<std::size_t>{1});
  box.Append(Texts({"E"}));
  box.DeselectAll();
  box.Clear();
  QCOMPARE(spy.count(), 0);
}

void MapListTest::userClicksRaiseAndDoubleClickNeedsARow() {
  MapListBox box;
  box.resize(169, 337);
  box.Append(Texts({"A", "B"}));
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QSignalSpy changed(&box, &MapListBox::userChangedSelection);
  QSignalSpy doubled(&box, &MapListBox::rowDoubleClicked);

  // Each row is the row height high.
  QCOMPARE(box.visualRect(box.model()->index(1, 0)).height(), MapListBox::kRowHeight);

  ClickRow(box, 1);
  QVERIFY(changed.count() >= 1);
  QCOMPARE(CurrentText(box), QStringLiteral("B"));
  QCOMPARE(doubled.count(), 0);

  DoubleClickRow(box, 0);
  QCOMPARE(doubled.count(), 1);
  QCOMPARE(CurrentText(box), QStringLiteral("A"));
  // Below the last row there is no map to open.
  QTest::mouseDClick(box.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 300));
  QCOMPARE(doubled.count(), 1);
}

void MapListTest::fiftyThousandRows() {
  constexpr std::size_t kRows = 50000;
  std::vector<std::string> texts;
  texts.reserve(kRows);
  for (std::size_t i = 0; i < kRows; ++i) {
    texts.push_back("Map " + std::to_string(i));
  }
  MapListBox box;
  box.resize(169, 337);
  box.show();
  box.Append(texts);
  QCOMPARE(box.Count(), kRows);

  // The user selects a range near the end and one row at the top.
  box.selectionModel()->select(
      QItemSelection(box.model()->index(40000, 0), box.model()->index(49999, 0)),
      QItemSelectionModel::Select);
  box.selectionModel()->select(box.model()->index(0, 0), QItemSelectionModel::Select);
  QCOMPARE(box.SelectedRows().size(), std::size_t{10001});

  // Remove every selected row but the first in one step.
  std::vector<std::size_t> gone(10000);
  std::iota(gone.begin(), gone.end(), std::size_t{40000});
  box.RemoveRows(gone);
  QCOMPARE(box.Count(), std::size_t{40000});
  QCOMPARE(box.SelectedRows(), std::vector<std::size_t>{0});

  // Reverse them all, keeping the mark of the old first row, now the last.
  std::vector<std::size_t> reversed(40000);
  std::iota(reversed.rbegin(), reversed.rend(), std::size_t{0});
  box.Reorder(reversed, std::size_t{0});
  QCOMPARE(box.RowText(0), QStringLiteral("Map 39999"));
  QCOMPARE(box.RowText(39999), QStringLiteral("Map 0"));
  QCOMPARE(box.SelectedRows(), std::vector<std::size_t>{39999});
}

QTEST_MAIN(MapListTest)
#include "map_list_test.moc"
