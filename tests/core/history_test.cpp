// SPDX-License-Identifier: GPL-3.0-or-later
// Taking moves back and doing them again, and the undo that no longer fits.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/history.h"
#include "core/map_files.h"
#include "core/trash.h"
#include "fake_trash.h"
#include "library_fixture.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

class HistoryTest : public LibraryTest {
 protected:
  HistoryTest() {
    library.settings.stockLevelsListed = false;
    tree.WriteAll("game", {{"dust.rcm", Descriptor("Dust Bowl")},
                           {"dust.lab", "dust lab"},
                           {"xk9.rcm", Descriptor("Xk Nine")},
                           {"xk9.itm", "xk9 items"},
                           {"zed.rcm", Descriptor("Zed")}});
    tree.WriteAll("backup", {{"alpha.rcm", Descriptor("Alpha")}, {"alpha.lab", "alpha lab"}});
    Refresh();
  }

  void Move(MapSide from, const std::vector<std::string>& keys) {
    std::vector<std::size_t> rows;
    for (const std::string& key : keys) {
      rows.push_back(Row(from, key));
    }
    std::sort(rows.begin(), rows.end());
    List(from).Select(std::span<const std::size_t>(rows));
    MoveMaps(library, from);
    ASSERT_TRUE(userInterface.Errors().empty());
  }
  struct Folders {
    Files game;
    Files backup;
    bool operator==(const Folders&) const = default;
  };
  Folders Now() const { return {Snapshot(Game()), Snapshot(Backup())}; }
};

// Each step goes back whole, the last first, and comes again in its order; the lists and the
// note follow.
TEST_F(HistoryTest, MovesAreTakenBackAndDoneAgainInTheirOrder) {
  const Folders start = Now();
  Move(GameSide, {"DUST", "XK9"});
  const Folders afterFirst = Now();
  EXPECT_EQ(userInterface.undoable, "Move of 2 Maps");
  Move(BackupSide, {"ALPHA"});
  const Folders afterSecond = Now();
  EXPECT_EQ(userInterface.undoable, "Move of 1 Map");
  Move(BackupSide, {"DUST"});
  const Folders end = Now();

  const std::vector<Folders> states = {start, afterFirst, afterSecond, end};
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    UndoLastStep(library);
    EXPECT_EQ(Now(), states[i - 1]) << "undo back to state " << i - 1;
  }
  EXPECT_EQ(userInterface.undoable, "");
  EXPECT_EQ(library.history.NextUndo(), nullptr);
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Dust Bowl", "Xk Nine", "Zed"}));
  EXPECT_EQ(userInterface.backup.Texts(), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(userInterface.gameCount, "3");
  UndoLastStep(library);  // nothing left: nothing happens
  EXPECT_EQ(Now(), start);

  for (std::size_t i = 1; i < states.size(); ++i) {
    RedoLastStep(library);
    EXPECT_EQ(Now(), states[i]) << "redo to state " << i;
  }
  EXPECT_EQ(library.history.NextRedo(), nullptr);
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Alpha", "Dust Bowl", "Zed"}));
  EXPECT_EQ(userInterface.backup.Texts(), (std::vector<std::string>{"Xk Nine"}));
  EXPECT_TRUE(userInterface.undoRefusals.empty());
  EXPECT_TRUE(userInterface.Errors().empty());
}

TEST_F(HistoryTest, ANewStepForgetsWhatWasTakenBack) {
  Move(GameSide, {"DUST"});
  UndoLastStep(library);
  ASSERT_NE(library.history.NextRedo(), nullptr);
  Move(GameSide, {"ZED"});
  EXPECT_EQ(library.history.NextRedo(), nullptr);

  EXPECT_EQ(StepName(*library.history.NextUndo()), "Move of 1 Map");
  EXPECT_TRUE(userInterface.undoRefusals.empty());
}

TEST(HistoryKeptTest, TheOldestStepsGoFirst) {
  History history;
  for (std::size_t i = 0; i < History::kKept + 5; ++i) {
    history.Record(
        {StepKind::kMove, GameSide, "game", "backup", {{std::to_string(i), {}, {}}}, {}, {}});
  }
  std::vector<std::string> kept;
  while (history.NextUndo() != nullptr) {
    kept.push_back(history.TakeUndo().maps.front().key);
  }
  ASSERT_EQ(kept.size(), History::kKept);
  EXPECT_EQ(kept.front(), std::to_string(History::kKept + 4));
  EXPECT_EQ(kept.back(), "5");
}

struct Meddling {
  const char* what;
  // Done by another program after the move of DUST into the backup folder.
  std::function<void(TempTree&)> change;
  // What the refusal names.
  const char* named;
};

// Someone else touched a file of the step: the undo is refused with what changed, nothing
// moves, and the step stays to be taken back once things are as they were.
TEST_F(HistoryTest, AnUndoThatNoLongerFitsChangesNothing) {
  const std::vector<Meddling> cases = {
      {"a file rewritten", [](TempTree& t) { t.Write("backup/dust.lab", "edited lab"); },
       "dust.lab was changed or replaced."},
      {"a file replaced by the same bytes",
       [](TempTree& t) {
         std::filesystem::remove(t.Path("backup/dust.lab"));
         t.Write("backup/dust.lab", "dust lab");
       },
       "dust.lab was changed or replaced."},
      {"a file moved away",
       [](TempTree& t) { std::filesystem::rename(t.Path("backup/dust.lab"), t.Path("dust.lab")); },
       "dust.lab is no longer in the backup folder."},
      {"a file added to the map", [](TempTree& t) { t.Write("backup/dust.txt", "notes"); },
       "dust.txt was added to the map."},
      {"a name taken where it would go back",
       [](TempTree& t) { t.Write("game/dust.lab", "another lab"); },
       "dust.lab is in the game folder now."},
  };
  for (const Meddling& meddling : cases) {
    SCOPED_TRACE(meddling.what);
    Move(GameSide, {"DUST"});
    meddling.change(tree);
    const Folders before = Now();
    UndoLastStep(library);
    EXPECT_EQ(Now(), before);
    ASSERT_EQ(userInterface.undoRefusals.size(), 1U);
    EXPECT_EQ(userInterface.undoRefusals[0],
              std::string("Cannot undo the Move of 1 Map: nothing was moved.\n") + meddling.named);
    ASSERT_NE(library.history.NextUndo(), nullptr);
    EXPECT_EQ(StepName(*library.history.NextUndo()), "Move of 1 Map");

    // Tidy up for the next case: the map back in the game folder, whole, by hand.
    userInterface.undoRefusals.clear();
    for (const char* name : {"backup/dust.txt", "game/dust.lab", "dust.lab"}) {
      std::filesystem::remove(tree.Path(name));
    }
    tree.Write("backup/dust.lab", "dust lab");
    Move(BackupSide, {"DUST"});
  }
}

// A step taken in other folders than the ones listed now is not taken back in these.
TEST_F(HistoryTest, AnUndoAfterTheFoldersChangedIsRefused) {
  Move(GameSide, {"DUST"});
  library.settings.backupDirectory = tree.MakeFolder("other backup");
  Refresh();
  const Folders before = Now();
  UndoLastStep(library);
  EXPECT_EQ(Now(), before);
  ASSERT_EQ(userInterface.undoRefusals.size(), 1U);
  EXPECT_NE(userInterface.undoRefusals[0].find("no longer the ones"), std::string::npos);
}

// The Trash is made before the library that works on it.
struct TrashFolder {
  TempTree trashTree;
  FakeTrashSystem trash{platform::NativeSystem(), trashTree.Path("Trash")};
};

class HistoryTrashTest : private TrashFolder, public LibraryTest {
 protected:
  HistoryTrashTest() : LibraryTest(trash) {
    library.settings.stockLevelsListed = false;
    tree.WriteAll("game", {{"lucky.rcm", Descriptor("Lucky")},
                           {"lucky.lab", "lucky lab"},
                           {"zed.rcm", Descriptor("Zed")}});
    Refresh();
  }
  Files TrashFiles() { return Snapshot(trash.FilesFolder()); }
  Files TrashInfos() { return Snapshot(trash.InfoFolder()); }
  FakeTrashSystem& Trash() { return trash; }
};

// A move to the Trash comes back whole, with its row and no .trashinfo left; done again, it
// goes whole again.
TEST_F(HistoryTrashTest, AMoveToTheTrashIsTakenBackAndDoneAgain) {
  const Files start = Snapshot(Game());
  List(GameSide).Select({Row(GameSide, "LUCKY")});
  ASSERT_EQ(TrashMaps(library).size(), 1U);
  EXPECT_EQ(userInterface.undoable, "Move to Trash of 1 Map");
  EXPECT_EQ(TrashFiles().size(), 2U);

  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()), start);
  EXPECT_TRUE(TrashFiles().empty());
  EXPECT_TRUE(TrashInfos().empty());
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Lucky", "Zed"}));
  EXPECT_EQ(StepName(*library.history.NextRedo()), "Move to Trash of 1 Map");

  RedoLastStep(library);
  EXPECT_EQ(Snapshot(Game()), (Files{{"zed.rcm", Descriptor("Zed")}}));
  EXPECT_EQ(TrashFiles().size(), 2U);
  EXPECT_EQ(TrashInfos().size(), 2U);
  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()), start);
  EXPECT_TRUE(userInterface.undoRefusals.empty());
  EXPECT_TRUE(userInterface.Errors().empty());
}

// The maps an install added were new: taking it back sends them to the Trash, doing it again
// brings them back.
TEST_F(HistoryTrashTest, AnInstallIsTakenBackIntoTheTrashAndDoneAgain) {
  const Files before = Snapshot(Game());
  tree.WriteAll("game", {{"fresh.rcm", Descriptor("Fresh")}, {"fresh.itm", "fresh items"}});
  Refresh();
  const Files installed = Snapshot(Game());
  RecordInstall(library, GameSide, {"FRESH"});
  EXPECT_EQ(userInterface.undoable, "Install of 1 Map");

  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()), before);
  EXPECT_EQ(TrashFiles(),
            (Files{{"fresh.rcm", Descriptor("Fresh")}, {"fresh.itm", "fresh items"}}));
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Lucky", "Zed"}));

  RedoLastStep(library);
  EXPECT_EQ(Snapshot(Game()), installed);
  EXPECT_TRUE(TrashFiles().empty());
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Fresh", "Lucky", "Zed"}));
  EXPECT_TRUE(userInterface.undoRefusals.empty());
}

// A Trash that told no place for the files (the Recycle Bin's older call): Ctrl+Z does not
// call them gone from it, and says why they stay there.
TEST_F(HistoryTrashTest, ATakeBackFromATrashThatToldNoPlaceSaysWhyTheMapStays) {
  Trash().TellNoPlace(true);
  List(GameSide).Select({Row(GameSide, "LUCKY")});
  ASSERT_EQ(TrashMaps(library).size(), 1U);
  const Files game = Snapshot(Game());
  const Files inTrash = TrashFiles();

  UndoLastStep(library);

  EXPECT_EQ(Snapshot(Game()), game);
  EXPECT_EQ(TrashFiles(), inTrash);
  EXPECT_TRUE(userInterface.undoRefusals.empty());
  EXPECT_EQ(userInterface.trashProblems,
            std::vector<std::string>{
                "1 map could not come back from the Trash:\nlucky.rcm stays in the Trash: "
                "lucky.lab: the Trash did not tell where it keeps it; it can be restored from "
                "there by hand."});
  EXPECT_EQ(userInterface.game.Texts(), std::vector<std::string>{"Zed"});
}

// A file of the map's name made in the folder since, or a file taken out of the Trash: the
// map cannot come back whole, and nothing moves.
TEST_F(HistoryTrashTest, ATakeBackFromTheTrashThatNoLongerFitsChangesNothing) {
  List(GameSide).Select({Row(GameSide, "LUCKY")});
  const std::vector<TrashedMap> trashed = TrashMaps(library);
  ASSERT_EQ(trashed.size(), 1U);
  tree.Write("game/lucky.txt", "notes");
  Refresh();
  const Files game = Snapshot(Game());
  const Files inTrash = TrashFiles();
  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()), game);
  EXPECT_EQ(TrashFiles(), inTrash);
  ASSERT_EQ(userInterface.undoRefusals.size(), 1U);
  EXPECT_EQ(userInterface.undoRefusals[0],
            "Cannot undo the Move to Trash of 1 Map: nothing was moved.\n"
            "lucky.txt is in the game folder now.");

  std::filesystem::remove(tree.Path("game/lucky.txt"));
  std::filesystem::remove(trashed[0].files[0].trashed.path);
  Refresh();
  UndoLastStep(library);
  ASSERT_EQ(userInterface.undoRefusals.size(), 2U);
  EXPECT_EQ(userInterface.undoRefusals[1],
            "Cannot undo the Move to Trash of 1 Map: nothing was moved.\n" +
                trashed[0].files[0].name + " is no longer in the Trash.");
  EXPECT_EQ(Snapshot(Game()), (Files{{"zed.rcm", Descriptor("Zed")}}));
}

}  // namespace
}  // namespace vexim::testing
