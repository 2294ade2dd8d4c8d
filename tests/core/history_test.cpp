// SPDX-License-Identifier: GPL-3.0-or-later
// Taking moves back and doing them again, and the undo that no longer fits.

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/operations/history.h"
#include "core/operations/map_files.h"
#include "core/operations/record.h"
#include "core/operations/trash.h"
#include "core/operations/undo.h"
#include "fake_trash.h"
#include "faulty_system.h"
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
        {StepKind::kMove, GameSide, "game", "backup", {{std::to_string(i), {}, {}}}, {}, {}, {}});
  }
  std::vector<std::string> kept;
  while (history.NextUndo() != nullptr) {
    kept.push_back(history.TakeUndo().maps.front().key);
  }
  ASSERT_EQ(kept.size(), History::kKept);
  EXPECT_EQ(kept.front(), std::to_string(History::kKept + 4));
  EXPECT_EQ(kept.back(), "5");
}

// What the refusal of a step that can never be done any more ends with.
constexpr const char* kUndoDropped =
    "\nIt can never be undone now and is dropped; Ctrl+Z goes on to the step before it.";
constexpr const char* kRedoDropped =
    "\nIt can never be redone now and is dropped; Ctrl+Shift+Z goes on to the step after it.";

struct Meddling {
  const char* what;
  // Done by another program after the move of DUST into the backup folder.
  std::function<void(TempTree&)> change;
  // What the refusal names.
  const char* named;
  // The step can never be taken back now: it leaves the history.
  bool forGood;
};

void PrintTo(const Meddling& meddling, std::ostream* os) {
  *os << meddling.what;
}

class MeddledHistoryTest : public HistoryTest, public ::testing::WithParamInterface<Meddling> {};

// Someone else touched a file of the step: the undo is refused with what changed, and nothing
// moves. A file gone or replaced never comes back as it was: the step leaves the history, the
// note names the step before, and the next Ctrl+Z takes that one back. What may pass keeps the
// step, to be taken back once things are as they were.
TEST_P(MeddledHistoryTest, AnUndoThatNoLongerFitsChangesNothing) {
  const Meddling& meddling = GetParam();
  Move(GameSide, {"XK9", "ZED"});
  Move(GameSide, {"DUST"});
  meddling.change(tree);
  const Folders before = Now();

  UndoLastStep(library);

  EXPECT_EQ(Now(), before);
  ASSERT_EQ(userInterface.undoRefusals.size(), 1U);
  EXPECT_EQ(userInterface.undoRefusals[0],
            std::string("Cannot undo the Move of 1 Map: nothing was moved.\n") + meddling.named +
                (meddling.forGood ? kUndoDropped : ""));
  const std::string next = meddling.forGood ? "Move of 2 Maps" : "Move of 1 Map";
  ASSERT_NE(library.history.NextUndo(), nullptr);
  EXPECT_EQ(StepName(*library.history.NextUndo()), next);
  EXPECT_EQ(userInterface.undoable, next);

  // The next Ctrl+Z: the step before, or this one once what stood in its way is gone.
  for (const char* name : {"backup/dust.txt", "game/dust.lab"}) {
    std::filesystem::remove(tree.Path(name));
  }
  UndoLastStep(library);
  EXPECT_EQ(userInterface.undoRefusals.size(), 1U);
  const Files game = Snapshot(Game());
  if (meddling.forGood) {
    EXPECT_TRUE(game.contains("xk9.itm") && game.contains("zed.rcm"));
    EXPECT_FALSE(game.contains("dust.rcm"));
  } else {
    EXPECT_EQ(game.at("dust.lab"), "dust lab");
    EXPECT_FALSE(game.contains("xk9.itm"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeddledHistoryTest,
    ::testing::Values(
        Meddling{"ARewrittenFile", [](TempTree& t) { t.Write("backup/dust.lab", "edited lab"); },
                 "dust.lab was changed or replaced.", true},
        Meddling{"AFileReplacedByTheSameBytes",
                 [](TempTree& t) {
                   std::filesystem::remove(t.Path("backup/dust.lab"));
                   t.Write("backup/dust.lab", "dust lab");
                 },
                 "dust.lab was changed or replaced.", true},
        Meddling{"AFileMovedAway",
                 [](TempTree& t) {
                   std::filesystem::rename(t.Path("backup/dust.lab"), t.Path("dust.lab"));
                 },
                 "dust.lab is no longer in the backup folder.", true},
        Meddling{"AFileAddedToTheMap", [](TempTree& t) { t.Write("backup/dust.txt", "notes"); },
                 "dust.txt was added to the map.", false},
        Meddling{"ANameTakenWhereItWouldGoBack",
                 [](TempTree& t) { t.Write("game/dust.lab", "another lab"); },
                 "dust.lab is in the game folder now.", false}),
    [](const ::testing::TestParamInfo<Meddling>& info) { return info.param.what; });

// A step taken in other folders than the ones listed now is not taken back in these, and never
// can be: it leaves the history.
TEST_F(HistoryTest, AnUndoAfterTheFoldersChangedIsRefused) {
  Move(GameSide, {"DUST"});
  library.settings.backupDirectory = tree.MakeFolder("other backup");
  Refresh();
  const Folders before = Now();
  UndoLastStep(library);
  EXPECT_EQ(Now(), before);
  ASSERT_EQ(userInterface.undoRefusals.size(), 1U);
  EXPECT_NE(userInterface.undoRefusals[0].find("no longer the ones"), std::string::npos);
  EXPECT_TRUE(userInterface.undoRefusals[0].ends_with(kUndoDropped))
      << userInterface.undoRefusals[0];
  EXPECT_EQ(library.history.NextUndo(), nullptr);
  EXPECT_EQ(userInterface.undoable, "");
}

// A redo refused for what may pass stays to be done; one that can never be done leaves the
// history, and the next redo reaches the step after it.
TEST_F(HistoryTest, ARedoThatCanNeverBeDoneIsDropped) {
  Move(GameSide, {"DUST", "ZED"});
  Move(GameSide, {"XK9"});
  UndoLastStep(library);
  UndoLastStep(library);
  ASSERT_EQ(StepName(*library.history.NextRedo()), "Move of 2 Maps");

  tree.Write("backup/zed.rcm", "someone's zed");
  RedoLastStep(library);
  ASSERT_EQ(userInterface.undoRefusals.size(), 1U);
  EXPECT_EQ(userInterface.undoRefusals[0],
            "Cannot redo the Move of 2 Maps: nothing was moved.\nzed.rcm is in the backup folder "
            "now.");
  EXPECT_EQ(StepName(*library.history.NextRedo()), "Move of 2 Maps");

  std::filesystem::remove(Backup("zed.rcm"));
  std::filesystem::remove(Game("dust.lab"));
  const Folders before = Now();
  RedoLastStep(library);
  EXPECT_EQ(Now(), before);
  ASSERT_EQ(userInterface.undoRefusals.size(), 2U);
  EXPECT_EQ(userInterface.undoRefusals[1],
            std::string("Cannot redo the Move of 2 Maps: nothing was moved.\ndust.lab is no "
                        "longer in the game folder.") +
                kRedoDropped);
  ASSERT_NE(library.history.NextRedo(), nullptr);
  EXPECT_EQ(StepName(*library.history.NextRedo()), "Move of 1 Map");

  RedoLastStep(library);
  EXPECT_EQ(Snapshot(Backup()).at("xk9.itm"), "xk9 items");
  EXPECT_EQ(library.history.NextRedo(), nullptr);
  EXPECT_EQ(userInterface.undoable, "Move of 1 Map");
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
// call them gone from it, and says why they stay there. Ctrl+Z can never bring them back: the
// step leaves the history.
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
  EXPECT_EQ(library.history.NextUndo(), nullptr);
  EXPECT_EQ(userInterface.undoable, "");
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
                trashed[0].files[0].name + " is no longer in the Trash." + kUndoDropped);
  EXPECT_EQ(Snapshot(Game()), (Files{{"zed.rcm", Descriptor("Zed")}}));
  EXPECT_EQ(library.history.NextUndo(), nullptr);
}

// The Trash emptied since, and another program's files of the same names sent there: they lie
// where ours lay, the descriptor even with our bytes. None of them comes out: each stays in the
// Trash with its .trashinfo, and the step, which can never be taken back now, leaves the history.
TEST_F(HistoryTrashTest, AStrangersFileAtTheSamePlaceInTheTrashStaysThere) {
  List(GameSide).Select({Row(GameSide, "ZED")});
  ASSERT_EQ(TrashMaps(library).size(), 1U);
  List(GameSide).Select({Row(GameSide, "LUCKY")});
  const std::vector<TrashedMap> trashed = TrashMaps(library);
  ASSERT_EQ(trashed.size(), 1U);
  const std::string zedInTrash = TrashFiles().at("zed.rcm");
  for (const TrashedMapFile& file : trashed[0].files) {
    std::filesystem::remove(file.trashed.path);
    std::filesystem::remove(file.trashed.info);
  }
  tree.WriteAll("elsewhere", {{"lucky.rcm", Descriptor("Lucky")}, {"lucky.lab", "their lab"}});
  for (const TrashedMapFile& file : trashed[0].files) {
    const auto theirs = Trash().MoveToTrash(tree.Path("elsewhere/" + file.name));
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->path, file.trashed.path);
  }
  const Files game = Snapshot(Game());
  const Files inTrash = TrashFiles();
  const Files infos = TrashInfos();

  UndoLastStep(library);

  EXPECT_EQ(Snapshot(Game()), game);
  EXPECT_EQ(TrashFiles(), inTrash);
  EXPECT_EQ(TrashInfos(), infos);
  ASSERT_EQ(userInterface.undoRefusals.size(), 1U);
  EXPECT_EQ(userInterface.undoRefusals[0],
            std::string("Cannot undo the Move to Trash of 1 Map: nothing was moved.\n"
                        "lucky.lab in the Trash is no longer the one that went there.\n"
                        "lucky.rcm in the Trash is no longer the one that went there.") +
                kUndoDropped);
  EXPECT_EQ(userInterface.undoable, "Move to Trash of 1 Map");

  // The next Ctrl+Z reaches zed, which the Trash still holds as it went.
  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()).at("zed.rcm"), zedInTrash);
  EXPECT_EQ(TrashInfos().size(), infos.size() - 1);
  EXPECT_EQ(userInterface.undoRefusals.size(), 1U);
}

// A Trash over a system that fails or meddles on purpose, for the way back from it.
struct FaultyTrashFolder {
  TempTree trashTree;
  FaultySystem faulty{platform::NativeSystem()};
  FakeTrashSystem trash{faulty, trashTree.Path("Trash")};
};

class FaultyTrashHistoryTest : private FaultyTrashFolder, public LibraryTest {
 protected:
  FaultyTrashHistoryTest() : LibraryTest(trash) {
    library.settings.stockLevelsListed = false;
    tree.WriteAll("game", {{"lucky.rcm", Descriptor("Lucky")},
                           {"lucky.lab", "lucky lab"},
                           {"zed.rcm", Descriptor("Zed")}});
    Refresh();
  }
  Files TrashFiles() { return Snapshot(trash.FilesFolder()); }
  Files TrashInfos() { return Snapshot(trash.InfoFolder()); }
  FaultySystem& Faulty() { return faulty; }
};

struct GiveBack {
  const char* what;
  // Done after lucky went to the Trash, before Ctrl+Z: another program's file put in the game
  // folder at some moment, or a rename of the way back refused.
  std::function<void(TempTree&, FaultySystem&)> meanwhile;
  Files theirs;         // the other program's files in the game folder
  const char* refusal;  // the message of a refusal before anything moved; else none
  // How the message of a way back that stopped begins, the system's words of the refusal
  // following; else none.
  const char* problem;
};

void PrintTo(const GiveBack& giveBack, std::ostream* os) {
  *os << giveBack.what;
}

class GiveBackTest : public FaultyTrashHistoryTest,
                     public ::testing::WithParamInterface<GiveBack> {};

// A name the map needs taken in its folder, before Ctrl+Z or at the very moment a file comes
// back, or a rename of the way back refused: lucky stays whole in the Trash, another's file keeps
// its bytes, and the step stays, to be taken back once the way is free.
TEST_P(GiveBackTest, AMapThatCannotComeBackNowStaysWholeInTheTrashAndInTheHistory) {
  const GiveBack& c = GetParam();
  const Files start = Snapshot(Game());
  List(GameSide).Select({Row(GameSide, "LUCKY")});
  ASSERT_EQ(TrashMaps(library).size(), 1U);
  const Files lucky = {{"lucky.lab", "lucky lab"}, {"lucky.rcm", Descriptor("Lucky")}};
  ASSERT_EQ(TrashFiles(), lucky);
  c.meanwhile(tree, Faulty());

  UndoLastStep(library);

  Files game = c.theirs;
  game["zed.rcm"] = Descriptor("Zed");
  EXPECT_EQ(Snapshot(Game()), game);
  EXPECT_EQ(TrashFiles(), lucky);
  EXPECT_EQ(TrashInfos().size(), 2U);
  EXPECT_EQ(userInterface.undoRefusals,
            *c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{});
  if (*c.problem) {
    ASSERT_EQ(userInterface.trashProblems.size(), 1U);
    EXPECT_TRUE(userInterface.trashProblems[0].starts_with(c.problem))
        << userInterface.trashProblems[0];
  } else {
    EXPECT_EQ(userInterface.trashProblems, std::vector<std::string>{});
  }
  EXPECT_EQ(userInterface.game.Texts(), std::vector<std::string>{"Zed"});
  ASSERT_NE(library.history.NextUndo(), nullptr);
  EXPECT_EQ(StepName(*library.history.NextUndo()), "Move to Trash of 1 Map");
  EXPECT_EQ(userInterface.undoable, "Move to Trash of 1 Map");
  EXPECT_EQ(library.history.NextRedo(), nullptr);

  // Their files gone, Ctrl+Z brings lucky back whole from where the Trash keeps it now.
  for (const auto& [name, bytes] : c.theirs) {
    std::filesystem::remove(Game(name));
  }
  UndoLastStep(library);
  EXPECT_EQ(Snapshot(Game()), start);
  EXPECT_EQ(TrashFiles(), Files{});
  EXPECT_EQ(TrashInfos(), Files{});
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Lucky", "Zed"}));
  ASSERT_NE(library.history.NextRedo(), nullptr);
  EXPECT_EQ(library.history.NextUndo(), nullptr);
}

// Another program's file written into the game folder right before the rename-th rename from
// now, after every look the way back takes.
void WriteAt(TempTree& tree, FaultySystem& faulty, int rename, const char* name) {
  faulty.MeddleAt(Operation::Rename, rename,
                  [&tree, name] { tree.Write(std::string("game/") + name, "their file"); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GiveBackTest,
    ::testing::Values(
        GiveBack{"NameTakenBefore",
                 [](TempTree& t, FaultySystem&) { t.Write("game/lucky.lab", "their file"); },
                 {{"lucky.lab", "their file"}},
                 "Cannot undo the Move to Trash of 1 Map: nothing was moved.\nlucky.lab is in "
                 "the game folder now.",
                 ""},
        // Between the look at the folder and the rename: the rename never replaces.
        GiveBack{"NameTakenRightBeforeTheFirstRename",
                 [](TempTree& t, FaultySystem& f) { WriteAt(t, f, 1, "lucky.lab"); },
                 {{"lucky.lab", "their file"}},
                 "",
                 "1 map could not come back from the Trash:\nlucky.rcm stays in the Trash: "
                 "lucky.lab: "},
        // lucky.lab, back by then, goes to the Trash again.
        GiveBack{"NameTakenRightBeforeTheDescriptorsRename",
                 [](TempTree& t, FaultySystem& f) { WriteAt(t, f, 2, "lucky.rcm"); },
                 {{"lucky.rcm", "their file"}},
                 "",
                 "1 map could not come back from the Trash:\nlucky.rcm stays in the Trash: "
                 "lucky.rcm: "},
        GiveBack{"FirstRenameRefused",
                 [](TempTree&, FaultySystem& f) {
                   f.FailAt(Operation::Rename, 1, "Device or resource busy");
                 },
                 {},
                 "",
                 "1 map could not come back from the Trash:\nlucky.rcm stays in the Trash: "
                 "lucky.lab: Device or resource busy."},
        GiveBack{"DescriptorsRenameRefused",
                 [](TempTree&, FaultySystem& f) {
                   f.FailAt(Operation::Rename, 2, "Device or resource busy");
                 },
                 {},
                 "",
                 "1 map could not come back from the Trash:\nlucky.rcm stays in the Trash: "
                 "lucky.rcm: Device or resource busy."}),
    [](const ::testing::TestParamInfo<GiveBack>& info) { return info.param.what; });

}  // namespace
}  // namespace vexim::testing
