// SPDX-License-Identifier: GPL-3.0-or-later
// Moves, deletes and refreshes while the file system fails one operation at a time: the k-th
// rename, delete, directory read or open, for every k the operation reaches. After every run no
// file is lost or changed, every map is whole in one folder, the error shown is the one the
// failure calls for, and a refresh shows what is on disk.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include <gtest/gtest.h>

#include "core/catalogue/refresh.h"
#include "core/catalogue/settings.h"
#include "core/operations/map_files.h"
#include "faulty_system.h"
#include "library_fixture.h"

namespace vexim::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

struct MapSpec {
  std::string key;
  std::string levelName;
  MapSide home;
  std::vector<FileSpec> files;  // the descriptor first
};

// Maps of several files each, names in mixed case, and files of no listed map beside them.
const std::vector<MapSpec>& Maps() {
  static const std::vector<MapSpec> maps = {
      {"A",
       "Alpha",
       GameSide,
       {{"a.rcm", Descriptor("Alpha")}, {"a.lab", "a-lab"}, {"A.itm", "a-itm"}}},
      {"B", "Bravo", GameSide, {{"B.RCM", Descriptor("Bravo")}, {"b.lab", "b-lab"}}},
      {"C",
       "Charlie",
       GameSide,
       {{"c.rcm", Descriptor("Charlie")},
        {"c.lab", "c-lab"},
        {"c.itm", "c-itm"},
        {"C.pal", "c-pal"}}},
      {"D", "Delta", GameSide, {{"d.rcm", Descriptor("Delta")}}},
      {"E", "Echo", BackupSide, {{"e.rcm", Descriptor("Echo")}, {"e.lab", "e-lab"}}},
      {"F",
       "Foxtrot",
       BackupSide,
       {{"f.rcm", Descriptor("Foxtrot")}, {"f.itm", "f-itm"}, {"F.lab", "f-lab"}}},
  };
  return maps;
}

const std::vector<FileSpec> kGameStrays = {{"readme", "no extension"}, {"b.old.lab", "not B's"}};
const std::vector<FileSpec> kBackupStrays = {{"notes.txt", "no descriptor"}};

const MapSpec* MapOfFile(const std::string& name) {
  for (const MapSpec& map : Maps()) {
    for (const FileSpec& file : map.files) {
      if (file.name == name) {
        return &map;
      }
    }
  }
  return nullptr;
}

enum class Action { MoveFromGame, MoveFromBackup, DeleteGame, DeleteBackup, Refresh };

struct Scenario {
  std::string name;
  Action action;
  std::vector<std::string> selected;  // keys of the rows the user selected
};

const std::vector<Scenario> kScenarios = {
    {"move to the backup", Action::MoveFromGame, {"A", "C", "D"}},
    {"move back to the game", Action::MoveFromBackup, {"E", "F"}},
    {"delete in the game folder", Action::DeleteGame, {"A", "B", "C"}},
    {"delete in the backup folder", Action::DeleteBackup, {"E", "F"}},
    {"refresh", Action::Refresh, {}},
};

const std::vector<std::pair<Operation, std::string>> kKinds = {
    {Operation::Rename, "rename"},
    {Operation::Delete, "delete"},
    {Operation::DirectoryRead, "directory read"},
    {Operation::FileOpen, "open"},
};

// Where each file is expected after a run (nothing: deleted), the error shown, and whether the
// operation ended early.
struct Outcome {
  std::map<std::string, std::optional<MapSide>> files;
  std::map<std::string, MapSide> rows;  // the side each map's row is on; absent: row gone
  std::vector<std::string> errors;
  bool stopped = false;
  std::optional<std::string> stillSelected;  // the row an ending error leaves selected
};

class FaultInjectionTest : public LibraryTest {
 protected:
  FaultInjectionTest() : LibraryTest(faulty) { library.settings.stockLevelsListed = false; }

  static inline FaultySystem faulty{platform::NativeSystem()};

  std::string Folder(MapSide side) const { return side == GameSide ? Game() : Backup(); }

  void Lay() {
    for (MapSide side : {GameSide, BackupSide}) {
      fs::remove_all(Folder(side));
      fs::create_directory(Folder(side));
    }
    tree.WriteAll("game", kGameStrays);
    tree.WriteAll("backup", kBackupStrays);
    for (const MapSpec& map : Maps()) {
      tree.WriteAll(map.home == GameSide ? "game" : "backup", map.files);
    }
  }

  void Select(MapSide side, const std::vector<std::string>& keys) {
    for (auto& row : List(side).rows) {
      row.selected = false;
    }
    for (const std::string& key : keys) {
      ASSERT_LT(Row(side, key), library.Side(side).keys.size()) << key;
      List(side).rows[Row(side, key)].selected = true;
    }
  }

  static MapSide SourceOf(Action action) {
    return action == Action::MoveFromBackup || action == Action::DeleteBackup ? BackupSide
                                                                              : GameSide;
  }

  // What a run must come to, worked out from which operation failed.
  Outcome Expect(const Scenario& scenario, bool met, const std::string& failed) {
    Outcome outcome;
    for (const MapSpec& map : Maps()) {
      for (const FileSpec& file : map.files) {
        outcome.files[file.name] = map.home;
      }
      outcome.rows[map.key] = map.home;
    }
    for (const FileSpec& file : kGameStrays) {
      outcome.files[file.name] = GameSide;
    }
    for (const FileSpec& file : kBackupStrays) {
      outcome.files[file.name] = BackupSide;
    }
    if (scenario.action == Action::Refresh) {
      return outcome;  // a refresh never changes a file
    }
    const MapSide source = SourceOf(scenario.action);
    const MapSide target = OtherSide(source);
    const std::string sourcePath = library.Directory(source);
    const bool moving =
        scenario.action == Action::MoveFromGame || scenario.action == Action::MoveFromBackup;
    // Rows are handled from the bottom up: the highest key first.
    std::vector<std::string> order = scenario.selected;
    std::sort(order.rbegin(), order.rend());

    auto handle = [&](const std::string& key, std::optional<MapSide> to) {
      for (const MapSpec& map : Maps()) {
        if (map.key == key) {
          for (const FileSpec& file : map.files) {
            outcome.files[file.name] = to;
          }
        }
      }
      if (to) {
        outcome.rows[key] = *to;
      } else {
        outcome.rows.erase(key);
      }
    };
    auto stop = [&](ErrorCode code, const std::string& selectedKey) {
      outcome.errors = {"error " + std::to_string(static_cast<unsigned>(code)) + " owner 1"};
      outcome.stopped = true;
      outcome.stillSelected = selectedKey;
    };

    if (!met) {
      for (const std::string& key : order) {
        handle(key, moving ? std::optional<MapSide>(target) : std::nullopt);
      }
      return outcome;
    }
    if (failed == "open " + sourcePath || failed == "read " + sourcePath) {
      stop(ErrorCode::kMapGone, order.front());  // the listing failed: no map can be found
      return outcome;
    }
    if (moving && failed == "open " + library.Directory(target)) {
      stop(ErrorCode::kCannotMove, order.front());
      return outcome;
    }
    const std::string file = failed.substr(failed.find(' ') + 1);
    const std::string name =
        file.starts_with(sourcePath + "/") ? file.substr(sourcePath.size() + 1) : std::string();
    const MapSpec* hit = MapOfFile(name);
    if (hit == nullptr) {
      ADD_FAILURE() << "a failure nobody planned for: " << failed;
      return outcome;
    }
    if (moving && failed.starts_with("rename ")) {
      // The maps before the one hit have moved; that one stays whole where it was.
      for (const std::string& key : order) {
        if (key == hit->key) {
          break;
        }
        handle(key, target);
      }
      stop(ErrorCode::kCannotMove, hit->key);
      return outcome;
    }
    if (!moving && failed.starts_with("delete ")) {
      // Reported, and the rest still goes: every selected map but the file that stayed and,
      // unless that was the descriptor itself, the descriptor kept for it, which keeps the
      // map's row, still selected.
      for (const std::string& key : order) {
        if (key != hit->key) {
          handle(key, std::nullopt);
        }
      }
      for (const FileSpec& other : hit->files) {
        outcome.files[other.name] = std::nullopt;
      }
      outcome.files[name] = source;
      outcome.files[hit->files.front().name] = source;
      outcome.errors = {"error 3 owner 1"};
      outcome.stillSelected = hit->key;
      return outcome;
    }
    ADD_FAILURE() << "a failure nobody planned for: " << failed;
    return outcome;
  }

  void CheckFiles(const Outcome& outcome) {
    const Files game = Snapshot(Game());
    const Files backup = Snapshot(Backup());
    std::map<std::string, std::string> contents;
    for (const MapSpec& map : Maps()) {
      for (const FileSpec& file : map.files) {
        contents[file.name] = file.contents;
      }
    }
    for (const auto& strays : {kGameStrays, kBackupStrays}) {
      for (const FileSpec& file : strays) {
        contents[file.name] = file.contents;
      }
    }
    for (const auto& [name, where] : outcome.files) {
      const bool inGame = game.contains(name);
      const bool inBackup = backup.contains(name);
      EXPECT_EQ(inGame, where == GameSide) << name;
      EXPECT_EQ(inBackup, where == BackupSide) << name;
      if (inGame) {
        EXPECT_EQ(game.at(name), contents[name]) << name << " changed";
      }
      if (inBackup) {
        EXPECT_EQ(backup.at(name), contents[name]) << name << " changed";
      }
    }
    for (const Files& folder : {game, backup}) {
      for (const auto& [name, bytes] : folder) {
        EXPECT_TRUE(outcome.files.contains(name)) << "a file nobody made: " << name;
      }
    }
    // Whatever is left of a map lies in one folder.
    for (const MapSpec& map : Maps()) {
      std::set<MapSide> sides;
      for (const FileSpec& file : map.files) {
        if (game.contains(file.name)) {
          sides.insert(GameSide);
        }
        if (backup.contains(file.name)) {
          sides.insert(BackupSide);
        }
      }
      EXPECT_LE(sides.size(), 1u) << "map " << map.key << " is split";
    }
  }

  void CheckRows(const Outcome& outcome) {
    for (MapSide side : {GameSide, BackupSide}) {
      const SideCatalogue& catalogue = library.Side(side);
      std::set<std::string> expected;
      for (const auto& [key, where] : outcome.rows) {
        if (where == side) {
          expected.insert(key);
        }
      }
      EXPECT_EQ(std::set<std::string>(catalogue.keys.begin(), catalogue.keys.end()), expected);
      ASSERT_EQ(catalogue.keys.size(), catalogue.names.size());
      for (std::size_t row = 0; row < catalogue.keys.size(); ++row) {
        for (const MapSpec& map : Maps()) {
          if (map.key == catalogue.keys[row]) {
            EXPECT_EQ(catalogue.names[row], map.levelName) << "row " << row;
          }
        }
      }
      EXPECT_EQ(List(side).Texts(), catalogue.names);
    }
  }

  // A refresh without faults lists exactly the maps whose descriptors are on disk, in order.
  void CheckRefreshMatchesDisk() {
    ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
    for (MapSide side : {GameSide, BackupSide}) {
      std::vector<std::string> keys;
      std::vector<std::string> names;
      for (const MapSpec& map : Maps()) {
        if (Exists(Folder(side) + map.files.front().name)) {
          keys.push_back(map.key);
          names.push_back(map.levelName);
        }
      }
      EXPECT_EQ(library.Side(side).keys, keys);
      EXPECT_EQ(List(side).Texts(), names);
    }
  }
};

TEST_F(FaultInjectionTest, EveryFailureLosesNothingAndShowsItsError) {
  int faultPoints = 0;
  for (const Scenario& scenario : kScenarios) {
    for (const auto& [kind, kindName] : kKinds) {
      for (int k = 1;; ++k) {
        ASSERT_LT(k, 200) << "the failures never stop being met";
        SCOPED_TRACE(scenario.name + ", failing " + kindName + " " + std::to_string(k));
        Lay();
        faulty.FailAt(kind, 0);
        ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
        const MapSide source = SourceOf(scenario.action);
        Select(source, scenario.selected);
        userInterface.log.clear();

        faulty.FailAt(kind, k);
        RefreshResult refreshed = RefreshResult::kDone;
        switch (scenario.action) {
          case Action::MoveFromGame:
            MoveMaps(library, GameSide);
            break;
          case Action::MoveFromBackup:
            MoveMaps(library, BackupSide);
            break;
          case Action::DeleteGame:
          case Action::DeleteBackup:
            DeleteMaps(library);
            break;
          case Action::Refresh:
            refreshed = RefreshCatalogue(library);
            break;
        }
        const bool met = faulty.Failed();
        const std::string failed = faulty.FailedOperation();
        faulty.FailAt(kind, 0);
        faultPoints += met ? 1 : 0;
        SCOPED_TRACE(met ? "failed: " + failed : std::string("nothing failed"));

        const Outcome outcome = Expect(scenario, met, failed);
        CheckFiles(outcome);
        if (scenario.action == Action::Refresh) {
          // Neither folder can be opened: 1 or 2; a descriptor or a step of the listing: the
          // refresh shows what it could read and nothing else.
          RefreshResult expected = RefreshResult::kDone;
          if (met && failed == "open " + library.Directory(GameSide)) {
            expected = RefreshResult::kNoGameDirectory;
          } else if (met && failed == "open " + library.Directory(BackupSide)) {
            expected = RefreshResult::kNoBackupDirectory;
          }
          EXPECT_EQ(refreshed, expected);
          for (MapSide side : {GameSide, BackupSide}) {
            EXPECT_EQ(List(side).Texts(), library.Side(side).names);
            for (const std::string& key : library.Side(side).keys) {
              EXPECT_EQ(outcome.rows.at(key), side) << key;
            }
          }
        } else {
          CheckRows(outcome);
          EXPECT_EQ(userInterface.Errors(), outcome.errors);
          EXPECT_EQ(userInterface.mainWindowEnabled, !outcome.stopped);
          EXPECT_FALSE(userInterface.busyCursor);
          if (outcome.stillSelected) {
            EXPECT_TRUE(
                library.userInterface.List(source).IsSelected(Row(source, *outcome.stillSelected)));
          }
        }
        CheckRefreshMatchesDisk();
        if (!met) {
          break;
        }
      }
    }
  }
  RecordProperty("fault_points", faultPoints);
  std::cout << "fault points tried: " << faultPoints << "\n";
  EXPECT_GT(faultPoints, 0);
}

// The settings file under failing opens and a failing replacement: a valid file is never
// changed, an invalid one is either left as it was or replaced whole, a missing one is either
// still missing or written whole, and no temporary file is left behind.
class SettingsFaultTest : public ::testing::Test {
 protected:
  SettingsFaultTest() : before_(platform::NativeSystem().CurrentDirectory()) {
    EXPECT_TRUE(platform::NativeSystem().ChangeDirectory(tree.root()));
  }
  ~SettingsFaultTest() override { EXPECT_TRUE(platform::NativeSystem().ChangeDirectory(before_)); }

  FaultySystem faulty{platform::NativeSystem()};
  TempTree tree;

 private:
  std::string before_;
};

TEST_F(SettingsFaultTest, LoadingKeepsTheUsersFileWhateverFails) {
  Settings defaults;
  defaults.gameDirectory = "default-game";
  defaults.backupDirectory = "default-backup";
  Settings users = defaults;
  users.gameDirectory = "/home/u/game";
  users.exitOnLaunch = true;
  const std::string valid = SaveSettings(users);
  const std::vector<std::pair<std::string, std::optional<std::string>>> files = {
      {"valid", valid},
      {"invalid", std::string("VEXIM\r\nVERSION 7\r\n")},
      {"junk", std::string{'\x7f', 'E', 'L', 'F', '\0', '\x01', '\xff', '\xfe', '\x1a', 'V'}},
      {"missing", std::nullopt},
  };
  int faultPoints = 0;
  for (const auto& [label, contents] : files) {
    for (Operation kind : {Operation::FileOpen, Operation::Replace}) {
      for (int k = 1;; ++k) {
        ASSERT_LT(k, 20);
        SCOPED_TRACE(label + " file, failing operation " + std::to_string(k));
        std::filesystem::remove(tree.Path("Vexim.ini"));
        if (contents) {
          tree.Write("Vexim.ini", *contents);
        }
        Settings settings = defaults;
        faulty.FailAt(kind, k);
        LoadSettings(faulty, settings);
        const bool met = faulty.Failed();
        faulty.FailAt(kind, 0);
        faultPoints += met ? 1 : 0;

        const Files folder = Snapshot(tree.root());
        ASSERT_LE(folder.size(), 1u) << "a temporary file was left behind";
        if (label == "valid") {
          EXPECT_EQ(folder.at("Vexim.ini"), valid);
          // Read when it could be opened; else the defaults stay.
          EXPECT_EQ(settings.gameDirectory, met && kind == Operation::FileOpen
                                                ? defaults.gameDirectory
                                                : users.gameDirectory);
        } else if (folder.contains("Vexim.ini")) {
          const std::string& now = folder.at("Vexim.ini");
          EXPECT_TRUE(now == SaveSettings(settings) || (contents && now == *contents)) << now;
        }
        if (!met) {
          if (label != "valid") {
            EXPECT_EQ(folder.at("Vexim.ini"), SaveSettings(settings));
          }
          break;
        }
      }
    }
  }
  RecordProperty("fault_points", faultPoints);
  std::cout << "settings fault points tried: " << faultPoints << "\n";
}

}  // namespace
}  // namespace vexim::testing
