// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <tuple>
#include <unordered_map>

#include "core/catalogue/refresh.h"
#include "core/text.h"
#include "library_fixture.h"

namespace vexim::testing {
namespace {

// Exercises the sorting, counting and refreshing of the two catalogue sides, with a recording user
// interface and map files in temporary folders. The sort tests put rows directly into the game
// side, call SortSide with the number of rows, and compare the key order with a fixed list or with
// ReferenceSort, a plain selection sort run on a second copy of the rows. Sorting turns runs of
// equal rows round, so the result depends on the order before it, and tests that add rows must
// sort both copies twice in step. The count tests only resize key lists before UpdateMapCounts,
// while the refresh tests go the whole way from folder to list through RefreshCatalogue or
// FollowFolders.
class SortTest : public LibraryTest {
 protected:
  // Puts rows straight into the game side, as if a scan had found them.
  void Rows(const std::vector<std::pair<std::string, std::string>>& rows) {
    SideCatalogue& game = library.Side(GameSide);
    std::vector<std::string> names;
    // Keys and names are parallel vectors, so both grow together. Rows are appended, not replaced,
    // which lets a test add an unsorted tail to a side that is already sorted.
    for (const auto& [key, name] : rows) {
      game.keys.push_back(key);
      game.names.push_back(name);
      names.push_back(name);
    }
    userInterface.game.Append(names);
  }
  std::vector<std::string> Keys() { return library.Side(GameSide).keys; }
  // Empties the game side, for the next round of rows.
  void ClearRows() {
    // The list texts have to be cleared along with both vectors, or the next round's rows would
    // land behind stale ones.
    library.Side(GameSide).keys.clear();
    library.Side(GameSide).names.clear();
    userInterface.game.Clear();
  }
};

// The program's long-standing selection sort, as its users know it, on the key `keyOf` gives
// a (key, level name) row.
template <typename KeyOf>
void ReferenceSort(std::vector<std::pair<std::string, std::string>>& rows, KeyOf keyOf) {
  // The key is worked out afresh from the index on each call, because moveToFront shifts the rows
  // and a table of keys made beforehand would no longer match.
  auto sortKey = [&](std::size_t i) { return keyOf(rows[i].first, rows[i].second); };
  std::size_t n = rows.size();
  auto moveToFront = [&](std::size_t i) {
    // This has to be a copy: erase would leave a reference into the vector pointing at another
    // row.
    auto row = rows[i];
    rows.erase(rows.begin() + static_cast<long>(i));
    rows.insert(rows.begin(), row);
  };
  // On entering pass p, the first p - 1 rows are the largest ones, already in ascending order. The
  // pass finds the largest of the rest and puts it in front of them.
  for (std::size_t p = 1; p < n; ++p) {
    std::size_t best = p - 1;
    auto bestKey = sortKey(best);
    for (std::size_t i = p; i < n; ++i) {
      auto candidate = sortKey(i);
      // The strict comparison keeps the first of several equal rows as best. It goes to the front
      // first and the later ones go in front of it, so K1, K2, K3 with equal keys end as K3, K2,
      // K1.
      if (bestKey < candidate) {
        best = i;
        bestKey = candidate;
      }
    }
    moveToFront(best);
  }
  // The loop leaves one row unplaced at the end, the smallest, which goes to the front here. The
  // guard keeps n - 1 from wrapping round when there are no rows.
  if (n > 0) {
    moveToFront(n - 1);
  }
}

// The argument must be a real bool. The template above matches a bool equally well and loses only
// because a non-template wins a tie; an int would select the template instead.
void ReferenceSort(std::vector<std::pair<std::string, std::string>>& rows, bool byFile) {
  ReferenceSort(rows, [byFile](const std::string& key, const std::string& name) {
    // Works on a copy because UpperCaseInPlace changes its argument, and the rows must keep their
    // stored case.
    std::string text = byFile ? key : name;
    return UpperCaseInPlace(text);
  });
}

// By plain character code the capitals would come first, giving B, C, a. Folding case for the
// comparison gives a, B, C, while the keys come back spelt as they were stored.
TEST_F(SortTest, ByFileIgnoresCaseAndKeepsTheStoredText) {
  Rows({{"B", "b"}, {"a", "a"}, {"C", "c"}});
  SortSide(library, GameSide, 3);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "B", "C"}));
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"a", "b", "c"}));
}

// The three spellings fold to one name, so K1, K2, K3 come out as K3, K2, K1. The empty name sorts
// before them.
TEST_F(SortTest, EqualLevelNamesComeOutReversed) {
  library.settings.sortByFile = false;
  Rows({{"K1", "Same"}, {"K2", "same"}, {"K3", "SAME"}, {"K0", ""}});
  SortSide(library, GameSide, 4);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"K0", "K3", "K2", "K1"}));
}

// The order shows that keys are folded to upper case, not lower. The underscore (0x5F) lies after
// F (0x46) but before f (0x66), so lower-case folding would put CPR_X ahead of cprflat#*#.
// Likewise the blank sorts before #, and # before 9.
TEST_F(SortTest, StockKeysSortAmongMapsByCharacterCode) {
  Rows({{"DAWN", ""},
        {"cprflat#*#", ""},
        {"COPPER", ""},
        {"CPR FLAT", ""},
        {"CPR_X", ""},
        {"CPRFLAT9", ""}});
  SortSide(library, GameSide, 6);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"COPPER", "CPR FLAT", "cprflat#*#", "CPRFLAT9",
                                              "CPR_X", "DAWN"}));
}

TEST_F(SortTest, MatchesTheSelectionSortOnRandomRows) {
  // The standard fixes the sequence mt19937 gives for a seed, so a failing round fails again on
  // the next run.
  std::mt19937 random(42);
  // The character after \xe9 must not be a hexadecimal digit, or it would be read as part of the
  // escape; z ends it.
  const std::string alphabet = "aAbB #_\xe9z";
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::size_t n = random() % 12;
    for (std::size_t i = 0; i < n; ++i) {
      std::string name;
      for (std::size_t len = random() % 4; len > 0; --len) {
        name.push_back(alphabet[random() % alphabet.size()]);
      }
      // Numbered keys are unique, so comparing keys alone shows where each of several equally
      // named rows went.
      rows.emplace_back("K" + std::to_string(i), name);
    }
    library.settings.sortByFile = false;
    ClearRows();
    Rows(rows);
    SortSide(library, GameSide, n);
    ReferenceSort(rows, false);
    std::vector<std::string> expected;
    for (const auto& row : rows) {
      expected.push_back(row.first);
    }
    ASSERT_EQ(Keys(), expected) << "round " << round;
    ASSERT_EQ(userInterface.game.Texts(), library.Side(GameSide).names);
  }
}

// Rows added to a list already in order (a move's, an install's) take the same places as a sort
// of the whole list would give them, runs of equal names turned round included; in short lists
// and in longer ones, where a few rows added are merged from the texts in place.
TEST_F(SortTest, RowsAddedToASortedListMatchTheSelectionSort) {
  // Names here have at most two characters, so runs of equal names are common, and those are the
  // rows whose order depends on what came before.
  std::mt19937 random(7);
  const std::string alphabet = "aAbB z\xe9";
  auto randomName = [&] {
    std::string name;
    for (std::size_t len = random() % 3; len > 0; --len) {
      name.push_back(alphabet[random() % alphabet.size()]);
    }
    return name;
  };
  for (int round = 0; round < 200; ++round) {
    library.settings.sortByFile = false;
    ClearRows();
    std::vector<std::pair<std::string, std::string>> rows;
    // Even rounds start with 0 to 9 rows and odd rounds with 0 to 79, so both short and long lists
    // get the 0 to 4 added rows.
    for (std::size_t i = random() % (round % 2 == 0 ? 10 : 80); i > 0; --i) {
      rows.emplace_back("K" + std::to_string(rows.size()), randomName());
    }
    Rows(rows);
    SortSide(library, GameSide, rows.size());
    // The reference must be sorted at this point too. Equal rows K0, K1 become K1, K0 here; with
    // K2 added behind them the second sort gives K2, K0, K1, not the K2, K1, K0 that a single sort
    // of all three would give.
    ReferenceSort(rows, false);
    std::vector<std::pair<std::string, std::string>> added;
    for (std::size_t i = random() % 5; i > 0; --i) {
      // Numbering carries on after the rows already there, so an added key never repeats one of
      // them.
      added.emplace_back("K" + std::to_string(rows.size() + added.size()), randomName());
    }
    Rows(added);
    rows.insert(rows.end(), added.begin(), added.end());
    SortSide(library, GameSide, rows.size());
    ReferenceSort(rows, false);
    std::vector<std::string> expected;
    for (const auto& row : rows) {
      expected.push_back(row.first);
    }
    ASSERT_EQ(Keys(), expected) << "round " << round;
    ASSERT_EQ(userInterface.game.Texts(), library.Side(GameSide).names);
  }
}

struct DatedRow {
  std::string key;
  std::string name;
  // Zero stands for no date. Negative values are real dates, earlier than 1970.
  std::int64_t added;
};

struct DateOrderCase {
  const char* what;
  bool byFile;
  std::vector<DatedRow> rows;
  std::vector<std::string> expected;  // keys, top to bottom
};

// GoogleTest finds this by argument-dependent lookup and prints the case's label in failure
// messages instead of its raw bytes.
void PrintTo(const DateOrderCase& c, std::ostream* os) {
  *os << c.what;
}

// SortTest already brings in the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class DateOrderTest : public SortTest, public ::testing::WithParamInterface<DateOrderCase> {};

// Newest first; one date, or none, goes by the settings' order, with no date after every
// dated row; the game's own levels have no date whatever the hook says.
TEST_P(DateOrderTest, NewestFirstThenTheSettingsOrder) {
  const DateOrderCase& c = GetParam();
  library.settings.sortByFile = c.byFile;
  std::unordered_map<std::string, std::int64_t> dates;
  std::vector<std::pair<std::string, std::string>> rows;
  for (const DatedRow& row : c.rows) {
    dates[row.key] = row.added;
    rows.emplace_back(row.key, row.name);
  }
  std::size_t asked = 0;
  // The hook refers to the local map and counter, so it must not be called once this body has
  // returned. Looking up a key that is not among the rows throws.
  library.addedOf = [&](const MapKey& key) {
    ++asked;
    return dates.at(key);
  };
  Rows(rows);
  SortSide(library, GameSide, rows.size());
  EXPECT_EQ(Keys(), c.expected);
  EXPECT_EQ(userInterface.game.Texts(), library.Side(GameSide).names);
  // Each row's date is asked for once, never in a comparison.
  EXPECT_LE(asked, rows.size());
}

// Worked examples of the order: with 50 for A and C, 10 for E and 0 for b and d, the dated rows
// come first as A, C, E, then b, d by file name. The date -5 comes after 5 but still ahead of 0,
// which a plain descending sort would not do. The stock key cprflat#*# is given 999, yet it stands
// between ALPHA and ZED among the undated rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, DateOrderTest,
    ::testing::Values(
        DateOrderCase{"newest first",
                      true,
                      {{"A", "", 100}, {"B", "", 300}, {"C", "", 200}},
                      {"B", "C", "A"}},
        DateOrderCase{"one date by file name, unknown last",
                      true,
                      {{"d", "", 0}, {"C", "", 50}, {"b", "", 0}, {"A", "", 50}, {"E", "", 10}},
                      {"A", "C", "E", "b", "d"}},
        DateOrderCase{"one date by level name",
                      false,
                      {{"A", "Zinc", 50}, {"B", "apple", 50}, {"C", "Moss", 0}, {"D", "kiln", 0}},
                      {"B", "A", "D", "C"}},
        DateOrderCase{"equal names reversed as ever",
                      false,
                      {{"K1", "Same", 7}, {"K2", "SAME", 7}, {"K3", "same", 7}},
                      {"K3", "K2", "K1"}},
        DateOrderCase{"before 1970 still before unknown",
                      true,
                      {{"Z", "", 0}, {"Y", "", -5}, {"X", "", 5}},
                      {"X", "Y", "Z"}},
        DateOrderCase{
            "stock levels stay with the undated",
            true,
            {{"cprflat#*#", "Copper Flats", 999}, {"ZED", "", 0}, {"ALPHA", "", 0}, {"NEW", "", 1}},
            {"NEW", "ALPHA", "cprflat#*#", "ZED"}}),
    [](const ::testing::TestParamInfo<DateOrderCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "newest
      // first" becomes newest_first. Labels must still differ from each other after the
      // replacement.
      std::string name = info.param.what;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// Rows added to a list already in date order (a move's, an install's) take the places the
// selection sort of the whole list gives them.
TEST_F(SortTest, RowsAddedInDateOrderMatchTheSelectionSort) {
  std::mt19937 random(11);
  std::unordered_map<std::string, std::int64_t> dates;
  // The hook sees the map by reference, so it needs setting only once although each round clears
  // and refills the dates.
  library.addedOf = [&](const MapKey& key) { return dates.at(key); };
  const auto dated = [&](const std::string& key, const std::string& name) {
    std::string text = name;
    // Tuples compare field by field in ascending order: false puts dated rows before undated ones,
    // the negated date puts newer first, and the folded name settles ties. A date of 200 gives
    // (false, -200, ...), ahead of (false, -100, ...) and of (true, 0, ...).
    return std::make_tuple(dates.at(key) == 0, -dates.at(key), UpperCaseInPlace(text));
  };
  for (int round = 0; round < 200; ++round) {
    library.settings.sortByFile = false;
    ClearRows();
    dates.clear();
    std::vector<std::pair<std::string, std::string>> rows;
    const auto addRows = [&](std::vector<std::pair<std::string, std::string>>& to,
                             std::size_t count) {
      for (; count > 0; --count) {
        // The size of the map serves as the next number, so it must be read before the line below
        // inserts the key. Both the first rows and the added ones draw on it, which keeps keys
        // unique within a round.
        const std::string key = "K" + std::to_string(dates.size());
        // Only 0, 100 and 200 occur, and names have at most one letter, so rows often tie on both
        // date and name.
        dates[key] = static_cast<std::int64_t>(random() % 3) * 100;
        to.emplace_back(key, std::string(random() % 2, "aAb"[random() % 3]));
      }
    };
    addRows(rows, random() % 10);
    Rows(rows);
    SortSide(library, GameSide, rows.size());
    ReferenceSort(rows, dated);
    std::vector<std::pair<std::string, std::string>> added;
    addRows(added, random() % 5);
    Rows(added);
    rows.insert(rows.end(), added.begin(), added.end());
    SortSide(library, GameSide, rows.size());
    ReferenceSort(rows, dated);
    std::vector<std::string> expected;
    for (const auto& row : rows) {
      expected.push_back(row.first);
    }
    ASSERT_EQ(Keys(), expected) << "round " << round;
    ASSERT_EQ(userInterface.game.Texts(), library.Side(GameSide).names);
  }
}

TEST_F(SortTest, LongKeysCompareWhole) {
  const std::string common(60, 'M');
  Rows({{common + "B", ""}, {common + "A", ""}});
  SortSide(library, GameSide, 2);
  EXPECT_EQ(Keys(), (std::vector<std::string>{common + "A", common + "B"}));
}

// Marks belong to row numbers. A sort of one row moves nothing and keeps the mark; once C and B
// change places, no row is left marked.
TEST_F(SortTest, OneRowKeepsItsMarkAndMovedRowsLoseTheirs) {
  Rows({{"A", ""}});
  userInterface.game.Select({0});
  SortSide(library, GameSide, 1);
  EXPECT_TRUE(userInterface.game.IsSelected(0));
  Rows({{"C", ""}, {"B", ""}});
  userInterface.game.Select({1, 2});
  SortSide(library, GameSide, 3);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(userInterface.game.SelectedRows().empty());
}

TEST_F(SortTest, EmptySideIsLeftAlone) {
  SortSide(library, GameSide, 0);
  EXPECT_EQ(userInterface.game.Count(), 0u);
}

struct CountCase {
  std::size_t gameRows;
  bool stockInList;
  bool warningShown;
  // Text expected whether or not the warning is shown; while the limit has not been passed it is
  // still the starting text.
  std::string warning;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.gameRows << (c.stockInList ? " with" : " without") << " stock levels";
}

class CountTest : public LibraryTest, public ::testing::WithParamInterface<CountCase> {};

// The limit is 100 maps, and the 11 stock levels count towards it even when they are not listed:
// 90 listed rows plus 11 make 101, one over, though the count shown stays 90.
TEST_P(CountTest, WarnsAboveTheMapLimit) {
  const CountCase& c = GetParam();
  library.settings.stockLevelsListed = c.stockInList;
  library.Side(GameSide).keys.resize(c.gameRows);
  // Backup rows have no part in the limit: 100 game rows with these 7 still give no warning.
  library.Side(BackupSide).keys.resize(7);
  UpdateMapCounts(library);
  EXPECT_EQ(userInterface.gameCount, std::to_string(c.gameRows));
  EXPECT_EQ(userInterface.backupCount, "7");
  EXPECT_EQ(userInterface.warningShown, c.warningShown);
  EXPECT_EQ(userInterface.warning, c.warning);
}

INSTANTIATE_TEST_SUITE_P(Limits, CountTest,
                         ::testing::Values(CountCase{100, true, false, "MP Maps Over Limit"},
                                           CountCase{101, true, true, "1 Map Over Limit"},
                                           CountCase{103, true, true, "3 Maps Over Limit"},
                                           CountCase{89, false, false, "MP Maps Over Limit"},
                                           CountCase{90, false, true, "1 Map Over Limit"}));

// 105 rows are 5 over the limit. Dropping to 50 hides the warning but does not rewrite its text.
// As a TEST_F this has no parameter, so GetParam must not be called here.
TEST_F(CountTest, HiddenWarningKeepsItsText) {
  library.Side(GameSide).keys.resize(105);
  UpdateMapCounts(library);
  library.Side(GameSide).keys.resize(50);
  UpdateMapCounts(library);
  EXPECT_FALSE(userInterface.warningShown);
  EXPECT_EQ(userInterface.warning, "5 Maps Over Limit");
}

class RefreshTest : public LibraryTest {};

TEST_F(RefreshTest, FillsBothSidesInOrderWithCounts) {
  tree.WriteAll("game", {{"zeta.rcm", Descriptor("Zeta")}, {"Alpha.RCM", Descriptor("Alpha")}});
  tree.WriteAll("backup", {{"mid.rcm", Descriptor("Middle")}});
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  // Two maps and the 11 stock levels make 13. This is an ASSERT because front and back below need
  // a list that is not empty.
  ASSERT_EQ(library.Side(GameSide).keys.size(), 13u);
  EXPECT_EQ(library.Side(GameSide).keys.front(), "ALPHA");
  EXPECT_EQ(library.Side(GameSide).keys.back(), "ZETA");
  EXPECT_EQ(userInterface.game.Texts(), library.Side(GameSide).names);
  EXPECT_EQ(userInterface.backup.Texts(), (std::vector<std::string>{"Middle"}));
  EXPECT_EQ(userInterface.gameCount, "13");
  EXPECT_EQ(userInterface.backupCount, "1");
}

TEST_F(RefreshTest, StockLevelsAloneComeOrdered) {
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  EXPECT_EQ(userInterface.gameCount, "11");
  EXPECT_EQ(userInterface.game.Texts().front(), "Badlands [TVK]");
  EXPECT_EQ(userInterface.game.Texts().back(), "The Stockade [TVK]");
}

TEST_F(RefreshTest, MissingDirectoriesLeaveBothListsEmptyAndTheCountsSayNone) {
  tree.WriteAll("game", {{"map1.rcm", Descriptor("One")}});
  // Fills the lists first, so that finding them empty later shows that the failed refresh cleared
  // them.
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);

  library.settings.backupDirectory = tree.Path("no-such-backup");
  EXPECT_EQ(RefreshCatalogue(library), RefreshResult::kNoBackupDirectory);
  EXPECT_EQ(userInterface.game.Count(), 0u);
  EXPECT_EQ(userInterface.backup.Count(), 0u);
  // The game folder was opened before the backup folder was found missing, so its handle is set
  // even though its list is empty.
  EXPECT_TRUE(library.Side(GameSide).handle);
  EXPECT_FALSE(library.Side(BackupSide).handle);
  EXPECT_EQ(userInterface.gameCount, "0");
  EXPECT_EQ(userInterface.backupCount, "0");
  EXPECT_FALSE(userInterface.warningShown);

  // A full refresh in between opens the backup side again, which the handle check further down
  // relies on.
  library.settings.backupDirectory = Backup();
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  library.settings.gameDirectory = tree.Path("no-such-game");
  EXPECT_EQ(RefreshCatalogue(library), RefreshResult::kNoGameDirectory);
  EXPECT_FALSE(library.Side(GameSide).handle);
  EXPECT_TRUE(library.Side(BackupSide).handle);  // the last refresh's, still open
  EXPECT_EQ(userInterface.game.Count(), 0u);
  EXPECT_EQ(userInterface.gameCount, "0");
  EXPECT_EQ(userInterface.backupCount, "0");
}

TEST_F(RefreshTest, SeesMapsAddedSinceTheLastRefresh) {
  library.settings.stockLevelsListed = false;
  tree.WriteAll("game", {{"b.rcm", Descriptor("B")}});
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  tree.Write("game/a.rcm", Descriptor("A"));
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(RefreshTest, TellsTheWindowsWhileItWorksHoweverItEnds) {
  // 300 maps of three files: over 900 entries to list, read and sort.
  for (int k = 0; k < 300; ++k) {
    const std::string base = "game/map" + std::to_string(k);
    tree.Write(base + ".rcm", Descriptor("Level " + std::to_string(k)));
    tree.Write(base + ".lab", "lab");
    tree.Write(base + ".itm", "itm");
  }
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  EXPECT_EQ(userInterface.longWorkBegun, 1);
  EXPECT_EQ(userInterface.longWorkEnded, 1);
  // Integer division makes this at least 3 calls for the 900 files.
  EXPECT_GE(userInterface.stillWorking, 900 / 256);
  EXPECT_EQ(userInterface.gameCount, "311");

  library.settings.backupDirectory = tree.Path("no-such-backup");
  EXPECT_EQ(RefreshCatalogue(library), RefreshResult::kNoBackupDirectory);
  // The backup folder is still missing as well, so the result shows that the game folder is judged
  // first.
  library.settings.gameDirectory = tree.Path("no-such-game");
  EXPECT_EQ(RefreshCatalogue(library), RefreshResult::kNoGameDirectory);
  EXPECT_EQ(userInterface.longWorkBegun, 3);
  EXPECT_EQ(userInterface.longWorkEnded, 3);
  EXPECT_EQ(userInterface.stillWorkingOutside, 0);
}

TEST_F(RefreshTest, FollowingTheFoldersListsWhatIsThereAndAsksNothing) {
  tree.WriteAll("game", {{"b.rcm", Descriptor("B")}});
  tree.WriteAll("backup", {{"p.rcm", Descriptor("P")}});
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  tree.Write("game/a.rcm", Descriptor("A"));
  // Drops what the refresh logged, so that the check for an empty log covers only the calls to
  // FollowFolders.
  userInterface.log.clear();

  FollowFolders(library);
  EXPECT_EQ(library.Side(GameSide).keys.front(), "A");
  EXPECT_EQ(userInterface.gameCount, "13");

  // A folder that went away empties its own side, stock levels and all, and nothing else.
  ASSERT_EQ(::rename(Game().c_str(), tree.Path("moved").c_str()), 0);
  FollowFolders(library);
  EXPECT_EQ(userInterface.game.Count(), 0u);
  EXPECT_EQ(userInterface.gameCount, "0");
  EXPECT_FALSE(userInterface.warningShown);
  // Unlike RefreshCatalogue, which empties both lists when one folder is missing, following leaves
  // the other side filled.
  EXPECT_EQ(userInterface.backup.Texts(), (std::vector<std::string>{"P"}));
  EXPECT_EQ(userInterface.backupCount, "1");
  // The message after << is evaluated only when the check fails, so front is not called on an
  // empty log.
  EXPECT_TRUE(userInterface.log.empty()) << userInterface.log.front();

  // The folders stay the ones listed, whatever the settings say by now.
  library.settings.gameDirectory = tree.Path("elsewhere");
  ASSERT_EQ(::rename(tree.Path("moved").c_str(), Game().c_str()), 0);
  FollowFolders(library);
  EXPECT_EQ(userInterface.gameCount, "13");
}

}  // namespace
}  // namespace vexim::testing
