// SPDX-License-Identifier: GPL-3.0-or-later
// Find Duplicates: which pairs of maps fall into a group of duplicates or of versions, that a
// second search reads no unchanged file, and that the progress callback stops it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/catalogue/refresh.h"
#include "core/duplicates/duplicates.h"
#include "core/operations/library.h"
#include "counting_system.h"
#include "fake_user_interface.h"
#include "faulty_system.h"
#include "temp_tree.h"

namespace vexim {

void PrintTo(DuplicateKind kind, std::ostream* out) {
  *out << (kind == DuplicateKind::kDuplicates ? "duplicates" : "versions");
}

namespace testing {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;  // extension, contents

struct PlacedMap {
  const char* folder;  // "game" or "backup"
  const char* stem;
  Files files;
};

void Place(const TempTree& tree, const PlacedMap& map) {
  for (const auto& [extension, contents] : map.files) {
    tree.Write(std::string(map.folder) + "/" + map.stem + extension, contents);
  }
}

// The groups found, each as its kind and its maps ("game:ALPHA").
using Found = std::vector<std::pair<DuplicateKind, std::vector<std::string>>>;

Found Summary(const DuplicatesFound& found) {
  Found summary;
  for (const DuplicateGroup& group : found.groups) {
    std::vector<std::string> maps;
    for (const DuplicateMap& map : group.maps) {
      maps.push_back((map.side == GameSide ? "game:" : "backup:") + map.key);
    }
    summary.emplace_back(group.kind, std::move(maps));
  }
  return summary;
}

// Two map folders in a fresh tree, listed as a refresh lists them.
struct Folders {
  explicit Folders(platform::System& system, const TempTree& tree)
      : library(system, userInterface) {
    library.settings.gameDirectory = tree.Path("game");
    library.settings.backupDirectory = tree.Path("backup");
    EXPECT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  }
  FakeUserInterface userInterface;
  Library library;
};

std::string Middle(char middle) {
  std::string bytes(20000, 'm');
  bytes[10000] = middle;
  return bytes;
}

constexpr DuplicateKind kDuplicates = DuplicateKind::kDuplicates;
constexpr DuplicateKind kVersions = DuplicateKind::kVersions;

TEST(DuplicatesTest, TellsDuplicatesAndVersionsOfEachPair) {
  // Descriptors without a NAME line name no level, so only the key and the content count.
  const std::string unnamed = "[level]\r\n";
  const struct {
    const char* what;
    PlacedMap first;
    PlacedMap second;
    Found found;
    int opened;  // files opened for reading: ends or whole, and once more only where they agree
  } cases[] = {
      {"same content under another name",
       {"game", "alpha", {{".rcm", unnamed}, {".lab", "walls"}}},
       {"backup", "bravo", {{".RCM", unnamed}, {".LAB", "walls"}}},
       {{kDuplicates, {"game:ALPHA", "backup:BRAVO"}}},
       4},
      {"one file differs",
       {"game", "alpha", {{".rcm", unnamed}, {".lab", "walls"}}},
       {"game", "bravo", {{".rcm", unnamed}, {".lab", "halls"}}},
       {},
       4},
      {"same sizes, other bytes in the middle of a large file",
       {"game", "alpha", {{".rcm", unnamed}, {".lab", Middle('a')}}},
       {"game", "bravo", {{".rcm", unnamed}, {".lab", Middle('b')}}},
       {},
       6},
      {"same sizes and bytes in a large file",
       {"game", "alpha", {{".rcm", unnamed}, {".lab", Middle('a')}}},
       {"game", "bravo", {{".rcm", unnamed}, {".lab", Middle('a')}}},
       {{kDuplicates, {"game:ALPHA", "game:BRAVO"}}},
       6},
      {"a map with an extra file",
       {"game", "alpha", {{".rcm", unnamed}, {".lab", "walls"}}},
       {"game", "bravo", {{".rcm", unnamed}, {".lab", "walls"}, {".txt", ""}}},
       {},
       0},
      {"the same file under another extension",
       {"game", "alpha", {{".rcm", unnamed}, {".lab", "walls"}}},
       {"game", "bravo", {{".rcm", unnamed}, {".txt", "walls"}}},
       {},
       0},
      {"empty files",
       {"game", "alpha", {{".rcm", ""}, {".lab", ""}}},
       {"backup", "bravo", {{".rcm", ""}, {".lab", ""}}},
       {{kDuplicates, {"game:ALPHA", "backup:BRAVO"}}},
       4},
      {"one key in both folders, the same",
       {"backup", "alpha", {{".rcm", Descriptor("Alpha")}, {".lab", "walls"}}},
       {"game", "alpha", {{".rcm", Descriptor("Alpha")}, {".lab", "walls"}}},
       {{kDuplicates, {"game:ALPHA", "backup:ALPHA"}}},
       4},
      {"one key in both folders, other sizes",
       {"game", "alpha", {{".rcm", Descriptor("Alpha")}, {".lab", "walls"}}},
       {"backup", "alpha", {{".rcm", Descriptor("Alpha")}, {".lab", "old walls"}}},
       {{kVersions, {"game:ALPHA", "backup:ALPHA"}}},
       0},
      {"one key in both folders, other bytes",
       {"game", "alpha", {{".rcm", Descriptor("Alpha")}, {".lab", Middle('a')}}},
       {"backup", "alpha", {{".rcm", Descriptor("Alpha")}, {".lab", Middle('b')}}},
       {{kVersions, {"game:ALPHA", "backup:ALPHA"}}},
       6},
      {"one level name under another key, other content",
       {"game", "alpha", {{".rcm", Descriptor("Dusk")}, {".lab", "walls"}}},
       {"game", "bravo", {{".rcm", Descriptor("Dusk")}, {".lab", "halls"}}},
       {{kVersions, {"game:ALPHA", "game:BRAVO"}}},
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    Place(tree, c.first);
    Place(tree, c.second);
    // A map of its own sizes, never anyone's duplicate.
    Place(tree, {"backup", "lone", {{".rcm", Descriptor("Lone")}}});
    CountingSystem system;
    Folders run(system, tree);
    system.reads = 0;
    const DuplicatesFound found = FindDuplicates(run.library, run.library.hashes);
    EXPECT_EQ(system.reads, c.opened);
    EXPECT_EQ(found.error, "");
    EXPECT_FALSE(found.cancelled);
    EXPECT_TRUE(found.unreadable.empty());
    EXPECT_EQ(Summary(found), c.found);
  }
}

// Three copies of one map and a version of it: one group of duplicates, and the version with
// every map of its key, the copies sharing a content number.
TEST(DuplicatesTest, AVersionsGroupNumbersTheContentOfEachMap) {
  TempTree tree;
  const ScopedStateFolder state(tree.Path("state"));
  tree.MakeFolder("game");
  tree.MakeFolder("backup");
  const Files copy = {{".rcm", Descriptor("Mesa")}, {".lab", "walls"}};
  Place(tree, {"game", "mesa", copy});
  Place(tree, {"backup", "mesa", {{".rcm", Descriptor("Mesa")}, {".lab", "walls!"}}});
  Place(tree, {"game", "mesa2", copy});
  Folders run(platform::NativeSystem(), tree);
  const DuplicatesFound found = FindDuplicates(run.library, run.library.hashes);
  EXPECT_EQ(Summary(found), (Found{{kDuplicates, {"game:MESA", "game:MESA2"}},
                                   {kVersions, {"game:MESA", "backup:MESA"}},
                                   {kVersions, {"game:MESA", "game:MESA2", "backup:MESA"}}}));
  ASSERT_EQ(found.groups.size(), 3u);
  const auto& byName = found.groups[2].maps;
  EXPECT_EQ(byName[0].content, 0u);
  EXPECT_EQ(byName[1].content, 0u);
  EXPECT_EQ(byName[2].content, 1u);
  ASSERT_EQ(byName[0].files.size(), 2u);
  EXPECT_EQ(byName[0].files[0].name, "mesa.lab");
  EXPECT_EQ(byName[0].files[0].size, 5u);
  EXPECT_NE(byName[0].files[0].modified, 0);
}

TEST(DuplicatesTest, ASecondSearchReadsNoUnchangedFile) {
  TempTree tree;
  const ScopedStateFolder state(tree.Path("state"));
  tree.MakeFolder("game");
  tree.MakeFolder("backup");
  const Files large = {{".rcm", Descriptor("Dusk")}, {".lab", Middle('a')}};
  Place(tree, {"game", "alpha", large});
  Place(tree, {"backup", "bravo", large});
  // Agree on sizes, and on the quick hash of the large file only with the first two.
  Place(tree, {"game", "canyon", {{".rcm", Descriptor("Dusk")}, {".lab", Middle('c')}}});
  Place(tree, {"game", "delta", {{".rcm", Descriptor("Dawn")}, {".lab", std::string(20000, 'd')}}});
  CountingSystem system;
  system.clockAhead = std::chrono::hours(1);
  Folders run(system, tree);
  const Found expected = {{kDuplicates, {"game:ALPHA", "backup:BRAVO"}},
                          {kVersions, {"game:ALPHA", "game:CANYON", "backup:BRAVO"}}};
  system.reads = 0;
  EXPECT_EQ(Summary(FindDuplicates(run.library, run.library.hashes)), expected);
  EXPECT_GT(system.reads, 0);
  system.reads = 0;
  EXPECT_EQ(Summary(FindDuplicates(run.library, run.library.hashes)), expected);
  EXPECT_EQ(system.reads, 0);
  // A file changed is read again, and the search tells.
  tree.Write("backup/bravo.lab", Middle('b'));
  EXPECT_EQ(RefreshCatalogue(run.library), RefreshResult::kDone);
  system.reads = 0;
  EXPECT_EQ(Summary(FindDuplicates(run.library, run.library.hashes)),
            (Found{{kVersions, {"game:ALPHA", "game:CANYON", "backup:BRAVO"}}}));
  EXPECT_GT(system.reads, 0);
}

// A read that fails leaves its map's content unknown: it is nobody's duplicate, however much of
// it agreed, and the search says which map it could not read.
TEST(DuplicatesTest, AMapWithAFileThatCannotBeReadIsNobodysDuplicate) {
  TempTree tree;
  const ScopedStateFolder state(tree.Path("state"));
  tree.MakeFolder("game");
  tree.MakeFolder("backup");
  const Files copy = {{".rcm", Descriptor("Dusk")}, {".lab", "walls"}};
  Place(tree, {"game", "alpha", copy});
  Place(tree, {"backup", "bravo", copy});
  FaultySystem faulty(platform::NativeSystem());
  Folders run(faulty, tree);
  // The game folder's files are read first.
  faulty.FailAt(Operation::Read, 1);
  const DuplicatesFound found = FindDuplicates(run.library, run.library.hashes);
  EXPECT_TRUE(faulty.Failed());
  EXPECT_FALSE(found.cancelled);
  EXPECT_EQ(Summary(found), Found{});
  ASSERT_EQ(found.unreadable.size(), 1u);
  EXPECT_EQ(found.unreadable[0].key, "ALPHA");
  faulty.FailAt(Operation::Read, 0);
  EXPECT_EQ(Summary(FindDuplicates(run.library, run.library.hashes)),
            (Found{{kDuplicates, {"game:ALPHA", "backup:BRAVO"}}}));
}

// Thousands of files are looked at, and hundreds read, two at a time: each map still gets its
// own files' sizes and hashes, and a map one of whose entries is no file is still told apart.
TEST(DuplicatesTest, FindsTheSameAmongThousandsOfFiles) {
  TempTree tree;
  const ScopedStateFolder state(tree.Path("state"));
  tree.MakeFolder("game");
  tree.MakeFolder("backup");
  const auto side = [](int i) { return i % 3 == 0 ? "backup" : "game"; };
  const auto key = [&side](const char* stem, int i) {
    return std::string(side(i)) + ":" + stem + std::to_string(i);
  };
  // Maps of sizes no other has, a third of them parked: 2,200 files. Every twentieth has a copy
  // in the backup folder, with a .lab large enough to be read by its ends and then whole; every
  // other one of those copies differs in the middle of its .lab, and is a version by its level.
  Found expected = {{kDuplicates, {"game:M5", "backup:TWIN"}},
                    {kVersions, {"game:M7", "backup:M7"}}};
  for (int i = 0; i < 1100; ++i) {
    const std::string level = Descriptor("Level " + std::to_string(i));
    const std::string stem = std::string(side(i)) + "/m" + std::to_string(i);
    tree.Write(stem + ".rcm", level);
    if (i % 20 != 1) {
      tree.Write(stem + ".lab", std::string(100 + i, 'x'));
      continue;
    }
    tree.Write(stem + ".lab", Middle('a') + std::to_string(i));
    const std::string copy = "backup/t" + std::to_string(i);
    tree.Write(copy + ".rcm", level);
    const bool version = i % 40 == 21;
    tree.Write(copy + ".lab", Middle(version ? 'b' : 'a') + std::to_string(i));
    std::vector<std::string> maps = {key("M", i), "backup:T" + std::to_string(i)};
    std::sort(maps.begin(), maps.end(), [](const std::string& a, const std::string& b) {
      return a.starts_with("game:") != b.starts_with("game:") ? a.starts_with("game:") : a < b;
    });
    expected.push_back({version ? kVersions : kDuplicates, maps});
  }
  tree.Write("backup/twin.rcm", Descriptor("Level 5"));
  tree.Write("backup/twin.lab", std::string(105, 'x'));
  tree.Write("backup/m7.rcm", Descriptor("Level 7"));
  tree.Write("backup/m7.lab", std::string(107, 'y'));
  tree.Write("game/gamma.rcm", Descriptor("Level 8"));
  tree.MakeFolder("game/gamma.lab");
  Folders run(platform::NativeSystem(), tree);
  const DuplicatesFound found = FindDuplicates(run.library, run.library.hashes);
  Found summary = Summary(found);
  std::sort(summary.begin(), summary.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(summary, expected);
  ASSERT_EQ(found.unreadable.size(), 1u);
  EXPECT_EQ(found.unreadable[0].key, "GAMMA");
  // Stopped amid the reads, both threads stop.
  run.library.hashes.Forget(run.library.system);
  int calls = 0;
  const DuplicatesFound stopped = FindDuplicates(
      run.library, run.library.hashes, [&](std::uint64_t, std::uint64_t) { return ++calls < 5; });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_TRUE(stopped.groups.empty());
  EXPECT_EQ(calls, 5);
}

TEST(DuplicatesTest, StopsWhenTheProgressSaysSo) {
  TempTree tree;
  const ScopedStateFolder state(tree.Path("state"));
  tree.MakeFolder("game");
  tree.MakeFolder("backup");
  const Files large = {{".rcm", Descriptor("Dusk")}, {".lab", Middle('a')}};
  Place(tree, {"game", "alpha", large});
  Place(tree, {"backup", "bravo", large});
  Folders run(platform::NativeSystem(), tree);
  int calls = 0;
  const DuplicatesFound found = FindDuplicates(
      run.library, run.library.hashes, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; });
  EXPECT_TRUE(found.cancelled);
  EXPECT_TRUE(found.groups.empty());
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace testing
}  // namespace vexim
