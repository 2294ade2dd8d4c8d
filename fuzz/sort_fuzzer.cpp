// SPDX-License-Identifier: GPL-3.0-or-later
// The sort against the program's long-standing selection sort, written out plainly: rows of
// random keys and level names, many of them equal but for case, sorted by key or by name. The
// rows must come out in the same order, equal keys reversed, with the window's list following
// the key list row for row and the selection marks kept exactly where the selection sort keeps
// them.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "core/catalogue/refresh.h"
#include "core/operations/library.h"
#include "core/text.h"
#include "fake_user_interface.h"
#include "fuzz_support.h"

namespace {

using vexim::GameSide;

struct Row {
  std::string key;
  std::string name;
  std::size_t origin;  // the row's index before the sort
  bool selected;
};

std::string UpperCased(std::string text) {
  return vexim::UpperCaseInPlace(text);
}

// Selection of the maximum with move-to-front, as the program has always sorted. A row that is
// moved loses its selection mark; a move to where the row already is, is no move.
void ReferenceSort(std::vector<Row>& rows, std::size_t n, bool byFile) {
  auto sortKey = [&](std::size_t i) { return UpperCased(byFile ? rows[i].key : rows[i].name); };
  auto moveToFront = [&](std::size_t i) {
    if (i == 0) {
      return;
    }
    Row row = rows[i];
    row.selected = false;
    rows.erase(rows.begin() + static_cast<long>(i));
    rows.insert(rows.begin(), row);
  };
  if (rows.empty()) {
    return;
  }
  for (std::size_t p = 1; p < n; ++p) {
    std::size_t best = p - 1;
    std::string bestKey = sortKey(best);
    for (std::size_t i = p; i < n; ++i) {
      std::string candidate = sortKey(i);
      if (bestKey < candidate) {  // unsigned bytes, as std::string compares them
        best = i;
        bestKey = std::move(candidate);
      }
    }
    moveToFront(best);
  }
  if (n > 0) {
    moveToFront(n - 1);
  }
}

// A text that is often another row's text again, in other case, so that equal sort keys are
// common; otherwise new bytes, now and then longer than the old work buffers held.
std::string Text(FuzzedDataProvider& input, const std::vector<std::string>& earlier) {
  if (!earlier.empty() && input.ConsumeBool()) {
    std::string text = earlier[input.ConsumeIntegralInRange<std::size_t>(0, earlier.size() - 1)];
    for (char& c : text) {
      if (input.ConsumeBool()) {
        if (c >= 'a' && c <= 'z') {
          c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
          c = static_cast<char>(c - 'A' + 'a');
        }
      }
    }
    return text;
  }
  return input.ConsumeRandomLengthString(80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool byFile = input.ConsumeBool();
  const bool wholeSide = input.ConsumeBool();  // the program always sorts the whole side
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 40);

  std::vector<Row> rows;
  std::vector<std::string> keys;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    Row row;
    row.key = Text(input, keys);
    row.name = Text(input, names);
    row.origin = i;
    row.selected = input.ConsumeBool();
    keys.push_back(row.key);
    names.push_back(row.name);
    rows.push_back(row);
  }
  const std::size_t n = wholeSide ? count : input.ConsumeIntegralInRange<std::size_t>(0, count);

  vexim::testing::FakeUserInterface userInterface;
  vexim::Library library(vexim::platform::NativeSystem(), userInterface);
  library.settings.sortByFile = byFile;
  vexim::SideCatalogue& side = library.Side(GameSide);
  side.keys = keys;
  side.names = names;
  // The window's rows carry where they came from, so that a row that went its own way is seen
  // even among rows of the same name.
  for (const Row& row : rows) {
    userInterface.game.rows.push_back({std::to_string(row.origin), row.selected});
  }

  vexim::SortSide(library, GameSide, n);
  ReferenceSort(rows, n, byFile);

  FUZZ_CHECK(userInterface.Misuses().empty());
  FUZZ_CHECK(side.keys.size() == count && side.names.size() == count);
  FUZZ_CHECK(userInterface.game.rows.size() == count);
  for (std::size_t i = 0; i < count; ++i) {
    FUZZ_CHECK(side.keys[i] == rows[i].key);
    FUZZ_CHECK(side.names[i] == rows[i].name);
    FUZZ_CHECK(userInterface.game.rows[i].text == std::to_string(rows[i].origin));
    if (wholeSide) {
      FUZZ_CHECK(userInterface.game.rows[i].selected == rows[i].selected);
    }
  }
  return 0;
}
