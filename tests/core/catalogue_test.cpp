// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_set>

#include "case_name.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/kept_listing.h"
#include "core/catalogue/key_sieve.h"
#include "core/catalogue/refresh.h"
#include "core/catalogue/scan.h"
#include "core/text.h"
#include "library_fixture.h"

namespace vexim::testing {
namespace {

// Checks how the files of a map folder become catalogue rows, from single bytes up to a whole
// scan. The first tests feed a descriptor from memory to the level-name reader and try the key and
// path helpers on fixed strings. The next two fill the kept listing and the key sieve directly,
// without a disk. The scan tests write files into the fixture's tree, scan the game folder and
// compare pairs of key and level name. Keys tie these together: a key is the file name up to its
// last dot, in upper case, so spellings that differ only in case share one.
struct LevelNameCase {
  const char* what;
  // A std::string with its own length, so that a case can hold a zero byte.
  std::string descriptor;
  // std::nullopt means that no label was found; an empty string means a label with nothing after
  // it.
  std::optional<std::string> levelName;
};

// GoogleTest finds this by its name and signature and prints the case's label in place of its raw
// bytes.
void PrintTo(const LevelNameCase& c, std::ostream* os) {
  *os << c.what;
}

class ReadLevelNameTest : public ::testing::TestWithParam<LevelNameCase> {};

TEST_P(ReadLevelNameTest, FindsTheNameLine) {
  MemoryFile file(GetParam().descriptor);
  EXPECT_EQ(ReadLevelName(file), GetParam().levelName) << GetParam().what;
}

// The three long cases pin down reading in pieces of 254 bytes. After 252 bytes of filler the
// first piece ends in "NA", so the label is missed; after 254 it opens the second piece and is
// found. The 6 bytes of "NAME: " leave room for 248 of the 300 letters. The zero-byte case passes
// its length, 22, because a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ReadLevelNameTest,
    ::testing::Values(
        LevelNameCase{"blanks after the label", "[level]\r\nNAME:   Canyon Run\r\n", "Canyon Run"},
        LevelNameCase{"trailing blanks stay", "NAME: Mesa  \r\nNAME: second\r\n", "Mesa  "},
        LevelNameCase{"nothing after the label", "NAME:\r\n", ""},
        LevelNameCase{"label inside a word", "LEVELNAME: Dusty\r\n", "Dusty"},
        LevelNameCase{"lower-case label is no label", "name: quiet\r\n", std::nullopt},
        LevelNameCase{"text ends at Ctrl-Z", "[level]\r\n\x1aNAME: hidden\r\n", std::nullopt},
        LevelNameCase{"lone CR dropped", "NAME: Red\rRock\r\n", "RedRock"},
        LevelNameCase{"accented first letter kept", "NAME:\t\xC9l Paso\r\n", "\xC9l Paso"},
        LevelNameCase{"last line without line feed", "NAME: Gulch", "Gulch"},
        LevelNameCase{"empty file", "", std::nullopt},
        LevelNameCase{"label split across pieces", std::string(252, 'x') + "NAME: split\r\n",
                      std::nullopt},
        LevelNameCase{"label in the second piece", std::string(254, 'x') + "NAME: second\r\n",
                      "second"},
        LevelNameCase{"name cut at the piece end", "NAME: " + std::string(300, 'n') + "\r\n",
                      std::string(248, 'n')},
        LevelNameCase{"zero byte ends the line", std::string("xx\0NAME: no\nNAME: yes\n", 22),
                      "yes"}),
    CaseName());

TEST(CatalogueHelpersTest, KeysMarkersAndPaths) {
  std::string text = "Map1-z_\xe9";
  // Only ASCII letters change: the byte E9 comes back as it was.
  EXPECT_EQ(UpperCaseInPlace(text), "MAP1-Z_\xe9");
  EXPECT_TRUE(HasStockMarker("cprflat#*#"));
  EXPECT_FALSE(HasStockMarker("#*"));
  EXPECT_FALSE(HasStockMarker("MAP1"));
  EXPECT_EQ(KeyOfEntry("a.b.rcm"), "A.B");
  // A name that starts with its only dot has an empty key, which is still a key; a name without a
  // dot has none.
  EXPECT_EQ(KeyOfEntry(".rcm"), "");
  EXPECT_EQ(KeyOfEntry("map1.old.lab"), "MAP1.OLD");
  EXPECT_EQ(KeyOfEntry("MAP1"), std::nullopt);
  const std::string separator(1, platform::kPathSeparator);
  std::string root = separator;
  // A folder that already ends in a separator gets no second one, while "games" below needs one
  // put in.
  EXPECT_EQ(AppendPathPart(root, "x.rcm"), separator + "x.rcm");
  std::string games = separator + "games";
  EXPECT_EQ(AppendPathPart(games, "x.rcm"), separator + "games" + separator + "x.rcm");
  EXPECT_EQ(StockLevels.size(), 11u);
  EXPECT_EQ(StockLevels[9].displayName, "Refuge [TVK]");
  EXPECT_EQ(StockLevels[9].key, "camp_2p#*#");
}

class ScanTest : public LibraryTest {};

// The entries of a key, found through the kept listing's table, are every entry of that key in
// any case and no other, in listing order; among thousands of keys sharing buckets, and again
// after the listing is started anew.
TEST(KeptListingTest, EachKeyFindsExactlyItsEntriesInListingOrder) {
  // One listing serves both rounds, so entries left over from the round of 3 would spoil the size
  // and the matches in the round of 5000.
  KeptListing kept;
  for (const std::size_t count : {std::size_t{3}, std::size_t{5000}}) {
    kept.Start(platform::FileStamp{});
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string stem = "map" + std::to_string(i);
      std::string upper = stem;
      // Each stem gives two entries of its own key, such as map0.rcm and MAP0.Lab for MAP0, and
      // one x.map0 whose key is X. X thus gathers as many entries as there are stems.
      for (const std::string& name :
           {stem + ".rcm", UpperCaseInPlace(upper) + ".Lab", "x." + stem}) {
        names.push_back(name);
        kept.Add({name, platform::ListedKind::kRegularFile, i});
      }
    }
    kept.Add({"nodot", platform::ListedKind::kRegularFile, 0});  // belongs to no map: not kept
    ASSERT_EQ(kept.Size(), names.size());
    // MAP is only the beginning of other keys and NODOT was not kept, so both must find nothing.
    for (const std::string key : {"MAP0", "MAP2", "X", "MAP", "NODOT"}) {
      std::vector<std::string> expected;
      for (const std::string& name : names) {
        if (KeyOfEntry(name) == key) {
          expected.push_back(name);
        }
      }
      std::vector<std::string> found;
      // The look-up goes by hash, which different keys may share, so the callback compares the key
      // itself before it takes an entry.
      kept.ForEachOfKeyHash(KeptListing::HashOfKey(key), [&](std::size_t i) {
        if (KeyOfEntry(kept.Name(i)) == key) {
          found.emplace_back(kept.Name(i));
        }
      });
      EXPECT_EQ(found, expected) << key << " among " << count;
    }
  }
}

// A sieve never passes over a wanted key, whatever its length, and lets few others through.
TEST(KeySieveTest, EveryWantedKeyGetsThroughAndMostOthersDoNot) {
  const std::unordered_set<MapKey> wanted{"", "A", "MAP00007", "A KEY LONGER THAN EIGHT BYTES",
                                          "\xe9T\xe9"};
  const KeySieve sieve(wanted);
  for (const MapKey& key : wanted) {
    EXPECT_TRUE(sieve.MayHold(key)) << key;
  }
  // None of these 10000 keys is wanted, so each one let through is a false match; fewer than 1 in
  // 100 may be.
  int through = 0;
  for (int k = 0; k < 10000; ++k) {
    through += sieve.MayHold("OTHER" + std::to_string(k)) ? 1 : 0;
  }
  EXPECT_LT(through, 100);
}

TEST_F(ScanTest, ListsMapsByTheirDescriptors) {
  // Without this the eleven stock levels would be listed among the rows from the disk.
  library.settings.stockLevelsListed = false;
  tree.WriteAll("game", {{"map1.rcm", Descriptor("Canyon Run")},
                         {"map1.lab", "x"},
                         {"readme", "NAME: no"},
                         {"lonely.lab", "x"},
                         {".rcm", Descriptor("Dotfile")},
                         {"a.b.rcm", Descriptor("Dotted")},
                         {"empty.RCM", ""},
                         {"Mixed.Rcm", Descriptor("Mixed")}});
  tree.MakeFolder("game/old.rcm");
  using Row = std::pair<std::string, std::string>;
  // Only names ending in .rcm, in any case, give a row, so readme and lonely.lab give none. An
  // empty descriptor and a folder named old.rcm still give theirs, with an empty level name.
  EXPECT_EQ(Scan(), (std::vector<Row>{{"", "Dotfile"},
                                      {"A.B", "Dotted"},
                                      {"EMPTY", ""},
                                      {"MAP1", "Canyon Run"},
                                      {"MIXED", "Mixed"},
                                      {"OLD", ""}}));
}

TEST_F(ScanTest, TwoSpellingsOfOneBaseNameGiveOneRow) {
  library.settings.stockLevelsListed = false;
  // Both spellings carry the same level name, so the result is the same whether the file system
  // keeps two files or one.
  tree.WriteAll("game", {{"Map1.RCM", Descriptor("One")}, {"MAP1.rcm", Descriptor("One")}});
  auto rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "MAP1");
}

TEST_F(ScanTest, OfSeveralSpellingsTheOneListedFirstIsKept) {
  library.settings.stockLevelsListed = false;
  // Three maps spelled three ways each, every spelling with a level name of its own, among
  // maps spelled once: enough of them for the look-up table to grow several times.
  constexpr int kSingles = 2000;
  const std::vector<std::string> spellings[] = {
      {"map1", "MAP1", "Map1"}, {"dusk", "DUSK", "dUsK"}, {"a.b", "A.B", "a.B"}};
  std::vector<FileSpec> files;
  std::map<std::string, std::string> levelNameOf;  // by the descriptor's bytes
  for (const auto& group : spellings) {
    for (const std::string& base : group) {
      files.push_back({base + ".rcm", Descriptor(base)});
      levelNameOf[Descriptor(base)] = base;
    }
  }
  for (int k = 0; k < kSingles; ++k) {
    files.push_back({"single" + std::to_string(k) + ".rcm", Descriptor("Single")});
  }
  tree.WriteAll("game", files);

  // Which spelling the file system lists first decides the row's level name. (Where case
  // does not tell names apart, each later spelling wrote over the first one's file, which
  // keeps the first spelling's name and the last one's contents.)
  std::vector<std::string> bases;
  // This relies on the folder being listed in the same order here and in the scan, with nothing
  // written in between.
  for (const auto& entry : std::filesystem::directory_iterator(Game())) {
    std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.ends_with(".rcm")) {
      bases.push_back(name.substr(0, name.size() - 4));
    }
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& group : spellings) {
    auto first = std::find_if(bases.begin(), bases.end(), [&](const std::string& base) {
      return std::find(group.begin(), group.end(), base) != group.end();
    });
    ASSERT_NE(first, bases.end());
    std::string key = *first;
    // The level name is looked up by what the file holds now, not by its spelling. Where case is
    // ignored, map1.rcm ends up with the descriptor of Map1, and the expected row is MAP1 with
    // "Map1".
    expected.emplace_back(UpperCaseInPlace(key), levelNameOf.at(ReadWhole(Game(*first + ".rcm"))));
  }
  for (int k = 0; k < kSingles; ++k) {
    expected.emplace_back("SINGLE" + std::to_string(k), "Single");
  }
  // Rows come in the byte order of their keys, which puts SINGLE10 before SINGLE2, unlike the
  // counting loop above.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Scan(), expected);
}

TEST_F(ScanTest, EmptyGameFolderGivesTheElevenStockLevelsInOrder) {
  SideCatalogue& game = library.Side(GameSide);
  // The scan is called directly here, so the side's folder has to be opened first.
  game.handle = library.system.OpenDirectory(library.settings.gameDirectory);
  // The loop below indexes keys and names by the table's size, so a wrong count must end the test
  // here.
  ASSERT_EQ(ScanMapDirectory(library, GameSide), 11u);
  for (std::size_t i = 0; i < StockLevels.size(); ++i) {
    EXPECT_EQ(game.keys[i], StockLevels[i].key);
    EXPECT_EQ(game.names[i], StockLevels[i].displayName);
  }
  library.Side(BackupSide).handle = library.system.OpenDirectory(library.settings.backupDirectory);
  EXPECT_EQ(ScanMapDirectory(library, BackupSide), 0u);  // never on the backup side
}

}  // namespace
}  // namespace vexim::testing
