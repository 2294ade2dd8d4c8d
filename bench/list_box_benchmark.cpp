// SPDX-License-Identifier: GPL-3.0-or-later
// How long the list boxes take over 50,000 maps: filling, sorting and moving rows in bulk.
// Run by hand; the tests never time anything.

#include <QTest>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ui/map_list.h"

using namespace vexim;

namespace {

constexpr std::size_t kRows = 50000;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  names.reserve(kRows);
  for (std::size_t i = 0; i < kRows; ++i) {
    names.push_back("Level number " + std::to_string(i));
  }
  return names;
}

}  // namespace

// Qt Test runs each private slot as a test; each builds its own box, so no rows carry over.
class MapListBenchmark : public QObject {
  Q_OBJECT

 private slots:
  void fill();
  void reorder();
  void removeScatteredRows();
};

void MapListBenchmark::fill() {
  // Built outside the timed block, so that making the strings is not counted.
  const std::vector<std::string> names = Names();
  MapListBox box;
  box.resize(169, 337);
  box.show();
  QBENCHMARK {
    box.Clear();
    box.Append(names);
    QCoreApplication::processEvents();  // the view lays the rows out
  }
}

void MapListBenchmark::reorder() {
  MapListBox box;
  box.resize(169, 337);
  box.show();
  box.Append(Names());
  std::vector<std::size_t> order(kRows);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The fixed seed repeats the same shuffle on each run.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  // Nothing restores the rows between iterations: each pass shuffles the previous result again.
  QBENCHMARK {
    box.Reorder(order, std::nullopt);
    QCoreApplication::processEvents();
  }
}

void MapListBenchmark::removeScatteredRows() {
  const std::vector<std::string> names = Names();
  MapListBox box;
  box.resize(169, 337);
  box.show();
  // Rows 0, 2 ... 49998: 25,000 in all, no two adjacent, so they never form one range.
  std::vector<std::size_t> everyOther;
  for (std::size_t row = 0; row < kRows; row += 2) {
    everyOther.push_back(row);
  }
  // Removal uses up the rows, so each iteration refills the box; the figure includes the clearing
  // and filling that fill() times alone.
  QBENCHMARK {
    box.Clear();
    box.Append(names);
    box.RemoveRows(everyOther);
    QCoreApplication::processEvents();
  }
}

QTEST_MAIN(MapListBenchmark)
#include "list_box_benchmark.moc"
