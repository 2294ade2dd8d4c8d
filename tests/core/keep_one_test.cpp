// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping one map of a group Find Duplicates found: the others to the Trash from both folders as
// one step of the history, taken back and done again whole; the others parked, those whose names
// are taken in the backup folder onto the versions shelf in the same step; and nothing done where
// a map changed since the search.

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/duplicates/duplicates.h"
#include "core/duplicates/keep_one.h"
#include "core/duplicates/shelf_maps.h"
#include "core/operations/history.h"
#include "core/operations/undo.h"
#include "core/operations/version_shelf.h"
#include "fake_trash.h"
#include "library_fixture.h"
#include "map_set_support.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

// The Trash and the data folder (where the versions shelf is) are made before the library that
// works on them.
struct TrashFolder {
  TempTree trashTree;
  DataFolderSystem data{platform::NativeSystem(), trashTree.Path("data")};
  FakeTrashSystem trash{data, trashTree.Path("Trash")};
};

// Dust Bowl three times: twice in the game folder (dust and its copy dustcopy), once parked; and
// another version of it in the backup folder under the key the game folder's has.
class KeepOneTest : protected TrashFolder, public LibraryTest {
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

  std::string Shelf() const { return trashTree.Path("data/versions"); }

  struct Disk {
    Files game;
    Files backup;
    Files trash;
    Files shelf;  // every file on the versions shelf, behind its map's folder
    bool operator==(const Disk&) const = default;
  };
  Disk Now() const {
    Files shelf;
    for (const ShelvedMap& map : ListShelf(platform::NativeSystem(), Shelf())) {
      for (const auto& [name, bytes] : Snapshot(platform::JoinPath(Shelf(), map.folder))) {
        shelf[map.folder + "/" + name] = bytes;
      }
    }
    return {Snapshot(Game()), Snapshot(Backup()), Snapshot(trash.FilesFolder()), shelf};
  }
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
// folder; one whose names are taken there by another version goes onto the versions shelf. All of
// it is one step, which Ctrl+Z takes back whole and Ctrl+Shift+Z does again.
class ParkingTest : public KeepOneTest {
 protected:
  ParkingTest() {
    tree.WriteAll("backup", {{"dust.rcm", Descriptor("Dust Bowl")}, {"dust.lab", "older lab"}});
    Refresh();
  }
  // Keeps the backup folder's oldbowl: the game folder's dust goes onto the shelf, its dustcopy
  // into the backup folder.
  KeepOutcome Park() {
    return KeepOneParkOthers(library,
                             Group(DuplicateKind::kVersions,
                                   {"game:DUST", "game:DUSTCOPY", "backup:DUST", "backup:OLDBOWL"}),
                             3);
  }
};

TEST_F(ParkingTest, AMapWhoseNamesAreTakenGoesOntoTheShelfInTheSameStep) {
  const Disk start = Now();

  const KeepOutcome outcome = Park();

  EXPECT_TRUE(outcome.changed.empty());
  EXPECT_EQ(outcome.done, 2U);
  EXPECT_EQ(outcome.shelved, 1U);
  EXPECT_TRUE(outcome.notParked.empty());
  const Disk parked = Now();
  EXPECT_EQ(parked.game, (Files{{"zed.rcm", Descriptor("Zed")}}));
  EXPECT_EQ(parked.backup.at("dustcopy.lab"), "dust lab");
  EXPECT_EQ(parked.backup.at("dust.lab"), "older lab");
  EXPECT_EQ(parked.shelf,
            (Files{{"dust~1/dust.rcm", Descriptor("Dust Bowl")}, {"dust~1/dust.lab", "dust lab"}}));
  EXPECT_EQ(userInterface.undoable, "Move of 2 Maps");
  EXPECT_EQ(userInterface.game.Texts(), std::vector<std::string>{"Zed"});

  UndoLastStep(library);
  EXPECT_EQ(Now(), start);
  EXPECT_EQ(library.Side(GameSide).keys, (std::vector<MapKey>{"DUST", "DUSTCOPY", "ZED"}));
  EXPECT_EQ(library.history.NextUndo(), nullptr);
  RedoLastStep(library);
  EXPECT_EQ(Now(), parked);
  UndoLastStep(library);
  EXPECT_EQ(Now(), start);
  EXPECT_TRUE(userInterface.undoRefusals.empty());
  EXPECT_TRUE(userInterface.Errors().empty());
}

struct ShelfChange {
  const char* what;
  std::function<void(TempTree& folders, TempTree& data)> change;
  const char* refusal;
  bool dropped;  // the step can never be taken back and leaves the history
};

void PrintTo(const ShelfChange& change, std::ostream* os) {
  *os << change.what;
}

class ShelvedSinceTest : public ParkingTest, public ::testing::WithParamInterface<ShelfChange> {};

// A shelved map that is no longer as it went onto the shelf, or whose names are taken again in
// the game folder, holds back the whole step: nothing moves, the move into the backup folder
// neither.
TEST_P(ShelvedSinceTest, NothingIsTakenBack) {
  ASSERT_EQ(Park().shelved, 1U);
  GetParam().change(tree, trashTree);
  Refresh();
  const Disk before = Now();

  UndoLastStep(library);

  EXPECT_EQ(Now(), before);
  EXPECT_EQ(userInterface.undoRefusals,
            std::vector<std::string>{std::string("Cannot undo the Move of 2 Maps: nothing was "
                                                 "moved.\n") +
                                     GetParam().refusal});
  EXPECT_EQ(library.history.NextUndo() == nullptr, GetParam().dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShelvedSinceTest,
    ::testing::Values(
        ShelfChange{"AShelvedFileRewritten",
                    [](TempTree&, TempTree& data) {
                      data.Write("data/versions/dust~1/dust.lab", "edited on the shelf");
                    },
                    "dust.lab is no longer on the versions shelf as it went there.\nIt can never "
                    "be undone now and is dropped; Ctrl+Z goes on to the step before it.",
                    true},
        ShelfChange{
            "ANameTakenInTheGameFolder",
            [](TempTree& folders, TempTree&) { folders.Write("game/dust.lab", "a new lab"); },
            "dust.lab is in the game folder now.", false}),
    [](const auto& info) { return std::string(info.param.what); });

// Where the shelf cannot be made, the map stays in the game folder and the outcome says why; the
// others are parked all the same.
TEST_F(ParkingTest, AMapTheShelfRefusesStaysAndSaysWhy) {
  trashTree.MakeFolder("data");
  trashTree.Write("data/versions", "a file where the shelf would be");

  const KeepOutcome outcome = Park();

  EXPECT_EQ(outcome.done, 1U);
  EXPECT_EQ(outcome.shelved, 0U);
  ASSERT_EQ(outcome.notParked.size(), 1U);
  EXPECT_EQ(outcome.notParked[0].map.key, "DUST");
  EXPECT_TRUE(outcome.notParked[0].why.starts_with("Cannot make the versions shelf "))
      << outcome.notParked[0].why;
  EXPECT_EQ(Snapshot(Game()), (Files{{"dust.rcm", Descriptor("Dust Bowl")},
                                     {"dust.lab", "dust lab"},
                                     {"zed.rcm", Descriptor("Zed")}}));
  EXPECT_EQ(userInterface.undoable, "Move of 1 Map");
  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()).size(), 5U);
  EXPECT_TRUE(userInterface.Errors().empty());
}

// The shelf as the window lists it: a shelf map is the same as a folder's map of its key only
// where every file has the same name, size and bytes. Taken back, it goes where its names are
// free, the backup folder first, as one step.
TEST_F(ParkingTest, TheShelfIsListedAndAMapTakenBackWhereItsNamesAreFree) {
  ASSERT_EQ(Park().shelved, 1U);
  // The same bytes as the shelved dust, under its key, in the game folder.
  tree.WriteAll("game", {{"dust.rcm", Descriptor("Dust Bowl")}, {"dust.lab", "dust lab"}});
  Refresh();

  ShelfListing listing = ListShelfMaps(library, {});
  ASSERT_EQ(listing.maps.size(), 1U);
  const ShelfMap& dust = listing.maps[0];
  EXPECT_EQ(dust.map.key, "DUST");
  EXPECT_EQ(dust.map.levelName, "Dust Bowl");
  EXPECT_EQ(dust.sameIn, std::vector<MapSide>{GameSide});
  EXPECT_EQ(dust.otherIn, std::vector<MapSide>{BackupSide});
  std::string why;
  EXPECT_EQ(TakeBackSide(library, dust, why), std::nullopt);
  EXPECT_EQ(why,
            "Its names are taken in both folders by other maps: move or park one of them "
            "first.");

  // One byte more in a file: another version.
  tree.Write("game/dust.lab", "dust lab!");
  Refresh();
  listing = ListShelfMaps(library, {});
  EXPECT_EQ(listing.maps.at(0).otherIn, (std::vector<MapSide>{GameSide, BackupSide}));

  std::filesystem::remove(tree.Path("game/dust.lab"));
  std::filesystem::remove(tree.Path("game/dust.rcm"));
  Refresh();
  listing = ListShelfMaps(library, {});
  EXPECT_EQ(TakeBackSide(library, listing.maps.at(0), why), GameSide);
  const Disk shelved = Now();
  std::string error;
  ASSERT_TRUE(TakeBackFromShelf(library, listing.maps.at(0), GameSide, error)) << error;
  const Disk back = Now();
  EXPECT_EQ(back.game.at("dust.lab"), "dust lab");
  EXPECT_EQ(back.shelf, Files());
  EXPECT_EQ(userInterface.undoable, "Move of 1 Map");
  UndoLastStep(library);
  EXPECT_EQ(Now().game, shelved.game);
  EXPECT_EQ(Now().shelf.size(), 2U);
  RedoLastStep(library);
  EXPECT_EQ(Now(), back);
  EXPECT_TRUE(userInterface.undoRefusals.empty());
}

}  // namespace
}  // namespace vexim::testing
