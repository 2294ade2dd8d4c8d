// SPDX-License-Identifier: GPL-3.0-or-later
// The list boxes on their own: the rows the core hands over in bulk, and what happens to the
// user's selection marks and current row when the program changes the rows.

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <numeric>
#include <string>
#include <vector>

#include "ui/map_list.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

// Encodes each text as UTF-8, which the box decodes back to the same letters. Tests that need raw
// Latin-1 bytes build their strings themselves.
std::vector<std::string> Texts(const QStringList& rows) {
  std::vector<std::string> texts;
  for (const QString& row : rows) {
    texts.push_back(row.toStdString());
  }
  return texts;
}

// Marks and the current row set up as the user would leave them.
void Select(MapListBox& box, const QList<int>& rows, int current) {
  // The numbers go straight to the model as its own rows, so this suits a box without a filter.
  // `Select` adds to the marks already there, so the rows pile up instead of replacing one
  // another.
  for (const int row : rows) {
    box.selectionModel()->select(box.model()->index(row, 0), QItemSelectionModel::Select);
  }
  // A negative `current` leaves the current row as it was.
  if (current >= 0) {
    // `NoUpdate` moves the current row without touching the marks set just above; a flag such as
    // `ClearAndSelect` would wipe them.
    box.selectionModel()->setCurrentIndex(box.model()->index(current, 0),
                                          QItemSelectionModel::NoUpdate);
  }
}

// With no current row the result is a null string, which compares equal to the "" that the tables
// use for "no focus".
QString CurrentText(const MapListBox& box) {
  const auto current = box.CurrentRow();
  return current ? box.RowText(static_cast<int>(*current)) : QString();
}

// Uses the row number as the model's row, so it is meant for a box without a filter, where the two
// agree.
QStringList Tooltips(const MapListBox& box) {
  QStringList tips;
  for (int row = 0; row < static_cast<int>(box.Count()); ++row) {
    tips.append(box.model()->index(row, 0).data(Qt::ToolTipRole).toString());
  }
  return tips;
}

// The lines of pixels, counted from the top of the picture, that hold ink: anything but the
// paper's colour.
struct InkLines {
  // -1 stands for "no ink found", since 0 is a real line.
  int top = -1;
  int bottom = -1;
  int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

// `area` has to lie inside the picture, because `pixel` has no valid answer outside it. The
// comparison is exact, so a faint smoothed edge counts as ink too.
InkLines InkIn(const QImage& picture, const QRect& area, QRgb paper) {
  InkLines ink;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (picture.pixel(x, y) != paper) {
        // The first inked line sets `top` for good, while `bottom` moves on with each later one.
        // Blank lines between them, such as the gap between an accent and its letter, are part of
        // the height.
        ink.top = ink.top < 0 ? y : ink.top;
        ink.bottom = y;
        // One inked pixel settles the line, so the rest of it need not be read.
        break;
      }
    }
  }
  return ink;
}

// The columns of `area` that hold ink, as InkLines holds lines.
InkLines InkColumnsIn(const QImage& picture, const QRect& area, QRgb paper) {
  // Here `top` holds the leftmost inked column, `bottom` the rightmost, and `height()` gives the
  // width of the ink.
  InkLines ink;
  for (int x = area.left(); x <= area.right(); ++x) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (picture.pixel(x, y) != paper) {
        ink.top = ink.top < 0 ? x : ink.top;
        ink.bottom = x;
        break;
      }
    }
  }
  return ink;
}

// `text` as `font` draws it with nothing to cut it, in the list's colours.
QImage WholeText(const QString& text, const QFont& font, const QPalette& palette) {
  QImage picture(600, 120, QImage::Format_RGB32);
  // A new QImage has undefined pixels; without the fill they could be counted as ink.
  picture.fill(palette.color(QPalette::Base));
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(palette.color(QPalette::Text));
  painter.drawText(QPoint(20, 60), text);
  return picture;
}

// What a person reads in a tooltip: rich text is read as its letters.
QString ReadTooltip(const QString& text) {
  // Plain text has to skip the HTML step, which would fold the line break between name and file
  // into a space.
  if (!Qt::mightBeRichText(text)) {
    return text;
  }
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` is not a test itself: it fills
// the table for the slot of the same name, which then runs once for each row of it. Each run
// builds its own box, so no rows or marks carry over.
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
  void filteredRowsKeepTheirNumbers_data();
  void filteredRowsKeepTheirNumbers();

  void rowsShowEveryGlyphWhole_data();
  void rowsShowEveryGlyphWhole();
  void longNameIsShortenedNotCut();
  void keysFollowTheirRows();
  void tooltipGivesWholeNameAndFile_data();
  void tooltipGivesWholeNameAndFile();
  void rowWithoutALevelNameIsToldByItsFile_data();
  void rowWithoutALevelNameIsToldByItsFile();
};

void MapListTest::appendDecodesAndKeepsMarks() {
  MapListBox box;
  box.Append(Texts({"Ash", "Birch"}));
  Select(box, {1}, 1);
  // The same word in two encodings: C3 A9 is the UTF-8 form of the accented letter, while a lone
  // E9 is not valid UTF-8 and has to be read as Latin-1. The empty string must still get a row of
  // its own.
  const std::vector<std::string> more = {"Caf\xC3\xA9", "Caf\xE9", ""};
  box.Append(more);
  QCOMPARE(Rows(box), (QStringList{"Ash", "Birch", QStringLiteral("Caf\u00E9"),
                                   QStringLiteral("Caf\u00E9"), ""}));
  // New rows go in at the end, so Birch is still row 1 and neither its mark nor the focus has to
  // move.
  QCOMPARE(box.SelectedRows(), std::vector<std::size_t>{1});
  QCOMPARE(CurrentText(box), QStringLiteral("Birch"));
  QVERIFY(box.IsSelected(1));
  QVERIFY(!box.IsSelected(2));
  // The box has five rows; a number past them has to answer false.
  QVERIFY(!box.IsSelected(99));
}

// `selected`, `current` and `removed` are row numbers in the starting list A to F. The expected
// results are texts, because the numbers shift once rows are gone.
void MapListTest::removeRows_data() {
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<int>("current");
  QTest::addColumn<QList<int>>("removed");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QStringList>("selectedAfter");
  QTest::addColumn<QString>("currentAfter");

  // B and C go, and C's mark goes with it. E moves from row 4 to row 2 and must take both its mark
  // and the focus along.
  QTest::newRow("others keep their marks")
      << QList<int>{0, 2, 4} << 4 << QList<int>{1, 2} << QStringList{"A", "D", "E", "F"}
      << QStringList{"A", "E"} << "E";
  // Three separate stretches in one call: B, D and F move from rows 1, 3 and 5 to rows 0, 1 and 2.
  QTest::newRow("scattered rows") << QList<int>{1, 3, 5} << 3 << QList<int>{0, 2, 4}
                                  << QStringList{"B", "D", "F"} << QStringList{"B", "D", "F"}
                                  << "D";
  // The current row C goes together with D, so the focus falls to B, the nearest row left above
  // them.
  QTest::newRow("focus moves above the removed stretch")
      << QList<int>{} << 2 << QList<int>{2, 3} << QStringList{"A", "B", "E", "F"} << QStringList{}
      << "B";
  // Nothing is left above A, so the focus goes to C, the first row after the stretch. F is still
  // marked, now as row 3.
  QTest::newRow("focus moves below a stretch at the top")
      << QList<int>{5} << 0 << QList<int>{0, 1} << QStringList{"C", "D", "E", "F"}
      << QStringList{"F"} << "C";
  // With no row left there is nothing to focus, and the current text is empty.
  QTest::newRow("every row") << QList<int>{0} << 0 << QList<int>{0, 1, 2, 3, 4, 5} << QStringList{}
                             << QStringList{} << "";
  // The last valid row is 5, so 6 tests the first number past the end and 40 one far beyond it.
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
  // The table lists the rows in ascending order in each case, so other orders are not covered
  // here.
  const std::vector<std::size_t> gone(removed.begin(), removed.end());
  box.RemoveRows(gone);
  QCOMPARE(Rows(box), rows);
  QCOMPARE(SelectedTexts(box), selectedAfter);
  QCOMPARE(CurrentText(box), currentAfter);
}

// `order` lists old row numbers in their new places: new row i shows old row order[i]. `keepMark`
// is an old row number too.
void MapListTest::reorder_data() {
  QTest::addColumn<QList<int>>("order");
  QTest::addColumn<int>("keepMark");  // -1: none
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QStringList>("selectedAfter");

  QTest::newRow("marks go") << QList<int>{3, 2, 1, 0} << -1 << QList<int>{0, 1}
                            << QStringList{"D", "C", "B", "A"} << QStringList{};
  // The kept row 2 is C, which was marked; A was marked as well but loses its mark in the move.
  QTest::newRow("the kept row keeps its mark")
      << QList<int>{1, 0, 2, 3} << 2 << QList<int>{0, 2} << QStringList{"B", "A", "C", "D"}
      << QStringList{"C"};
  // D is named as the kept row but had no mark; keeping carries a mark over and never creates one.
  QTest::newRow("a kept row without a mark gets none")
      << QList<int>{1, 0, 2, 3} << 3 << QList<int>{0} << QStringList{"B", "A", "C", "D"}
      << QStringList{};
  // Row 0 appears twice and row 3 not at all, which would show A twice and lose D. The call is
  // refused whole, so D's mark survives although no row was to be kept.
  QTest::newRow("not a reordering: nothing changes")
      << QList<int>{0, 0, 1, 2} << -1 << QList<int>{3} << QStringList{"A", "B", "C", "D"}
      << QStringList{"D"};
  // Two numbers cannot place four rows, so this order is refused in the same way.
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
  // B is current in every case. It ends at row 2 after the reversal, at row 0 after the swap, and
  // stays at row 1 when the order is refused.
  Select(box, selected, 1);
  const std::vector<std::size_t> newOrder(order.begin(), order.end());
  // The table's -1 becomes an empty optional, meaning that no mark is kept.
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
  // The setup works through the selection model, as a user's action would, and may raise the
  // signal; the count has to start after it.
  spy.clear();

  // Each call has something to change. The reversal gives D, C, B, A with the mark kept on A;
  // removing row 1 takes C, the current row; E joins; then `DeselectAll` still finds A's mark to
  // drop.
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
  // Mouse events need a window that is really on the screen.
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QSignalSpy changed(&box, &MapListBox::userChangedSelection);
  QSignalSpy doubled(&box, &MapListBox::rowDoubleClicked);

  // Each row is the row height high.
  QCOMPARE(box.visualRect(box.model()->index(1, 0)).height(), MapListBox::kRowHeight);

  ClickRow(box, 1);
  // The number of signals for one click is left open; at least one must come.
  QVERIFY(changed.count() >= 1);
  QCOMPARE(CurrentText(box), QStringLiteral("B"));
  QCOMPARE(doubled.count(), 0);

  DoubleClickRow(box, 0);
  QCOMPARE(doubled.count(), 1);
  QCOMPARE(CurrentText(box), QStringLiteral("A"));
  // Below the last row there is no map to open.
  QTest::mouseDClick(box.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 300));
  // The count is still the 1 from the double click on row 0, so the click on empty space added
  // nothing.
  QCOMPARE(doubled.count(), 1);
}

// Checks that row numbers and marks come out right on a long list. No time is measured.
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
  // Rows 40000 to 49999, both ends included, are 10000 rows, and row 0 makes 10001.
  QCOMPARE(box.SelectedRows().size(), std::size_t{10001});

  // Remove every selected row but the first in one step.
  std::vector<std::size_t> gone(10000);
  // Fills in 40000, 40001 and so on up to 49999: the whole marked range, but not row 0.
  std::iota(gone.begin(), gone.end(), std::size_t{40000});
  box.RemoveRows(gone);
  QCOMPARE(box.Count(), std::size_t{40000});
  QCOMPARE(box.SelectedRows(), std::vector<std::size_t>{0});

  // Reverse them all, keeping the mark of the old first row, now the last.
  std::vector<std::size_t> reversed(40000);
  // Counting up through the reverse iterators writes 0 into the last place, so reversed[0] is
  // 39999 and reversed[39999] is 0.
  std::iota(reversed.rbegin(), reversed.rend(), std::size_t{0});
  // The kept row is named by its old number, 0, and is reported below by its new one, 39999.
  box.Reorder(reversed, std::size_t{0});
  QCOMPARE(box.RowText(0), QStringLiteral("Map 39999"));
  QCOMPARE(box.RowText(39999), QStringLiteral("Map 0"));
  QCOMPARE(box.SelectedRows(), std::vector<std::size_t>{39999});
}

// `change` is a keyword that the test matches in its chain of branches; a word without a branch
// there, such as the empty one, changes nothing. `shown` is in the order of the display.
void MapListTest::filteredRowsKeepTheirNumbers_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<QString>("current");

  // Before the change "dust" shows Dust Bowl, Dusty and Elm (by its file dustpan.rcm), all
  // three selected, Dusty current.
  QTest::newRow("nothing") << "" << QStringList{"Dust Bowl", "Dusty", "Elm"}
                           << QStringList{"Dust Bowl", "Dusty", "Elm"} << "Dusty";
  // Dust Devil matches by its name and appears without a mark. Zebra matches nothing yet and stays
  // hidden.
  QTest::newRow("rows appended") << "append"
                                 << QStringList{"Dust Bowl", "Dusty", "Elm", "Dust Devil"}
                                 << QStringList{"Dust Bowl", "Dusty", "Elm"} << "Dusty";
  // Zebra comes into view once its file is dustbin.rcm, since the filter looks at names and files
  // alike.
  QTest::newRow("rows appended, then their files")
      << "append files" << QStringList{"Dust Bowl", "Dusty", "Elm", "Dust Devil", "Zebra"}
      << QStringList{"Dust Bowl", "Dusty", "Elm"} << "Dusty";
  // Cedar appears at its own place between Dust Bowl and Dusty, not at the end, and unmarked.
  QTest::newRow("a file shows a hidden row")
      << "file shows" << QStringList{"Dust Bowl", "Cedar", "Dusty", "Elm"}
      << QStringList{"Dust Bowl", "Dusty", "Elm"} << "Dusty";
  // Elm was shown for its file alone, so it goes when the file no longer matches, and its mark
  // goes too.
  QTest::newRow("a file hides a shown row") << "file hides" << QStringList{"Dust Bowl", "Dusty"}
                                            << QStringList{"Dust Bowl", "Dusty"} << "Dusty";
  // With Ash and Cedar gone, the three shown maps drop from rows 1, 3 and 4 to rows 0, 1 and 2,
  // while nothing on the screen changes.
  QTest::newRow("hidden rows removed")
      << "remove hidden" << QStringList{"Dust Bowl", "Dusty", "Elm"}
      << QStringList{"Dust Bowl", "Dusty", "Elm"} << "Dusty";
  // The focus passes over the hidden Cedar to the shown row above.
  QTest::newRow("the current row removed") << "remove current" << QStringList{"Dust Bowl", "Elm"}
                                           << QStringList{"Dust Bowl", "Elm"} << "Dust Bowl";
  // Dusty is the kept row, so the other two lose their marks. The filter still holds in the new
  // order.
  QTest::newRow("reordered") << "reorder" << QStringList{"Elm", "Dusty", "Dust Bowl"}
                             << QStringList{"Dusty"} << "Dusty";
  QTest::newRow("hidden rows marked") << "mark hidden" << QStringList{"Dust Bowl", "Dusty", "Elm"}
                                      << QStringList{"Dust Bowl", "Dusty", "Elm"} << "Dusty";
  // Ash and Cedar come back without marks, although everything shown had been marked before.
  QTest::newRow("filter emptied") << "empty filter"
                                  << QStringList{"Ash", "Dust Bowl", "Cedar", "Dusty", "Elm"}
                                  << QStringList{"Dust Bowl", "Dusty", "Elm"} << "Dusty";
}

// The program counts every row, shown or hidden, through every change it makes under a filter:
// the row numbers it reads back name the maps the user sees selected, and a hidden row is
// never selected.
void MapListTest::filteredRowsKeepTheirNumbers() {
  QFETCH(QString, change);
  QFETCH(QStringList, shown);
  QFETCH(QStringList, selected);
  QFETCH(QString, current);

  MapListBox box;
  box.Append(Texts({"Ash", "Dust Bowl", "Cedar", "Dusty", "Elm"}));
  box.SetRowFiles(Texts({"a.rcm", "db.rcm", "c.rcm", "d.rcm", "dustpan.rcm"}));
  // Letter case does not matter: "dust" finds Dust Bowl and Dusty.
  box.SetFilter(FilterWords(u"dust"));
  QCOMPARE(box.ShownCount(), std::size_t{3});
  box.selectAll();
  // `IndexOfRow` turns the program's row 3 into the model's row 1, because the rows shown are 1, 3
  // and 4.
  box.selectionModel()->setCurrentIndex(box.IndexOfRow(3), QItemSelectionModel::NoUpdate);
  QCOMPARE(box.SelectedRows(), (std::vector<std::size_t>{1, 3, 4}));

  if (change == "append" || change == "append files") {
    box.Append(Texts({"Dust Devil", "Zebra"}));
    if (change == "append files") {
      // The files start at row 5, which is Dust Devil; Zebra is row 6.
      box.SetRowFiles(Texts({"dd.rcm", "dustbin.rcm"}), 5);
    }
  } else if (change == "file shows") {
    box.SetRowFiles(Texts({"dustbin.rcm"}), 2);
  } else if (change == "file hides") {
    box.SetRowFiles(Texts({"e.rcm"}), 4);
  } else if (change == "remove hidden") {
    box.RemoveRows(std::vector<std::size_t>{0, 2});
  } else if (change == "remove current") {
    box.RemoveRows(std::vector<std::size_t>{3});
  } else if (change == "reorder") {
    // The order is a plain reversal, and the kept row 3 is Dusty by its old number.
    box.Reorder(std::vector<std::size_t>{4, 3, 2, 1, 0}, std::size_t{3});
  } else if (change == "mark hidden") {
    box.MarkRows(std::vector<std::size_t>{0, 2});
    QVERIFY(!box.IsSelected(0));
  } else if (change == "empty filter") {
    box.SetFilter(FilterWords());
  }

  QStringList shownTexts;
  for (int row = 0; row < box.model()->rowCount(); ++row) {
    shownTexts.append(box.model()->index(row, 0).data().toString());
    // Goes from the shown row to the program's number and back, for example 1 to 3 to 1 for Dusty.
    // Both directions must agree after every change.
    QCOMPARE(box.IndexOfRow(*box.RowOfIndex(box.model()->index(row, 0))).row(), row);
  }
  QCOMPARE(shownTexts, shown);
  QCOMPARE(box.ShownCount(), static_cast<std::size_t>(shown.size()));
  QCOMPARE(SelectedTexts(box), selected);
  QCOMPARE(CurrentText(box), current);
}

void MapListTest::rowsShowEveryGlyphWhole_data() {
  QTest::addColumn<QFont>("font");

  // "Sans Serif" and "Serif" are general family names, so the actual font depends on the machine.
  // The test therefore measures its fonts and holds no pixel sizes of its own.
  const QFont windows(QStringLiteral("Sans Serif"), 8);  // the main window's
  QFont bold = windows;
  bold.setBold(true);
  QTest::newRow("the windows' font") << windows;
  QTest::newRow("bold: taller accents") << bold;
  QTest::newRow("10 points: taller than a row") << QFont(QStringLiteral("Sans Serif"), 10);
  QTest::newRow("serif") << QFont(QStringLiteral("Serif"), 8);
}

// Accents over capitals and descenders lie outside the capitals' height; in a row as low as
// the font, they are the first to be cut.
void MapListTest::rowsShowEveryGlyphWhole() {
  QFETCH(QFont, font);

  // In turn: marks above capitals, strokes below the baseline, both at once through the cedilla,
  // and a plain capital beside a descender.
  const QStringList texts = {QStringLiteral(u"\u00D1\u00D6\u00DC"), QStringLiteral("gjpq|"),
                             QStringLiteral(u"\u00C2\u00C5\u00C7"), QStringLiteral("Wq")};
  MapListBox box;
  box.setFont(font);
  box.resize(169, 337);
  box.Append(Texts(texts));
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  box.selectionModel()->clearCurrentIndex();  // no focus frame: only the text is ink
  // Grabs the viewport, not the whole box, because `visualRect` counts from the viewport's corner.
  const QImage picture = box.viewport()->grab().toImage();
  const QRgb paper = box.palette().color(QPalette::Base).rgb();
  // The row may be painted in a smaller font than the box's own, so the comparison has to use the
  // font that `PlaceRowText` settles on.
  const QFont painted = PlaceRowText(box.font(), MapListBox::kRowHeight).font;
  const QFontMetrics metrics(painted);

  for (int row = 0; row < texts.size(); ++row) {
    const QString& text = texts[row];
    const QRect rowArea = box.visualRect(box.model()->index(row, 0));
    QCOMPARE(rowArea.height(), MapListBox::kRowHeight);
    const QRect textArea = box.RowTextRect(row);
    QVERIFY2(rowArea.contains(textArea), qPrintable(text));
    QCOMPARE(textArea.height(), metrics.ascent() + metrics.descent());

    const QImage whole = WholeText(text, painted, box.palette());
    const InkLines wholeInk = InkIn(whole, whole.rect(), paper);
    const InkLines rowInk = InkIn(picture, rowArea, paper);
    // Without this check, a text that drew nothing in either picture would pass as 0 lines of 0.
    QVERIFY2(wholeInk.height() > 0, qPrintable(text));
    // Compares heights, not positions, since the baseline lies on a different line in each
    // picture. A row that cuts off an accent or a descender has fewer lines of ink than the whole
    // text.
    QVERIFY2(rowInk.height() == wholeInk.height(),
             qPrintable(QStringLiteral("%1: %2 of %3 lines of ink")
                            .arg(text)
                            .arg(rowInk.height())
                            .arg(wholeInk.height())));
  }
}

// Enough rows for the scroll bar, which narrows every row.
void MapListTest::longNameIsShortenedNotCut() {
  QString name = QStringLiteral("Pickett's Wagon Works [TVK]");
  // The long name goes into row 3, near the top, so it is in view without scrolling.
  QStringList texts(40, QStringLiteral("Ash"));
  texts[3] = name;
  MapListBox box;
  box.setFont(QFont(QStringLiteral("Sans Serif"), 8));
  box.resize(169, 337);
  box.Append(Texts(texts));
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QVERIFY(box.verticalScrollBar()->isVisible());
  const QFont painted = PlaceRowText(box.font(), MapListBox::kRowHeight).font;
  // Where the font in use draws the stock name inside the row (under Windows the same font
  // measures taller, and the row's font comes out a pixel smaller), the name grows until it no
  // longer fits.
  while (QFontMetrics(painted).horizontalAdvance(name) <= box.RowTextRect(3).width()) {
    // The box still holds the first name during the loop, so the width to beat stays fixed while
    // the name grows past it.
    name += QStringLiteral(" Annex");
  }
  if (name != texts[3]) {
    texts[3] = name;
    // `Append` adds to what is there, so the old rows have to go first.
    box.Clear();
    box.Append(Texts(texts));
    QVERIFY(box.verticalScrollBar()->isVisible());
  }
  const QRect textArea = box.RowTextRect(3);
  QVERIFY2(QFontMetrics(painted).horizontalAdvance(name) > textArea.width(),
           "the name must be too long for the row");

  const QImage picture = box.viewport()->grab().toImage();
  const QRgb paper = box.palette().color(QPalette::Base).rgb();
  // Looks across the whole row and not just the text's area; otherwise ink beyond that area could
  // not be found.
  const InkLines columns = InkColumnsIn(picture, box.visualRect(box.model()->index(3, 0)), paper);
  // The last letter shown is whole, short of the row's end.
  QVERIFY(columns.height() > 0);
  QVERIFY2(columns.bottom <= textArea.right(),
           qPrintable(QStringLiteral("ink up to %1, text ends at %2")
                          .arg(columns.bottom)
                          .arg(textArea.right())));
  // No files were told, so the tooltip is the name alone, and in full.
  QCOMPARE(Tooltips(box)[3], name);
}

void MapListTest::keysFollowTheirRows() {
  MapListBox box;
  box.Append(Texts({"A", "B", "C", "D"}));
  QCOMPARE(Tooltips(box), (QStringList{"A", "B", "C", "D"}));  // no key told yet
  box.SetRowFiles(std::vector<std::string>{"a.rcm", "b.rcm", "c.rcm", "d.rcm"});
  Select(box, {1}, 1);

  // Gives D, B, A, C. Row 1 is then B, and removing it takes its key and the one mark with it. E
  // arrives without a key, so its tooltip has no second line.
  box.Reorder(std::vector<std::size_t>{3, 1, 0, 2}, std::size_t{1});
  box.RemoveRows(std::vector<std::size_t>{1});
  box.Append(Texts({"E"}));
  QCOMPARE(Tooltips(box), (QStringList{"D\nd.rcm", "A\na.rcm", "C\nc.rcm", "E"}));

  // The keys of rows appended later, from their first row; keys past the last row are left
  // out, and so is a first row past the end.
  box.SetRowFiles(std::vector<std::string>{"e.rcm", "f.rcm"}, 3);
  box.SetRowFiles(std::vector<std::string>{"g.rcm"}, 4);
  QCOMPARE(Tooltips(box), (QStringList{"D\nd.rcm", "A\na.rcm", "C\nc.rcm", "E\ne.rcm"}));
  QCOMPARE(box.RowFile(3), QStringLiteral("e.rcm"));
  QCOMPARE(box.SelectedRows().size(), std::size_t{0});  // the keys change no marks

  // Row 0 had the key d.rcm before the clearing; F takes that place and must not inherit it.
  box.Clear();
  box.Append(Texts({"F"}));
  QCOMPARE(Tooltips(box), QStringList{"F"});
}

void MapListTest::tooltipGivesWholeNameAndFile_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QByteArray>("key");  // empty: none told
  QTest::addColumn<QString>("read");

  QTest::newRow("a name too long for the row")
      << QByteArray("Canyon Run Along The Far Eastern Ridge At Dusk") << QByteArray("MAP1.rcm")
      << "Canyon Run Along The Far Eastern Ridge At Dusk\nMAP1.rcm";
  // The tags have to reach the reader as letters, not turn into bold and italic type.
  QTest::newRow("a name that looks like markup")
      << QByteArray("<b>Base</b> & <i>Camp</i>") << QByteArray("base.rcm")
      << "<b>Base</b> & <i>Camp</i>\nbase.rcm";
  // F1 followed by "o" is not valid UTF-8, so the byte has to be read as Latin-1.
  QTest::newRow("a Latin-1 name") << QByteArray("Se\xF1or") << QByteArray("senor.rcm")
                                  << QStringLiteral(u"Se\u00F1or\nsenor.rcm");
  QTest::newRow("no key told") << QByteArray("Canyon Run") << QByteArray() << "Canyon Run";
}

void MapListTest::tooltipGivesWholeNameAndFile() {
  QFETCH(QByteArray, name);
  QFETCH(QByteArray, key);
  QFETCH(QString, read);

  MapListBox box;
  box.resize(169, 337);
  // Ash fills row 0 so that the row under test is row 1, which also shows that the file goes to
  // the row it names.
  box.Append(std::vector<std::string>{"Ash", name.toStdString()});
  if (!key.isEmpty()) {
    box.SetRowFiles(std::vector<std::string>{key.toStdString()}, 1);
  }
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));

  const QPoint at = box.visualRect(box.model()->index(1, 0)).center();
  QHelpEvent help(QEvent::ToolTip, at, box.viewport()->mapToGlobal(at));
  // Sends the tooltip event straight to the viewport, so the test need not wait for the mouse to
  // rest there. The event carries the point in both viewport and screen coordinates.
  QApplication::sendEvent(box.viewport(), &help);
  // Keeps trying for a while, since the tooltip need not be visible at once.
  QTRY_VERIFY(QToolTip::isVisible());
  QCOMPARE(ReadTooltip(QToolTip::text()), read);
  // The tooltip belongs to the application and not to this box, so it is dismissed before the next
  // case.
  QToolTip::hideText();
}

// `tip` is the tooltip and `heard` the name given to a screen reader. A named row is heard by its
// name alone, though its tooltip has the file as well.
void MapListTest::rowWithoutALevelNameIsToldByItsFile_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QByteArray>("file");  // empty: none told
  QTest::addColumn<QString>("tip");
  QTest::addColumn<QString>("heard");

  QTest::newRow("a named row") << QByteArray("Canyon Run") << QByteArray("MAP1.rcm")
                               << "Canyon Run\nMAP1.rcm"
                               << "Canyon Run";
  // Without a name the tooltip is the file alone, with no empty first line.
  QTest::newRow("a row that names no level")
      << QByteArray() << QByteArray("BootHill.rcm") << "BootHill.rcm"
      << "BootHill.rcm";
  // File names are decoded the way the system encodes them, unlike level names. The expected text
  // goes through `QFile::decodeName` too, so it holds whatever that encoding is.
  QTest::newRow("a Latin-1 file name")
      << QByteArray() << QByteArray("caf\xE9.rcm") << QFile::decodeName("caf\xE9.rcm")
      << QFile::decodeName("caf\xE9.rcm");
  QTest::newRow("no file told yet") << QByteArray() << QByteArray() << QString() << QString();
}

// A row whose map names no level keeps its empty text, and is told by its descriptor's file in
// its tooltip and to a screen reader, also once its file comes after the row.
void MapListTest::rowWithoutALevelNameIsToldByItsFile() {
  QFETCH(QByteArray, name);
  QFETCH(QByteArray, file);
  QFETCH(QString, tip);
  QFETCH(QString, heard);

  MapListBox box;
  box.Append(std::vector<std::string>{"Ash", name.toStdString()});
  if (!file.isEmpty()) {
    box.SetRowFiles(std::vector<std::string>{file.toStdString()}, 1);
  }
  // The text and the display role must both stay empty; the file name stands in for the tooltip
  // and the screen reader, not for the row's text.
  QCOMPARE(box.RowText(1), QString::fromLatin1(name));
  const QModelIndex index = box.model()->index(1, 0);
  QCOMPARE(index.data(Qt::DisplayRole).toString(), QString::fromLatin1(name));
  QCOMPARE(index.data(Qt::ToolTipRole).toString(), tip);

  // Qt keeps these interfaces in a cache of its own, so the test must not delete the list's or the
  // cell's.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&box);
  QVERIFY(list != nullptr && list->tableInterface() != nullptr);
  QAccessibleInterface* cell = list->tableInterface()->cellAt(1, 0);
  QVERIFY(cell != nullptr);
  QCOMPARE(cell->text(QAccessible::Name), heard);
}

// Creates the QApplication that widgets need. The moc output is included here because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(MapListTest)
#include "map_list_test.moc"
