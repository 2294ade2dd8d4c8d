// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping one map of a group Find Duplicates found: the others to the Trash from both folders as
// one step of the history, taken back and done again whole; the others parked, but those whose
// names are taken in the backup folder; and nothing done where a map changed since the search.

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/duplicates/duplicates.h"
#include "core/duplicates/keep_one.h"
#include "core/operations/history.h"
#include "core/operations/undo.h"
#include "fake_trash.h"
#include "library_fixture.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

// The Trash is made before the library that works on it.
struct TrashFolder {
  TempTree trashTree;
  FakeTrashSystem trash{platform::NativeSystem(), trashTree.Path("Trash")};
};

// Dust Bowl three times: twice in the game folder (dust and its copy dustcopy), once parked; and
// another version of it in the backup folder under the key the game folder's has.
class KeepOneTest : private TrashFolder, public LibraryTest {
 protected:
  KeepOneTest() : LibraryTest(trash) {
    library.settings.stockLevelsListed = false;
    tree.WriteAll("game", {{"dust.rcm", Descriptor("Dust Bowl")},
                           {"dust.lab", "dust lab"},
                           {"dustcopy.rcm", Descriptor("Dust Bowl")},
                           {"dustcopy.lab", "dust lab"},
                           {"zed.rcm", Descriptor("Zed")}});
    tree.WriteAll("backup", {{"oldbowl.rcm", Descriptor("Dust Bowl")},
                             {"oldbowl.lab", "dust lab"},
                             {"canyon.rcm", Descriptor("Canyon")},
                             {"canyon.lab", "canyon lab"}});
    Refresh();
  }

  // The group of the kind whose maps are these ("game:DUST"), as a search finds it now.
  DuplicateGroup Group(DuplicateKind kind, const std::vector<std::string>& maps) {
    const DuplicatesFound found = FindDuplicates(library, library.hashes);
    for (const DuplicateGroup& group : found.groups) {
      std::vector<std::string> named;
      for (const DuplicateMap& map : group.maps) {
        named.push_back((map.side == GameSide ? "game:" : "backup:") + map.key);
      }
      if (group.kind == kind && named == maps) {
        return group;
      }
    }
    ADD_FAILURE() << "no such group";
    return {};
  }

  struct Disk {
    Files game;
    Files backup;
    Files trash;
    bool operator==(const Disk&) const = default;
  };
  Disk Now() const { return {Snapshot(Game()), Snapshot(Backup()), Snapshot(trash.FilesFolder())}; }
};

const std::vector<std::string> kThreeCopies = {"game:DUST", "game:DUSTCOPY", "backup:OLDBOWL"};

// The two other copies leave both folders for the Trash; Ctrl+Z brings both back as one step,
// and Ctrl+Shift+Z sends both again.
TEST_F(KeepOneTest, TheOthersGoToTheTrashFromBothFoldersAsOneStep) {
  const DuplicateGroup group = Group(DuplicateKind::kDuplicates, kThreeCopies);
  const Disk start = Now();

  const KeepOutcome outcome = KeepOneTrashOthers(library, group, 0);

  EXPECT_TRUE(outcome.changed.empty());
  EXPECT_EQ(outcome.done, 2U);
  const Disk trashed = Now();
  EXPECT_EQ(trashed.game, (Files{{"dust.rcm", Descriptor("Dust Bowl")},
                                 {"dust.lab", "dust lab"},
                                 {"zed.rcm", Descriptor("Zed")}}));
  EXPECT_EQ(trashed.backup,
            (Files{{"canyon.rcm", Descriptor("Canyon")}, {"canyon.lab", "canyon lab"}}));
  EXPECT_EQ(trashed.trash.size(), 4U);
  EXPECT_EQ(userInterface.undoable, "Move to Trash of 2 Maps");
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Dust Bowl", "Zed"}));
  EXPECT_EQ(userInterface.backup.Texts(), std::vector<std::string>{"Canyon"});

  UndoLastStep(library);
  EXPECT_EQ(Now(), start);
  EXPECT_EQ(userInterface.game.Texts(),
            (std::vector<std::string>{"Dust Bowl", "Dust Bowl", "Zed"}));
  EXPECT_EQ(userInterface.backup.Texts(), (std::vector<std::string>{"Canyon", "Dust Bowl"}));
  EXPECT_EQ(library.history.NextUndo(), nullptr);
  ASSERT_NE(library.history.NextRedo(), nullptr);
  EXPECT_EQ(StepName(*library.history.NextRedo()), "Move to Trash of 2 Maps");

  RedoLastStep(library);
  EXPECT_EQ(Now().game, trashed.game);
  EXPECT_EQ(Now().backup, trashed.backup);
  UndoLastStep(library);
  EXPECT_EQ(Now(), start);
  EXPECT_TRUE(userInterface.undoRefusals.empty());
  EXPECT_TRUE(userInterface.Errors().empty());
}

// A part of the step that cannot come back holds back the other: nothing moves, and the step
// stays to be taken back once the name is free again.
TEST_F(KeepOneTest, AStepOfBothFoldersThatCannotComeBackWholeMovesNothing) {
  ASSERT_EQ(KeepOneTrashOthers(library, Group(DuplicateKind::kDuplicates, kThreeCopies), 0).done,
            2U);
  tree.Write("backup/oldbowl.lab", "someone else's lab");
  Refresh();
  const Disk before = Now();

  UndoLastStep(library);

  EXPECT_EQ(Now(), before);
  ASSERT_EQ(userInterface.undoRefusals.size(), 1U);
  EXPECT_EQ(userInterface.undoRefusals[0],
            "Cannot undo the Move to Trash of 2 Maps: nothing was moved.\n"
            "oldbowl.lab is in the backup folder now.");
  std::filesystem::remove(tree.Path("backup/oldbowl.lab"));
  Refresh();
  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()).size(), 5U);
  EXPECT_EQ(Snapshot(Backup()).size(), 4U);
}

struct Change {
  const char* what;
  std::function<void(TempTree&)> change;
  const char* named;
};

void PrintTo(const Change& change, std::ostream* os) {
  *os << change.what;
}

class ChangedSinceTheSearchTest : public KeepOneTest,
                                  public ::testing::WithParamInterface<Change> {};

// A map of the group, the kept one too, that is not as the search found it: nothing is done, and
// the outcome says what changed.
TEST_P(ChangedSinceTheSearchTest, NothingIsDone) {
  const DuplicateGroup group = Group(DuplicateKind::kDuplicates, kThreeCopies);
  GetParam().change(tree);
  const Disk before = Now();

  for (const auto act : {KeepOneTrashOthers, KeepOneParkOthers}) {
    const KeepOutcome outcome = act(library, group, 0);
    EXPECT_EQ(outcome.changed, std::vector<std::string>{GetParam().named});
    EXPECT_EQ(outcome.done, 0U);
  }
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(library.history.NextUndo(), nullptr);
  EXPECT_TRUE(userInterface.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedSinceTheSearchTest,
    ::testing::Values(Change{"AnotherMapRewritten",
                             [](TempTree& t) { t.Write("game/dustcopy.lab", "edited lab"); },
                             "dustcopy.lab in the game folder was changed or replaced."},
                      Change{"AFileAddedToAnotherMap",
                             [](TempTree& t) { t.Write("backup/oldbowl.txt", "notes"); },
                             "oldbowl.txt was added to oldbowl.rcm in the backup folder."},
                      Change{"TheKeptMapGone",
                             [](TempTree& t) { std::filesystem::remove(t.Path("game/dust.lab")); },
                             "dust.lab is no longer in the game folder."},
                      Change{"TheKeptMapReplacedByTheSameBytes",
                             [](TempTree& t) {
                               std::filesystem::remove(t.Path("game/dust.lab"));
                               t.Write("game/dust.lab", "dust lab");
                             },
                             "dust.lab in the game folder was changed or replaced."}),
    [](const auto& info) { return std::string(info.param.what); });

// Parking keeps the chosen map where it is and moves the game folder's others into the backup
// folder, one step; one whose names are taken there stays, and the outcome names it.
TEST_F(KeepOneTest, TheGameFoldersOthersAreParkedButThoseWhoseNamesAreTaken) {
  tree.WriteAll("backup", {{"dust.rcm", Descriptor("Dust Bowl")}, {"dust.lab", "older lab"}});
  Refresh();
  const DuplicateGroup group = Group(
      DuplicateKind::kVersions, {"game:DUST", "game:DUSTCOPY", "backup:DUST", "backup:OLDBOWL"});

  const KeepOutcome outcome = KeepOneParkOthers(library, group, 3);

  EXPECT_TRUE(outcome.changed.empty());
  EXPECT_EQ(outcome.done, 1U);
  ASSERT_EQ(outcome.notParked.size(), 1U);
  EXPECT_EQ(outcome.notParked[0].key, "DUST");
  EXPECT_EQ(outcome.notParked[0].side, GameSide);
  EXPECT_EQ(Snapshot(Game()), (Files{{"dust.rcm", Descriptor("Dust Bowl")},
                                     {"dust.lab", "dust lab"},
                                     {"zed.rcm", Descriptor("Zed")}}));
  EXPECT_EQ(Snapshot(Backup()).at("dustcopy.lab"), "dust lab");
  EXPECT_EQ(Snapshot(Backup()).at("dust.lab"), "older lab");
  EXPECT_EQ(userInterface.undoable, "Move of 1 Map");
  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()).size(), 5U);
  EXPECT_TRUE(userInterface.Errors().empty());
}

}  // namespace
}  // namespace vexim::testing
