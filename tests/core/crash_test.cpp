// SPDX-License-Identifier: GPL-3.0-or-later
// Every operation stopped dead at every step it takes on the disk, then the next start's
// recovery: each map is whole on exactly one side, no file is lost, no byte changed, and no
// temporary folder or journal is left.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/refresh.h"
#include "core/encoding.h"
#include "core/install/loose_files.h"
#include "core/install/map_install.h"
#include "core/operations/history.h"
#include "core/operations/journal.h"
#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/operations/recovery.h"
#include "core/operations/trash.h"
#include "core/operations/undo.h"
#include "core/sets/map_set_plan.h"
#include "crashing_system.h"
#include "fake_trash.h"
#include "fake_user_interface.h"
#include "temp_tree.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

// One run of the program over a tree of folders: its state folder, a system that can be made
// to stop dead, a Trash above it whose every step can be the last, and a library on them.
struct ProgramRun {
  ProgramRun(const TempTree& tree, const std::vector<std::string>& refusedByTrash = {})
      : system(platform::NativeSystem(), tree.Path("state"), tree.MakeFolder("graveyard")),
        trash(system, tree.Path("trash")),
        library(trash, userInterface) {
    for (const std::string& name : refusedByTrash) {
      trash.RefuseFile(name);
    }
    library.settings.gameDirectory = tree.Path("game");
    library.settings.backupDirectory = tree.Path("backup");
    library.settings.stockLevelsListed = false;
  }

  std::size_t Row(MapSide side, const std::string& key) {
    const std::vector<std::string>& keys = library.Side(side).keys;
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
  }

  CrashingSystem system;
  FakeTrashSystem trash;
  FakeUserInterface userInterface;
  Library library;
};

// A map's files, by the side they start on.
struct StartingMap {
  MapSide side;
  Files files;
};

struct Operation {
  const char* name;
  std::vector<StartingMap> maps{};
  Files others{};  // files on the backup side that belong to no map of the test
  // Runs the operation; the run has just refreshed its lists.
  std::function<void(ProgramRun&, const TempTree&)> run{};
  // Maps the operation deletes: whole or gone after the recovery.
  std::vector<std::string> deletable{};
  // Maps that come from the downloads folder: whole in the game folder or not there at all.
  std::vector<Files> installable{};
  // Runs before the operation, never stopped: what the operation takes back.
  std::function<void(ProgramRun&, const TempTree&)> prepare{};
  // Files the Trash does not take, in every run.
  std::vector<std::string> refusedByTrash{};
  // Files the preparation puts into the game folder, which belong to no map of the test.
  Files othersInGame{};
  // A map whose file the Trash refuses: stopped while the files of it that had gone come back,
  // it stays split between its folder and the Trash, where the recovery cannot follow them (the
  // journal is written before the Trash gives their places), and is reported; nothing is lost.
  std::string maySplitIfReported{};
  // Whether every .trashinfo left belongs to a file in the Trash: the way back removes each
  // info with its file, where a move to the Trash may be stopped between making the info and
  // moving the file, as the desktop's own library may.
  bool noInfoWithoutItsFile{};
};

Files MapFiles(const std::string& stem, const std::string& level) {
  return {{stem + ".rcm", Descriptor(level)},
          {stem + ".lab", stem + " lab"},
          {stem + ".itm", stem + " itm"}};
}

std::vector<StartingMap> FiveInTheGame() {
  std::vector<StartingMap> maps;
  for (const char* stem : {"alpha", "bravo", "canyon", "delta", "echo"}) {
    maps.push_back({GameSide, MapFiles(stem, stem)});
  }
  maps.push_back({BackupSide, MapFiles("zulu", "Zulu")});
  return maps;
}

// The set of alpha and bravo, which stay in the game folder, and zulu, which comes in from the
// backup folder: canyon, delta and echo go out.
MapSet AlphaBravoZulu() {
  MapSet set{"LAN", {}};
  for (const auto& [stem, level] :
       {std::pair{"alpha", "alpha"}, {"bravo", "bravo"}, {"zulu", "Zulu"}}) {
    MapSet::Map map{level, {}};
    for (const auto& [name, bytes] : MapFiles(stem, level)) {
      platform::Sha256 hasher;
      hasher.Update(bytes.data(), bytes.size());
      const auto digest = hasher.Finish();
      map.files.push_back(
          {name, bytes.size(),
           Hex(std::string_view(reinterpret_cast<const char*>(digest->data()), 32))});
    }
    set.maps.push_back(std::move(map));
  }
  return set;
}

// Waits until the system marks the folder's entries, which it does once the folder's change
// time has settled; true where it does (Windows marks none).
bool WaitUntilMarked(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return true;
#else
  auto folder = platform::NativeSystem().OpenDirectory(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (folder && !folder->EntriesMark() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return folder && folder->EntriesMark().has_value();
#endif
}

void SwitchToAlphaBravoZulu(ProgramRun& run) {
  ApplyMapSet(run.library, PlanMapSet(run.library, AlphaBravoZulu()));
}

void SelectAll(ProgramRun& run, MapSide side) {
  std::vector<std::size_t> rows(run.library.Side(side).keys.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    rows[row] = row;
  }
  (side == GameSide ? run.userInterface.game : run.userInterface.backup).Select(rows);
}

std::vector<Operation> Operations() {
  std::vector<Operation> operations;
  operations.push_back({"Move",
                        FiveInTheGame(),
                        {},
                        [](ProgramRun& run, const TempTree&) {
                          SelectAll(run, GameSide);
                          MoveMaps(run.library, GameSide);
                        },
                        {},
                        {}});
  // canyon.lab is taken in the backup folder by a file of no map here: the move stops there.
  operations.push_back({"MoveStoppedByAClash",
                        FiveInTheGame(),
                        {{"canyon.lab", "not ours"}},
                        [](ProgramRun& run, const TempTree&) {
                          SelectAll(run, GameSide);
                          MoveMaps(run.library, GameSide);
                        },
                        {},
                        {}});
  // The move, then its undo: stopped in either, every map is whole on one side.
  operations.push_back({"UndoOfAMove",
                        FiveInTheGame(),
                        {},
                        [](ProgramRun& run, const TempTree&) {
                          SelectAll(run, GameSide);
                          MoveMaps(run.library, GameSide);
                          UndoLastStep(run.library);
                          // Refused only where the system had stopped dead before it.
                          EXPECT_TRUE(run.system.Dead() || run.userInterface.undoRefusals.empty());
                        },
                        {},
                        {}});
  // canyon, delta and echo go out, zulu comes in: two moves of one switch.
  operations.push_back({"SwitchToAMapSet",
                        FiveInTheGame(),
                        {},
                        [](ProgramRun& run, const TempTree&) { SwitchToAlphaBravoZulu(run); },
                        {},
                        {}});
  // The same switch from the lists a scan kept, once the folders have settled: one journal for
  // the maps going both ways.
  operations.push_back({"SwitchToAMapSetUnderOneJournal",
                        FiveInTheGame(),
                        {},
                        [](ProgramRun& run, const TempTree& tree) {
                          ASSERT_TRUE(WaitUntilMarked(tree.Path("game")));
                          ASSERT_TRUE(WaitUntilMarked(tree.Path("backup")));
                          ASSERT_EQ(RefreshCatalogue(run.library), RefreshResult::kDone);
                          SwitchToAlphaBravoZulu(run);
                        },
                        {},
                        {}});
  // The switch, then its undo.
  operations.push_back({"UndoOfASwitchToAMapSet",
                        FiveInTheGame(),
                        {},
                        [](ProgramRun& run, const TempTree&) {
                          SwitchToAlphaBravoZulu(run);
                          UndoLastStep(run.library);
                          EXPECT_TRUE(run.system.Dead() || run.userInterface.undoRefusals.empty());
                        },
                        {},
                        {}});
  // canyon stays: a folder of the map's name cannot be deleted as a file, and the map's
  // descriptor goes only once everything else of it has.
  std::vector<StartingMap> withCanyonAlone = FiveInTheGame();
  withCanyonAlone[2].files = {{"canyon.rcm", Descriptor("Canyon")}};
  Operation remove{"DeleteWithAFailingFile",
                   withCanyonAlone,
                   {},
                   [](ProgramRun& run, const TempTree& tree) {
                     tree.MakeFolder("game/canyon.dat");
                     SelectAll(run, GameSide);
                     DeleteMaps(run.library);
                   },
                   {"alpha", "bravo", "delta", "echo"},
                   {}};
  operations.push_back(remove);
  // canyon's descriptor is refused after its other files went: they come back.
  operations.push_back({.name = "Trash",
                        .maps = FiveInTheGame(),
                        .run =
                            [](ProgramRun& run, const TempTree&) {
                              SelectAll(run, GameSide);
                              (void)TrashMaps(run.library);
                            },
                        .refusedByTrash = {"canyon.rcm"},
                        .maySplitIfReported = "canyon"});
  // The five maps come back from the Trash; canyon's name is taken meanwhile, so it stays.
  const auto trashed = std::make_shared<std::vector<TrashedMap>>();
  operations.push_back(
      {.name = "Restore",
       .maps = FiveInTheGame(),
       .run = [trashed](ProgramRun& run,
                        const TempTree&) { (void)RestoreTrashedMaps(run.library, *trashed); },
       .prepare =
           [trashed](ProgramRun& run, const TempTree& tree) {
             SelectAll(run, GameSide);
             *trashed = TrashMaps(run.library);
             ASSERT_EQ(trashed->size(), 5u);
             tree.Write("game/canyon.lab", "not ours");
           },
       .othersInGame = {{"canyon.lab", "not ours"}},
       .noInfoWithoutItsFile = true});
  operations.push_back({"Install",
                        {{BackupSide, MapFiles("zulu", "Zulu")}},
                        {},
                        [](ProgramRun& run, const TempTree& tree) {
                          std::vector<std::string> paths;
                          for (const char* name : {"fox.rcm", "fox.lab", "golf.rcm", "golf.lab"}) {
                            paths.push_back(tree.Path(std::string("downloads/") + name));
                          }
                          LooseFileSource planned(run.library.system, paths);
                          auto plan = PlanInstall(run.library.system, planned,
                                                  InstallFoldersOf(run.library, GameSide));
                          ASSERT_TRUE(plan.ok());
                          LooseFileSource source(run.library.system, paths);
                          (void)InstallMaps(run.library, source, plan.value());
                        },
                        {},
                        {{{"fox.rcm", Descriptor("Fox")}, {"fox.lab", "fox lab"}},
                         {{"golf.rcm", Descriptor("Golf")}, {"golf.lab", "golf lab"}}}});
  return operations;
}

struct CrashCase {
  std::size_t operation;
  bool powerCut;
};

std::string CaseName(const ::testing::TestParamInfo<CrashCase>& info) {
  return std::string(Operations()[info.param.operation].name) +
         (info.param.powerCut ? "_PowerCut" : "_Crash");
}

// The steps every crash test shares.
class CrashSteps : public ::testing::Test {
 protected:
  // Lays the operation's files out in a fresh tree.
  static void LayOut(const TempTree& tree, const Operation& operation) {
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    tree.MakeFolder("downloads");
    for (const StartingMap& map : operation.maps) {
      for (const auto& [name, bytes] : map.files) {
        tree.Write((map.side == GameSide ? "game/" : "backup/") + name, bytes);
      }
    }
    for (const auto& [name, bytes] : operation.others) {
      tree.Write("backup/" + name, bytes);
    }
    for (const Files& map : operation.installable) {
      for (const auto& [name, bytes] : map) {
        tree.Write("downloads/" + name, bytes);
      }
    }
  }

  // Whether the operation, and the first recovery, were stopped before they were done.
  struct Stops {
    bool operation = false;
    bool recovery = false;
    // What the last start told the user it had finished.
    std::string told;
  };

  // Runs the operation until it has made `changes` changes to the disk (all of them where it
  // makes fewer), then starts afresh and recovers (the first start stopped too, after
  // `recoveryChanges`, where given), then once more in full.
  static Stops CrashAndRecover(
      const TempTree& tree, const Operation& operation, std::optional<int> changes, bool powerCut,
      std::optional<int> recoveryChanges = std::nullopt,
      const std::function<void()>& meanwhile = [] {}) {
    Stops stops;
    {
      ProgramRun first(tree, operation.refusedByTrash);
      if (RefreshCatalogue(first.library) != RefreshResult::kDone) {
        ADD_FAILURE() << "the folders could not be listed";
        return stops;
      }
      if (operation.prepare) {
        operation.prepare(first, tree);
        if (changes) {
          *changes += first.system.Changes();
        }
      }
      first.system.CrashAfter(changes, powerCut);
      operation.run(first, tree);
      stops.operation = first.system.Crashed();
      if (!stops.operation && powerCut) {
        // The power goes right after the operation: what it left must be durable by then.
        first.system.CrashAfter(first.system.Changes(), true);
        first.system.Change();
      }
    }
    meanwhile();
    if (recoveryChanges) {
      // The start-up after it is stopped too, in the middle of its recovery.
      ProgramRun second(tree, operation.refusedByTrash);
      second.system.CrashAfter(recoveryChanges, powerCut);
      RecoverInterruptedWork(second.library);
      stops.recovery = second.system.Crashed();
    }
    ProgramRun next(tree, operation.refusedByTrash);
    RecoverInterruptedWork(next.library);
    stops.told = next.userInterface.recovery;
    return stops;
  }

  // The files in the Trash by the names they had: the Trash gives a name of its own ("-0001")
  // only to a file whose name it already holds.
  static Files TrashedFiles(const TempTree& tree) {
    Files trash;
    for (auto& [name, bytes] : Snapshot(tree.Path("trash/files"))) {
      const std::size_t dash = name.rfind("-0");
      const std::string original = dash == std::string::npos ? name : name.substr(0, dash);
      EXPECT_TRUE(trash.emplace(original, bytes).second) << "twice in the Trash: " << original;
    }
    return trash;
  }

  // Every file in the Trash has its .trashinfo, which names where it was. It may be empty
  // where the stop came between the file's move and the writing of its info, which the desktop's
  // library does in that order, and after a power cut, as that library does not sync it.
  static void ExpectInfos(const TempTree& tree, const Operation& operation) {
    Files infos = Snapshot(tree.Path("trash/info"));
    for (const auto& [name, bytes] : Snapshot(tree.Path("trash/files"))) {
      const auto info = infos.find(name + ".trashinfo");
      if (info == infos.end()) {
        ADD_FAILURE() << name << " is in the Trash without its .trashinfo";
        continue;
      }
      const std::size_t dash = name.rfind("-0");
      const std::string original = dash == std::string::npos ? name : name.substr(0, dash);
      if (!info->second.empty()) {
        EXPECT_NE(info->second.find(TrashInfoPathLine(tree.Path("game/" + original))),
                  std::string::npos)
            << info->second;
      }
      infos.erase(info);
    }
    if (operation.noInfoWithoutItsFile) {
      EXPECT_EQ(infos, Files{}) << "a .trashinfo without its file";
    }
  }

  // Each map of the operation is whole on one side (or gone, where it may be), and leaves the
  // sides: what stays in them belongs to no map of the operation.
  static void TakeMapsWhole(const Operation& operation, Files& game, Files& backup, Files& trash,
                            const std::string& told) {
    const auto takeWhole = [&](const Files& files, bool mayBeGone, bool maySplit) {
      const auto onSide = [&](Files& side) {
        std::size_t found = 0;
        for (const auto& [name, bytes] : files) {
          if (auto file = side.find(name); file != side.end() && file->second == bytes) {
            ++found;
          }
        }
        return found;
      };
      const std::size_t inGame = onSide(game);
      const std::size_t inBackup = onSide(backup);
      const std::size_t inTrash = onSide(trash);
      const std::size_t found = inGame + inBackup + inTrash;
      const bool split = found == files.size() && inGame > 0 && inTrash > 0 && inBackup == 0;
      const bool whole =
          (found == files.size() && (inGame == found || inBackup == found || inTrash == found)) ||
          (mayBeGone && found == 0) || (maySplit && split);
      if (split) {
        EXPECT_NE(told.find("could not be made whole"), std::string::npos)
            << "split, and not told: " << told;
      }
      EXPECT_TRUE(whole) << files.begin()->first << ": " << inGame << " files in the game folder, "
                         << inBackup << " in the backup folder, " << inTrash << " in the Trash, of "
                         << files.size();
      for (const auto& [name, bytes] : files) {
        for (Files* side : {&game, &backup, &trash}) {
          if (auto file = side->find(name); file != side->end() && file->second == bytes) {
            side->erase(file);
            break;
          }
        }
      }
    };
    for (const StartingMap& map : operation.maps) {
      const std::string stem =
          map.files.begin()->first.substr(0, map.files.begin()->first.find('.'));
      takeWhole(map.files,
                std::find(operation.deletable.begin(), operation.deletable.end(), stem) !=
                    operation.deletable.end(),
                stem == operation.maySplitIfReported);
    }
    for (const Files& map : operation.installable) {
      takeWhole(map, true, false);
    }
  }

  static void ExpectWhole(const TempTree& tree, const Operation& operation, const std::string& when,
                          const std::string& told = {}) {
    SCOPED_TRACE(when);
    Files game = Snapshot(tree.Path("game"));
    Files backup = Snapshot(tree.Path("backup"));
    Files trash = TrashedFiles(tree);
    ExpectInfos(tree, operation);
    TakeMapsWhole(operation, game, backup, trash, told);
    for (const Files& map : operation.installable) {
      EXPECT_EQ(backup.count(map.begin()->first), 0u) << "installed into the wrong folder";
    }
    // What is left belongs to no map of the test, and stays as it was.
    std::erase_if(game, [](const auto& file) { return file.first == "canyon.dat/"; });
#ifdef _WIN32
    // Wine gives a file no birth time of its own (it tells its change time for it): a file the
    // install was writing when it stopped cannot be told there from a new one given its number,
    // so it stays, and its folder is named. Windows keeps the time a file was made.
    if (told.find("could not be removed") != std::string::npos) {
      std::erase_if(game, [](const auto& file) { return file.first.starts_with(kStagingPrefix); });
    }
#endif
    EXPECT_EQ(game, operation.othersInGame) << "left in the game folder" << told;
    EXPECT_EQ(backup, operation.others) << "left in the backup folder";
    EXPECT_EQ(trash, Files{}) << "left in the Trash";
    const Files state = Snapshot(tree.Path("state"));
    for (const auto& [name, bytes] : state) {
      EXPECT_FALSE(name.ends_with(kJournalExtension)) << "a journal stayed: " << name;
    }
  }
};

class CrashTest : public CrashSteps, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashTest, EveryMapIsWholeOnOneSideAfterTheRecovery) {
  const Operation operation = Operations()[GetParam().operation];
  int changes = 0;
  for (bool stopped = true; stopped; ++changes) {
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    LayOut(tree, operation);
    const Stops stops = CrashAndRecover(tree, operation, changes, GetParam().powerCut);
    stopped = stops.operation;
    ExpectWhole(tree, operation, "stopped after " + std::to_string(changes) + " changes",
                stops.told);
    if (::testing::Test::HasFailure()) {
      return;  // one broken step is enough to read
    }
  }
  EXPECT_GT(changes, 3) << "the operation made hardly any change";
}

// Each named operation (every one where none is named), stopped by a crash and by a power cut.
std::vector<CrashCase> CasesOf(const std::vector<std::string>& names = {}) {
  std::vector<CrashCase> cases;
  const std::vector<Operation> operations = Operations();
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (names.empty() || std::find(names.begin(), names.end(), operations[i].name) != names.end()) {
      cases.push_back({i, false});
      cases.push_back({i, true});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashTest, ::testing::ValuesIn(CasesOf()), CaseName);

// Another program at work between the stop and the next start: it puts files of its own under
// the names of one map's files, beside them where a name is free, or in their place, in both
// folders and in an install's temporary folder. The recovery never moves or deletes one of
// them, and loses no file of the operation's; the maps the stranger left alone end whole.
enum class Stranger { kAdds, kReplaces };

struct StrangerCase {
  std::size_t operation;
  bool powerCut;
  Stranger stranger;
};

std::string StrangerCaseName(const ::testing::TestParamInfo<StrangerCase>& info) {
  return std::string(Operations()[info.param.operation].name) +
         (info.param.powerCut ? "_PowerCut" : "_Crash") +
         (info.param.stranger == Stranger::kAdds ? "_Adds" : "_Replaces");
}

class StrangerCrashTest : public CrashSteps, public ::testing::WithParamInterface<StrangerCase> {
 protected:
  struct StrangerFile {
    std::string path;
    std::string bytes;
    platform::FileStamp stamp;
  };

  // The folders the stranger works in: both map folders and any install folder in them.
  static std::vector<std::string> Folders(const TempTree& tree) {
    std::vector<std::string> folders = {tree.Path("game"), tree.Path("backup")};
    for (const auto& [name, bytes] : Snapshot(tree.Path("game"))) {
      if (name.starts_with(kStagingPrefix)) {
        folders.push_back(tree.Path("game/" + name.substr(0, name.size() - 1)));
      }
    }
    return folders;
  }

  static std::vector<StrangerFile> Meddle(const TempTree& tree, const Files& map,
                                          Stranger stranger) {
    std::vector<StrangerFile> files;
    for (const std::string& folder : Folders(tree)) {
      for (const auto& [name, bytes] : map) {
        const std::string path = platform::JoinPath(folder, name);
        const bool there = Exists(path);
        if (there != (stranger == Stranger::kReplaces)) {
          continue;
        }
        const std::string theirs = "the stranger's " + name + " in " + folder;
        if (there) {
          std::remove(path.c_str());
        }
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
          ADD_FAILURE() << "cannot write " << path;
          continue;
        }
        std::fwrite(theirs.data(), 1, theirs.size(), file);
        std::fclose(file);
        const auto stamp = platform::StampAt(platform::NativeSystem(), path);
        if (!stamp) {
          ADD_FAILURE() << "no stamp for " << path;
          continue;
        }
        files.push_back({path, theirs, *stamp});
      }
    }
    return files;
  }
};

TEST_P(StrangerCrashTest, TheRecoveryTouchesOnlyWhatTheOperationTookOrWrote) {
  const Operation operation = Operations()[GetParam().operation];
  // The map the stranger meddles with, and the others.
  const bool installs = !operation.installable.empty();
  Files touched;
  if (installs) {
    touched = operation.installable.front();
  }
  for (const StartingMap& map : operation.maps) {
    if (!installs && map.files.begin()->first.starts_with("canyon.")) {
      touched = map.files;
    }
  }
  int changes = 0;
  for (bool stopped = true; stopped; ++changes) {
    SCOPED_TRACE("stopped after " + std::to_string(changes) + " changes");
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    LayOut(tree, operation);
    std::vector<StrangerFile> theirs;
    const Stops stops =
        CrashAndRecover(tree, operation, changes, GetParam().powerCut, std::nullopt,
                        [&] { theirs = Meddle(tree, touched, GetParam().stranger); });
    stopped = stops.operation;
    for (const StrangerFile& file : theirs) {
      EXPECT_EQ(ReadWhole(file.path), file.bytes) << "the stranger's " << file.path << "\n"
                                                  << stops.told;
      EXPECT_EQ(platform::StampAt(platform::NativeSystem(), file.path), file.stamp)
          << "the stranger's " << file.path << " was moved or replaced";
    }
    // No file of the operation's is lost where the stranger only added files beside them.
    if (GetParam().stranger == Stranger::kAdds) {
      for (const auto& [name, bytes] : touched) {
        const bool deletable =
            std::find(operation.deletable.begin(), operation.deletable.end(),
                      name.substr(0, name.find('.'))) != operation.deletable.end();
        bool found = false;
        for (const std::string& folder : Folders(tree)) {
          for (const auto& [entry, content] : Snapshot(folder)) {
            found = found || content == bytes;
          }
        }
        for (const auto& [entry, content] : Snapshot(tree.Path("trash/files"))) {
          found = found || content == bytes;
        }
        EXPECT_TRUE(found || deletable || installs) << name << " of the operation's is lost";
      }
    }
    // Every other map is whole on one side, as without a stranger.
    Operation others = operation;
    std::erase_if(others.maps, [&](const StartingMap& map) {
      return map.files.begin()->first == touched.begin()->first;
    });
    if (installs) {
      others.installable.erase(others.installable.begin());
    }
    Files game = Snapshot(tree.Path("game"));
    Files backup = Snapshot(tree.Path("backup"));
    Files trash = TrashedFiles(tree);
    TakeMapsWhole(others, game, backup, trash, stops.told);
    for (const auto& [name, bytes] : Snapshot(tree.Path("state"))) {
      EXPECT_FALSE(name.ends_with(kJournalExtension)) << "a journal stayed: " << name;
    }
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
}

std::vector<StrangerCase> StrangerCases() {
  std::vector<StrangerCase> cases;
  for (const CrashCase& crash : CasesOf()) {
    for (const Stranger stranger : {Stranger::kAdds, Stranger::kReplaces}) {
      cases.push_back({crash.operation, crash.powerCut, stranger});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, StrangerCrashTest, ::testing::ValuesIn(StrangerCases()),
                         StrangerCaseName);

class RecoveryCrashTest : public CrashTest {};

// The start-up that recovers is stopped too, at every step of its own, halfway into the
// operation.
TEST_P(RecoveryCrashTest, ARecoveryStoppedDeadIsFinishedByTheNextStart) {
  const Operation operation = Operations()[GetParam().operation];
  int recoveryChanges = 0;
  for (bool stopped = true; stopped; ++recoveryChanges) {
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    LayOut(tree, operation);
    const Stops stops = CrashAndRecover(tree, operation, 9, GetParam().powerCut, recoveryChanges);
    stopped = stops.recovery;
    ExpectWhole(tree, operation,
                "recovery stopped after " + std::to_string(recoveryChanges) + " changes",
                stops.told);
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
  EXPECT_GT(recoveryChanges, 3) << "the recovery made hardly any change";
}

INSTANTIATE_TEST_SUITE_P(Move, RecoveryCrashTest, ::testing::ValuesIn(CasesOf({"Move"})), CaseName);
// Halfway into a move to the Trash, and into the way back, whose recovery removes the
// .trashinfo of each file back in its folder.
INSTANTIATE_TEST_SUITE_P(Trash, RecoveryCrashTest,
                         ::testing::ValuesIn(CasesOf({"Trash", "Restore"})), CaseName);

}  // namespace
}  // namespace vexim::testing
