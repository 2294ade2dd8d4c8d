// SPDX-License-Identifier: GPL-3.0-or-later
// Maps moved to the Trash whole or not at all, and given back whole, against a Trash in the
// test's own folder.

#include <filesystem>
#include <ostream>

#include "core/operations/journal.h"
#include "core/operations/recovery.h"
#include "core/operations/trash.h"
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

class TrashTest : private TrashFolder, public LibraryTest {
 protected:
  TrashTest() : LibraryTest(trash) {}

  FakeTrashSystem& Trash() { return trash; }
  Files TrashFiles() { return Snapshot(trash.FilesFolder()); }
  Files TrashInfos() { return Snapshot(trash.InfoFolder()); }
  std::vector<std::string>& Keys(MapSide side) { return library.Side(side).keys; }
  // Another file put at `path` in the Trash's files/, as another program's would lie there.
  void ReplaceInTrash(const std::string& path, const std::string& bytes) {
    std::filesystem::remove(path);
    trashTree.Write("Trash/files/" + path.substr(trash.FilesFolder().size() + 1), bytes);
  }

  // lucky (two files) and zed in the game folder, listed, both selected.
  void TwoMapsSelected() {
    tree.WriteAll("game", {{"lucky.rcm", Descriptor("Lucky")},
                           {"lucky.lab", "lucky lab"},
                           {"zed.rcm", Descriptor("Zed")}});
    Refresh();
    List(GameSide).Select({Row(GameSide, "LUCKY"), Row(GameSide, "ZED")});
    userInterface.log.clear();
  }

  // Every file in the Trash with its .trashinfo: the original path, percent-encoded, and a
  // deletion date.
  void ExpectInfosOf(const std::vector<TrashedMap>& maps) {
    const Files infos = TrashInfos();
    std::size_t files = 0;
    for (const TrashedMap& map : maps) {
      for (const TrashedMapFile& file : map.files) {
        ++files;
        EXPECT_EQ(file.trashed.info, platform::TrashInfoPathOf(file.trashed.path));
        const std::string name = file.trashed.info.substr(trash.InfoFolder().size() + 1);
        ASSERT_TRUE(infos.contains(name)) << name;
        const std::string& text = infos.at(name);
        EXPECT_TRUE(text.starts_with("[Trash Info]\n")) << text;
        EXPECT_NE(
            text.find("\n" + TrashInfoPathLine(platform::JoinPath(map.folder, file.name)) + "\n"),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("\nDeletionDate="), std::string::npos) << text;
      }
    }
    EXPECT_EQ(infos.size(), files);
  }
};

struct TrashCase {
  const char* what;
  bool noTrash = false;
  std::vector<std::string> refused{};  // names the Trash does not take
  bool stockAbove = false;             // a stock level selected above the two maps
  Files gameAfter{};
  Files trashAfter{};
  std::vector<std::string> keysAfter{};     // the game side's keys, stock levels left out
  std::vector<std::string> selectedKeys{};  // the game side's rows still selected
  std::string problem{};                    // the message about the Trash; empty: none
  std::vector<std::string> errors{};
};

void PrintTo(const TrashCase& c, std::ostream* os) {
  *os << c.what;
}

class TrashMapsTest : public TrashTest, public ::testing::WithParamInterface<TrashCase> {};

const Files kLucky = {{"lucky.rcm", Descriptor("Lucky")}, {"lucky.lab", "lucky lab"}};
const Files kZed = {{"zed.rcm", Descriptor("Zed")}};

Files Both() {
  Files both = kLucky;
  both.insert(kZed.begin(), kZed.end());
  return both;
}

TEST_P(TrashMapsTest, EachMapGoesWholeOrStaysWhole) {
  const TrashCase& c = GetParam();
  library.settings.stockLevelsListed = c.stockAbove;
  Trash().TakeNothing(c.noTrash);
  for (const std::string& name : c.refused) {
    Trash().RefuseFile(name);
  }
  TwoMapsSelected();
  if (c.stockAbove) {
    List(GameSide).Select(
        {Row(GameSide, "cprflat#*#"), Row(GameSide, "LUCKY"), Row(GameSide, "ZED")});
  }

  const std::vector<TrashedMap> trashed = TrashMaps(library);

  EXPECT_EQ(Snapshot(Game()), c.gameAfter);
  EXPECT_EQ(TrashFiles(), c.trashAfter);
  ExpectInfosOf(trashed);
  // What went is what the Trash holds, each file where the result says, the descriptor last.
  Files returned;
  for (const TrashedMap& map : trashed) {
    EXPECT_EQ(map.folder, tree.Path("game"));
    ASSERT_FALSE(map.files.empty());
    EXPECT_TRUE(HasDescriptorExtension(map.files.back().name)) << map.key;
    for (const TrashedMapFile& file : map.files) {
      returned[file.name] = ReadWhole(file.trashed.path);
    }
  }
  EXPECT_EQ(returned, c.trashAfter);

  std::vector<std::string> keys = Keys(GameSide);
  std::erase_if(keys, [](const std::string& key) { return HasStockMarker(key); });
  EXPECT_EQ(keys, c.keysAfter);
  std::vector<std::string> selected;
  for (const std::size_t row : List(GameSide).SelectedRows()) {
    selected.push_back(Keys(GameSide)[row]);
  }
  std::erase_if(selected, [](const std::string& key) { return HasStockMarker(key); });
  EXPECT_EQ(selected, c.selectedKeys);
  EXPECT_EQ(userInterface.gameCount, std::to_string(Keys(GameSide).size()));
  if (c.problem.empty()) {
    EXPECT_EQ(userInterface.trashProblems, std::vector<std::string>{});
  } else {
    ASSERT_EQ(userInterface.trashProblems.size(), 1u);
    EXPECT_EQ(userInterface.trashProblems[0], c.problem);
  }
  EXPECT_EQ(userInterface.Errors(), c.errors);
  EXPECT_EQ(userInterface.mainWindowEnabled, c.errors.empty());
  EXPECT_FALSE(userInterface.busyCursor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrashMapsTest,
    ::testing::Values(
        TrashCase{.what = "BothWhole", .gameAfter = {}, .trashAfter = Both()},
        // The descriptor goes last: by then lucky.lab had gone, and it comes back.
        TrashCase{.what = "DescriptorRefusedAfterTheRest",
                  .refused = {"lucky.rcm"},
                  .gameAfter = kLucky,
                  .trashAfter = kZed,
                  .keysAfter = {"LUCKY"},
                  .selectedKeys = {"LUCKY"},
                  .problem = "1 map could not be moved to the Trash and stays in the game "
                             "folder:\nlucky.rcm stays whole (lucky.rcm: Permission denied)."},
        TrashCase{.what = "NoTrash",
                  .noTrash = true,
                  .gameAfter = Both(),
                  .trashAfter = {},
                  .keysAfter = {"LUCKY", "ZED"},
                  .selectedKeys = {"LUCKY", "ZED"},
                  .problem = "2 maps could not be moved to the Trash and stay in the game "
                             "folder:\nzed.rcm stays whole (zed.rcm: no Trash takes files from "
                             "this folder).\nlucky.rcm stays whole (lucky.lab: no Trash takes "
                             "files from this folder)."},
        // Bottom-up: both maps went before the stock level stopped it, with a delete's error.
        TrashCase{.what = "StockLevelAbove",
                  .stockAbove = true,
                  .gameAfter = {},
                  .trashAfter = Both(),
                  .errors = {"error 4 owner 1"}}),
    [](const ::testing::TestParamInfo<TrashCase>& info) { return info.param.what; });

TEST_F(TrashTest, AMapGoneMeanwhileStopsAsADeleteStops) {
  TwoMapsSelected();
  std::filesystem::remove(Game("zed.rcm"));
  EXPECT_TRUE(TrashMaps(library).empty());
  EXPECT_EQ(userInterface.Errors(), (std::vector<std::string>{"error 8 owner 1"}));
  EXPECT_EQ(Snapshot(Game()), kLucky);
}

// A Trash that takes the files and tells no place for them (the Recycle Bin's older call): a
// map whose descriptor it then refuses cannot get its other files back, and is named with
// them; one that went whole stays whole in the Trash on the way back, nothing moved.
TEST_F(TrashTest, APlaceTheTrashDoesNotTellIsNeverLookedFor) {
  Trash().TellNoPlace(true);
  Trash().RefuseFile("lucky.rcm");
  TwoMapsSelected();

  const std::vector<TrashedMap> trashed = TrashMaps(library);

  EXPECT_EQ(Snapshot(Game()), (Files{{"lucky.rcm", Descriptor("Lucky")}}));
  EXPECT_EQ(TrashFiles(), (Files{{"lucky.lab", "lucky lab"}, {"zed.rcm", Descriptor("Zed")}}));
  ASSERT_EQ(userInterface.trashProblems.size(), 1u);
  EXPECT_EQ(userInterface.trashProblems[0],
            "1 map could not be moved to the Trash and stays in the game folder:\n"
            "lucky.rcm stays in part (lucky.rcm: Permission denied); the files that went could "
            "not come back and are in the Trash as lucky.lab.");
  ASSERT_EQ(trashed.size(), 1u);
  ASSERT_EQ(trashed[0].files.size(), 1u);
  EXPECT_EQ(trashed[0].files[0].trashed.path, "");
  userInterface.trashProblems.clear();

  EXPECT_EQ(RestoreTrashedMaps(library, trashed).size(), 1u);

  EXPECT_EQ(Snapshot(Game()), (Files{{"lucky.rcm", Descriptor("Lucky")}}));
  EXPECT_EQ(TrashFiles(), (Files{{"lucky.lab", "lucky lab"}, {"zed.rcm", Descriptor("Zed")}}));
  EXPECT_EQ(TrashInfos().size(), 2u);
  ASSERT_EQ(userInterface.trashProblems.size(), 1u);
  EXPECT_EQ(userInterface.trashProblems[0],
            "1 map could not come back from the Trash:\nzed.rcm stays in the Trash: zed.rcm: the "
            "Trash did not tell where it keeps it; it can be restored from there by hand.");
  const std::vector<std::string>& keys = Keys(GameSide);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "LUCKY"), keys.end());
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "ZED"), keys.end());
}

// The Recycle Bin (Windows Vista on) keeps a file as $R<random><extension> in the folder of the
// user's SID under the volume's $Recycle.Bin, and its record as $I<same> beside it.
TEST(RecycleBinRecordTest, NamesTheRecordBesideAFileInTheBinOnly) {
  const struct {
    const char* what;
    std::string_view path;
    std::string_view record;
  } cases[] = {
      {"a file of a drive's bin", R"(C:\$Recycle.Bin\S-1-5-21-1004\$RX1Y2Z3.lab)",
       R"(C:\$Recycle.Bin\S-1-5-21-1004\$IX1Y2Z3.lab)"},
      {"letter case as the system gives it", R"(d:\$RECYCLE.BIN\s-1-5-18\$rab12cd.rcm)",
       R"(d:\$RECYCLE.BIN\s-1-5-18\$iab12cd.rcm)"},
      {"a volume mounted in a folder, in literal form",
       R"(\\?\C:\mnt\maps\$Recycle.Bin\S-1-5-21-7\$R0A0A0A)",
       R"(\\?\C:\mnt\maps\$Recycle.Bin\S-1-5-21-7\$I0A0A0A)"},
      {"a record itself", R"(C:\$Recycle.Bin\S-1-5-21-1004\$IX1Y2Z3.lab)", ""},
      {"a name without the random part", R"(C:\$Recycle.Bin\S-1-5-21-1004\$R)", ""},
      {"a name without the mark", R"(C:\$Recycle.Bin\S-1-5-21-1004\RX1Y2Z3.lab)", ""},
      {"a folder that is no SID's", R"(C:\$Recycle.Bin\desktop.ini\$RX1Y2Z3.lab)", ""},
      {"straight in the bin", R"(C:\$Recycle.Bin\$RX1Y2Z3.lab)", ""},
      {"a bin of another name", R"(C:\Recycler\S-1-5-21-1004\$RX1Y2Z3.lab)", ""},
      {"a player's folder of a like name", R"(C:\Games\$Recycle.Bin.old\S-1-5\$Rmap.lab)", ""},
      {"no folder above", R"($Recycle.Bin\S-1-5-21-1004\$RX1Y2Z3.lab)", ""},
      {"the separators of POSIX", "/C/$Recycle.Bin/S-1-5-21-1004/$RX1Y2Z3.lab", ""},
      {"a freedesktop.org Trash", "/home/p/.local/share/Trash/files/lucky.lab", ""},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::RecycleBinRecordOf(c.path), c.record);
    // Only Windows looks for it: elsewhere a backslash is a character of a name.
    if (!c.record.empty()) {
      EXPECT_EQ(platform::TrashInfoPathOf(c.path),
                platform::kPathSeparator == '\\' ? std::string(c.record) : std::string());
    }
  }
}

struct RestoreCase {
  const char* what;
  Files addedMeanwhile{};                  // in the game folder, after the maps went
  std::vector<std::string> keptByTrash{};  // names the Trash does not give back
  // Names of lucky's whose file in the Trash another program's replaced meanwhile, with the same
  // bytes: the checks before the way back passed, and only the file itself tells.
  std::vector<std::string> replacedInTrash{};
  Files gameAfter{};
  std::vector<std::string> leftInTrash{};  // keys of the maps that stay there
  std::vector<std::string> keysAfter{};    // the game side's keys
  std::string problem{};
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.what;
}

class RestoreTest : public TrashTest, public ::testing::WithParamInterface<RestoreCase> {};

// The Trash already holds files of lucky's names, from an earlier lucky: this one is kept
// there under names of its own and must come back under its own.
TEST_P(RestoreTest, EachMapComesBackWholeOrStaysWholeInTheTrash) {
  const RestoreCase& c = GetParam();
  library.settings.stockLevelsListed = false;
  tree.WriteAll("game", {{"lucky.rcm", Descriptor("Old Lucky")}, {"lucky.lab", "old lab"}});
  Refresh();
  List(GameSide).Select({Row(GameSide, "LUCKY")});
  ASSERT_EQ(TrashMaps(library).size(), 1u);
  TwoMapsSelected();
  const std::vector<TrashedMap> trashed = TrashMaps(library);
  ASSERT_EQ(trashed.size(), 2u);
  ASSERT_EQ(trashed[1].key, "LUCKY");
  EXPECT_EQ(trashed[1].files.back().trashed.path,
            platform::JoinPath(Trash().FilesFolder(), "lucky.rcm-0001"));
  for (const auto& [name, bytes] : c.addedMeanwhile) {
    tree.Write("game/" + name, bytes);
  }
  for (const std::string& name : c.keptByTrash) {
    Trash().KeepFile(name);
  }
  for (const std::string& name : c.replacedInTrash) {
    for (const TrashedMapFile& file : trashed[1].files) {
      if (file.name == name) {
        ReplaceInTrash(file.trashed.path, kLucky.at(name));
      }
    }
  }
  userInterface.log.clear();

  const std::vector<TrashedMap> left = RestoreTrashedMaps(library, trashed);

  EXPECT_EQ(Snapshot(Game()), c.gameAfter);
  std::vector<std::string> leftKeys;
  for (const TrashedMap& map : left) {
    leftKeys.push_back(map.key);
    // Whole in the Trash, where the result says, each file with its info.
    for (const TrashedMapFile& file : map.files) {
      EXPECT_EQ(ReadWhole(file.trashed.path), kLucky.at(file.name)) << file.name;
    }
  }
  EXPECT_EQ(leftKeys, c.leftInTrash);
  std::vector<TrashedMap> inTrash = left;
  inTrash.push_back({"LUCKY",
                     "Old Lucky",
                     trashed[1].folder,
                     {{"lucky.lab",
                       {platform::JoinPath(Trash().FilesFolder(), "lucky.lab"),
                        platform::JoinPath(Trash().InfoFolder(), "lucky.lab.trashinfo")}},
                      {"lucky.rcm",
                       {platform::JoinPath(Trash().FilesFolder(), "lucky.rcm"),
                        platform::JoinPath(Trash().InfoFolder(), "lucky.rcm.trashinfo")}}}});
  ExpectInfosOf(inTrash);
  EXPECT_EQ(Keys(GameSide), c.keysAfter);
  EXPECT_EQ(userInterface.game.Texts().size(), c.keysAfter.size());
  EXPECT_EQ(userInterface.gameCount, std::to_string(c.keysAfter.size()));
  if (c.problem.empty()) {
    EXPECT_EQ(userInterface.trashProblems, std::vector<std::string>{});
  } else {
    ASSERT_EQ(userInterface.trashProblems.size(), 1u);
    EXPECT_EQ(userInterface.trashProblems[0], c.problem);
  }
  EXPECT_EQ(userInterface.Errors(), std::vector<std::string>{});
  EXPECT_TRUE(userInterface.mainWindowEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTest,
    ::testing::Values(
        RestoreCase{.what = "BothWhole", .gameAfter = Both(), .keysAfter = {"LUCKY", "ZED"}},
        // A file of lucky's key, not of its names: it would join lucky's files as one map.
        RestoreCase{.what = "KeyTakenMeanwhile",
                    .addedMeanwhile = {{"LUCKY.TXT", "someone else's"}},
                    .gameAfter = {{"LUCKY.TXT", "someone else's"}, {"zed.rcm", Descriptor("Zed")}},
                    .leftInTrash = {"LUCKY"},
                    .keysAfter = {"ZED"},
                    .problem = "1 map could not come back from the Trash:\nlucky.rcm stays in the "
                               "Trash: LUCKY.TXT is in the game folder now."},
        // The descriptor comes back last: lucky.lab, back before it, goes to the Trash again.
        RestoreCase{.what = "DescriptorKeptByTheTrash",
                    .keptByTrash = {"lucky.rcm"},
                    .gameAfter = kZed,
                    .leftInTrash = {"LUCKY"},
                    .keysAfter = {"ZED"},
                    .problem = "1 map could not come back from the Trash:\nlucky.rcm stays in the "
                               "Trash: lucky.rcm: Permission denied."},
        // Each stays where it is, the stranger with its .trashinfo.
        RestoreCase{.what = "FirstFileNotTheOneThatWent",
                    .replacedInTrash = {"lucky.lab"},
                    .gameAfter = kZed,
                    .leftInTrash = {"LUCKY"},
                    .keysAfter = {"ZED"},
                    .problem = "1 map could not come back from the Trash:\nlucky.rcm stays in the "
                               "Trash: lucky.lab: the file in the Trash is no longer the one that "
                               "went there."},
        // lucky.lab, back by then, goes to the Trash again.
        RestoreCase{.what = "DescriptorNotTheOneThatWent",
                    .replacedInTrash = {"lucky.rcm"},
                    .gameAfter = kZed,
                    .leftInTrash = {"LUCKY"},
                    .keysAfter = {"ZED"},
                    .problem = "1 map could not come back from the Trash:\nlucky.rcm stays in the "
                               "Trash: lucky.rcm: the file in the Trash is no longer the one that "
                               "went there."}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return info.param.what; });

// A start that finds the journal of a way back from the Trash, stopped with lucky not back
// yet, or back in part with the .trashinfo of its file that came back still there.
struct ReturnRecoveryCase {
  const char* what;
  std::vector<std::string> inTrash{};  // lucky's files in the Trash
  std::vector<std::string> back{};     // lucky's files back in the game folder, their info left
  Files othersInGame{};                // files of no map of lucky's
  Files gameAfter{};
  std::vector<std::string> trashAfter{};  // lucky's files in the Trash after, each with its info
  std::string told{};                     // how the report's line ends
};

void PrintTo(const ReturnRecoveryCase& c, std::ostream* os) {
  *os << c.what;
}

class ReturnRecoveryTest : public TrashTest,
                           public ::testing::WithParamInterface<ReturnRecoveryCase> {};

TEST_P(ReturnRecoveryTest, TheMapEndsWholeInItsFolderOrWholeInTheTrash) {
  const ReturnRecoveryCase& c = GetParam();
  tree.WriteAll("game", {{"lucky.rcm", Descriptor("Lucky")}, {"lucky.lab", "lucky lab"}});
  JournalRecord record{JournalOperation::kRestore, "", tree.Path("game"), {{}}};
  record.trashed.emplace_back();
  record.stamps.emplace_back();
  for (const auto& [name, bytes] : kLucky) {
    const std::optional<platform::TrashedFile> trashed = Trash().MoveToTrash(Game(name));
    ASSERT_TRUE(trashed);
    record.maps[0].push_back(name);
    record.trashed[0].push_back(*trashed);
    record.stamps[0].push_back(platform::StampAt(library.system, trashed->path));
  }
  for (const std::string& name : c.back) {
    std::filesystem::rename(platform::JoinPath(Trash().FilesFolder(), name), Game(name));
  }
  for (const auto& [name, bytes] : c.othersInGame) {
    tree.Write("game/" + name, bytes);
  }
  stateTree.MakeFolder("state/vexim");
  stateTree.Write("state/vexim/operation-1.journal", JournalText(record));

  const RecoveryReport report = RecoverUnfinishedWork(library.system, {tree.Path("game")});

  EXPECT_EQ(Snapshot(Game()), c.gameAfter);
  Files trashAfter;
  for (const std::string& name : c.trashAfter) {
    trashAfter[name] = kLucky.at(name);
  }
  EXPECT_EQ(TrashFiles(), trashAfter);
  std::vector<TrashedMap> inTrash;
  if (!c.trashAfter.empty()) {
    inTrash.push_back({"LUCKY", "Lucky", tree.Path("game"), {}});
    for (const std::string& name : c.trashAfter) {
      inTrash[0].files.push_back({name,
                                  {platform::JoinPath(Trash().FilesFolder(), name),
                                   platform::JoinPath(Trash().InfoFolder(), name + ".trashinfo")}});
    }
  }
  ExpectInfosOf(inTrash);
  ASSERT_EQ(report.finished.size(), 1u) << RecoveryText(report);
  EXPECT_TRUE(report.finished[0].ends_with(c.told)) << report.finished[0];
  EXPECT_EQ(report.problems, std::vector<std::string>{});
  EXPECT_EQ(Snapshot(stateTree.Path("state/vexim")), Files{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnRecoveryTest,
    ::testing::Values(ReturnRecoveryCase{.what = "NotBackYet",
                                         .inTrash = {"lucky.lab", "lucky.rcm"},
                                         .gameAfter = kLucky,
                                         .told = " was finished."},
                      ReturnRecoveryCase{.what = "HalfBackItsInfoLeft",
                                         .inTrash = {"lucky.rcm"},
                                         .back = {"lucky.lab"},
                                         .gameAfter = kLucky,
                                         .told = " was finished."},
                      // A file of lucky's key, not of its names, would join it: the map goes whole
                      // into the Trash, what was back included.
                      ReturnRecoveryCase{
                          .what = "KeyTakenMeanwhile",
                          .inTrash = {"lucky.rcm"},
                          .back = {"lucky.lab"},
                          .othersInGame = {{"LUCKY.TXT", "someone else's"}},
                          .gameAfter = {{"LUCKY.TXT", "someone else's"}},
                          .trashAfter = {"lucky.lab", "lucky.rcm"},
                          .told = "; 1 map stayed in the Trash, a name being taken."}),
    [](const ::testing::TestParamInfo<ReturnRecoveryCase>& info) { return info.param.what; });

}  // namespace
}  // namespace vexim::testing
