// SPDX-License-Identifier: GPL-3.0-or-later
// Installing maps from a source fed entry by entry and from loose files: what is left out, the
// bounds on unpacking, cancels and failures at every step, and names that come into use while
// the user looks at the plan. Real archives are in archive_install_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/install/loose_files.h"
#include "core/install/version_parking.h"
#include "core/operations/record.h"
#include "core/operations/undo.h"
#include "core/operations/version_shelf.h"
#include "core/platform/forwarding_system.h"
#include "fake_trash.h"
#include "faulty_system.h"
#include "install_fixture.h"
#include "library_fixture.h"
#include "map_set_support.h"

namespace vexim::testing {
namespace {

struct FedEntry {
  std::string path;
  std::string data;
  EntryKind kind = EntryKind::kFile;
  bool encrypted = false;
  std::optional<std::uint64_t> declared = {};
};

// A source fed entry by entry, standing for an archive whose data unpacks to `packing` times
// what it reads.
class FedSource final : public EntrySource {
 public:
  explicit FedSource(std::vector<FedEntry> entries) : entries(std::move(entries)) {}

  std::vector<FedEntry> entries;
  std::uint64_t packing = 1;
  std::optional<std::size_t> damagedAt;  // the entry whose data breaks off half-way
  std::uint64_t bytesHandedOut = 0;      // over all readings

  const std::string& Name() const override { return name_; }
  bool Reopen() override {
    next_ = 0;
    offset_ = 0;
    unpacked_ = 0;
    failure_.reset();
    return true;
  }
  bool Next(SourceEntry& entry) override {
    if (failure_ || next_ >= entries.size()) {
      return false;
    }
    current_ = next_++;
    offset_ = 0;
    const FedEntry& fed = entries[current_];
    entry.path = fed.path;
    entry.kind = fed.kind;
    entry.encrypted = fed.encrypted;
    entry.declaredSize = fed.declared;
    return true;
  }
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    if (failure_) {
      return -1;
    }
    const std::string& data = entries[current_].data;
    std::size_t end = data.size();
    if (damagedAt == current_) {
      end /= 2;
      if (offset_ == end) {
        failure_ = SourceFailure{SourceFailureKind::kDamaged, "bad CRC"};
        return -1;
      }
    }
    const std::size_t n = std::min(size, end - offset_);
    std::memcpy(buffer, data.data() + offset_, n);
    offset_ += n;
    unpacked_ += n;
    bytesHandedOut += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  std::uint64_t PackedBytesRead() const override { return unpacked_ / packing; }
  std::optional<std::uint64_t> PackedSize() const override { return std::nullopt; }
  std::optional<SourceFailure> Failure() const override { return failure_; }

 private:
  std::string name_ = "maps.zip";
  std::size_t next_ = 0;
  std::size_t current_ = 0;
  std::size_t offset_ = 0;
  std::uint64_t unpacked_ = 0;
  std::optional<SourceFailure> failure_;
};

// Two maps, one of them in a folder beside a readme.
std::vector<FedEntry> TwoMaps() {
  return {{"pack/", "", EntryKind::kFolder},           {"pack/MAP1.rcm", Descriptor("Canyon Run")},
          {"pack/map1.lab", std::string(100000, 'L')}, {"pack/readme.txt", "read me"},
          {"map2.rcm", Descriptor("Dust Bowl")},       {"map2.itm", "items"}};
}

const Files kTwoMapsInstalled = {{"MAP1.rcm", Descriptor("Canyon Run")},
                                 {"map1.lab", std::string(100000, 'L')},
                                 {"map2.rcm", Descriptor("Dust Bowl")},
                                 {"map2.itm", "items"}};

using InstallTest = InstallFixture;

TEST_F(InstallTest, PlansWithoutWritingThenPutsEachMapInWhole) {
  tree.Write("game/old.rcm", Descriptor("Old"));
  const Disk before = Look();
  FedSource source(TwoMaps());

  auto plan = PlanInstall(system, source, folders);
  ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
  EXPECT_EQ(Look(), before);
  ASSERT_EQ(KeysOf(plan.value()), (std::vector<MapKey>{"MAP1", "MAP2"}));
  EXPECT_EQ(plan.value().maps[0].levelName, "Canyon Run");
  EXPECT_EQ(plan.value().maps[0].descriptor, "MAP1.rcm");
  EXPECT_EQ(plan.value().maps[1].files, (std::vector<std::string>{"map2.rcm", "map2.itm"}));
  ASSERT_EQ(plan.value().leftOut.size(), 1u);
  EXPECT_EQ(plan.value().leftOut[0].name, "pack/readme.txt");
  EXPECT_EQ(plan.value().leftOut[0].reason, LeftOutReason::kNoMap);

  InstallProgress last;
  auto report = InstallMaps(system, source, plan.value(), [&](const InstallProgress& progress) {
    last = progress;
    return true;
  });
  ASSERT_TRUE(report.ok()) << DescribeInstallError(report.error());
  EXPECT_EQ(report.value().installed, (std::vector<MapKey>{"MAP1", "MAP2"}));
  EXPECT_EQ(Look(), With(before, kTwoMapsInstalled));
  EXPECT_EQ(last.bytesDone, last.bytesTotal);
  EXPECT_EQ(last.filesPlaced, 4u);
}

TEST_F(InstallTest, LeavesOutWhatCouldNotBeAFileOfTheTarget) {
  const std::string longName(252, 'n');
  std::vector<FedEntry> entries = {{"x/..", ""},
                                   {"x/.", ""},
                                   {"x/", ""},
                                   {"C:x.rcm", Descriptor("Drive")},
                                   {longName + ".rcm", Descriptor("Long")},
                                   {"link.rcm", "", EntryKind::kSymbolicLink},
                                   {"hard.lab", "", EntryKind::kHardLink},
                                   {"fifo.rcm", "", EntryKind::kSpecial},
                                   {"map1.rcm", Descriptor("Kept")}};
#ifdef _WIN32
  // Names Windows keeps for devices, and names it would cut short at their end.
  const std::vector<std::string> windowsOnly = {
      "con.rcm", "Com1.lab", "nul .itm", "conout$.rcm", "lpt\xb2.lab", "dot.rcm.", "blank.rcm "};
  for (const std::string& name : windowsOnly) {
    entries.push_back({name, Descriptor("Unusable")});
  }
#endif
  FedSource source(entries);

  auto plan = PlanInstall(system, source, folders);
  ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
  std::vector<std::pair<std::string, LeftOutReason>> leftOut;
  for (const LeftOut& entry : plan.value().leftOut) {
    leftOut.emplace_back(entry.name, entry.reason);
  }
  std::vector<std::pair<std::string, LeftOutReason>> expected = {
      {"x/..", LeftOutReason::kUnsafeName},
      {"x/.", LeftOutReason::kUnsafeName},
      {"x/", LeftOutReason::kUnsafeName},
      {"C:x.rcm", LeftOutReason::kUnsafeName},
      {longName + ".rcm", LeftOutReason::kNameTooLong},
      {"link.rcm", LeftOutReason::kLink},
      {"hard.lab", LeftOutReason::kLink},
      {"fifo.rcm", LeftOutReason::kSpecial}};
#ifdef _WIN32
  for (const std::string& name : windowsOnly) {
    expected.emplace_back(name, LeftOutReason::kUnsafeName);
  }
#endif
  EXPECT_EQ(KeysOf(plan.value()), (std::vector<MapKey>{"MAP1"}));
  EXPECT_EQ(leftOut, expected);
}

struct Refusal {
  const char* name;
  std::vector<FedEntry> entries;
  InstallLimits limits;
  std::uint64_t packing = 1;
  std::optional<std::size_t> damagedAt = {};
  InstallErrorKind expected = InstallErrorKind::kCannotRead;
  std::uint64_t mostRead = 0;  // what the source may have handed out before the refusal
};

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kBuffer = 64 * 1024;

InstallLimits Limits(std::uint64_t maxUnpacked, std::size_t maxEntries = 100000) {
  InstallLimits limits;
  limits.maxUnpackedBytes = maxUnpacked;
  limits.maxEntries = maxEntries;
  return limits;
}

TEST_F(InstallTest, RefusesOnTheBytesReallyUnpackedAndWritesNothing) {
  const std::string descriptor = Descriptor("Canyon Run");
  const std::vector<Refusal> refusals = {
      {"an encrypted entry",
       {{"map1.rcm", descriptor}, {"map1.lab", "secret", EntryKind::kFile, true}},
       {},
       1,
       {},
       InstallErrorKind::kEncrypted,
       descriptor.size()},
      {"data that breaks off",
       {{"map1.rcm", descriptor}, {"map1.lab", std::string(1000, 'L')}},
       {},
       1,
       1,
       InstallErrorKind::kDamaged,
       descriptor.size() + 500},
      {"more entries than allowed",
       {{"a.rcm", descriptor}, {"a.lab", "1"}, {"a.itm", "2"}, {"a.pal", "3"}},
       Limits(kMiB, 3),
       1,
       {},
       InstallErrorKind::kTooManyEntries,
       descriptor.size() + 2},
      {"a declared size over the bound, before any data is read",
       {{"map1.rcm", descriptor, EntryKind::kFile, false, 2 * kMiB}},
       Limits(kMiB),
       1,
       {},
       InstallErrorKind::kTooLarge,
       0},
      {"a declared size that lies",
       {{"map1.rcm", descriptor}, {"map1.lab", std::string(2 * kMiB, 'L'), {}, false, 10}},
       Limits(kMiB),
       1,
       {},
       InstallErrorKind::kTooLarge,
       kMiB + kBuffer},
      {"far more unpacked than packed",
       {{"map1.rcm", descriptor}, {"map1.lab", std::string(8 * kMiB, '\0')}},
       {},
       1000,
       {},
       InstallErrorKind::kBomb,
       kMiB + kBuffer},
  };
  const Disk before = Look();
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    FedSource source(refusal.entries);
    source.packing = refusal.packing;
    source.damagedAt = refusal.damagedAt;

    auto plan = PlanInstall(system, source, folders, {}, refusal.limits);
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().kind, refusal.expected) << DescribeInstallError(plan.error());
    EXPECT_LE(source.bytesHandedOut, refusal.mostRead);
    EXPECT_EQ(Look(), before);
  }
}

// Cancels at the first progress call, then at the second, and so on, until an install runs to
// its end: every cancel, while planning, writing or putting files in place, leaves the disk as
// it was.
TEST_F(InstallTest, ACancelAtAnyPointLeavesTheFoldersAsTheyWere) {
  tree.Write("backup/map9.rcm", Descriptor("Parked"));
  const Disk before = Look();
  FedSource source(TwoMaps());
  bool cancelledWhilePlacing = false;
  for (int cancelAt = 1;; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    int calls = 0;
    auto progress = [&](const InstallProgress& where) {
      if (++calls != cancelAt) {
        return true;
      }
      cancelledWhilePlacing = cancelledWhilePlacing || where.filesPlaced > 0;
      return false;
    };
    auto plan = PlanInstall(system, source, folders, progress);
    if (!plan.ok()) {
      EXPECT_EQ(plan.error().kind, InstallErrorKind::kCancelled);
      EXPECT_EQ(Look(), before);
      continue;
    }
    auto report = InstallMaps(system, source, plan.value(), progress);
    if (!report.ok()) {
      EXPECT_EQ(report.error().kind, InstallErrorKind::kCancelled);
      EXPECT_EQ(Look(), before);
      continue;
    }
    EXPECT_EQ(Look(), With(before, kTwoMapsInstalled));
    break;
  }
  EXPECT_TRUE(cancelledWhilePlacing);
}

// Fails the k-th open, listing step, file creation or rename, for every k an install reaches:
// it either installs everything or leaves the disk as it was, having taken back what it had
// already put in place.
TEST_F(InstallTest, AFailureAtAnyStepTakesBackWhatWasPutInPlace) {
  const Disk before = Look();
  FedSource source(TwoMaps());
  for (Operation operation : {Operation::FileOpen, Operation::DirectoryRead, Operation::Create,
                              Operation::Write, Operation::Rename}) {
    for (int k = 1;; ++k) {
      FaultySystem faulty(platform::NativeSystem());
      faulty.FailAt(operation, k);
      SCOPED_TRACE(static_cast<int>(operation));
      auto plan = PlanInstall(faulty, source, folders);
      std::optional<InstallError> error;
      if (!plan.ok()) {
        error = plan.error();
      } else if (auto report = InstallMaps(faulty, source, plan.value()); !report.ok()) {
        error = report.error();
      }
      SCOPED_TRACE(faulty.FailedOperation());
      if (!faulty.Failed()) {
        ASSERT_FALSE(error) << DescribeInstallError(*error);
        EXPECT_EQ(Look(), With(before, kTwoMapsInstalled));
        for (const auto& [name, bytes] : kTwoMapsInstalled) {
          std::filesystem::remove(game + "/" + name);
        }
        break;
      }
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->notTakenBack.empty());
      EXPECT_EQ(Look(), before);
    }
  }
}

struct Refused {
  Operation operation;
  std::string reason;
  InstallErrorKind kind;
  std::string message;  // GAME stands for the game folder's path
  int at = 1;           // which operation of its kind is refused
};

// The system's reason for a refused write or rename reaches the user, with the file and the
// folder it was to go into.
TEST_F(InstallTest, AWriteOrRenameTheSystemRefusesIsReportedInItsWords) {
  const std::vector<Refused> cases = {
      // The temporary folder's marker is the first file the install makes.
      {Operation::Create, "No space left on device", InstallErrorKind::kCannotWrite,
       "Cannot write MAP1.rcm into GAME (No space left on device). Nothing was installed.", 2},
      {Operation::Write, "Disk quota exceeded", InstallErrorKind::kCannotWrite,
       "Cannot write MAP1.rcm into GAME (Disk quota exceeded). Nothing was installed."},
      {Operation::Rename, "Read-only file system", InstallErrorKind::kCannotPlace,
       "Cannot put MAP1.rcm into GAME (Read-only file system). Nothing was installed."},
  };
  const Disk before = Look();
  FedSource source(TwoMaps());
  auto plan = PlanInstall(system, source, folders);
  ASSERT_TRUE(plan.ok());
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.reason);
    FaultySystem faulty(platform::NativeSystem());
    faulty.FailAt(refused.operation, refused.at, refused.reason);

    auto report = InstallMaps(faulty, source, plan.value());
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().kind, refused.kind);
    EXPECT_EQ(report.error().detail, refused.reason);
    std::string message = refused.message;
    message.replace(message.find("GAME"), 4, game);
    EXPECT_EQ(DescribeInstallError(report.error()), message);
    EXPECT_EQ(Look(), before);
  }
}

struct TakenCase {
  const char* what;
  std::vector<FileSpec> game;
  std::vector<FileSpec> backup;
  MapSide target;
  std::string expected;
};

// A map whose name is taken is left out, and the reason names the file that takes it and the
// folder it is in: its descriptor where the folder has one, else the file found.
TEST_F(InstallTest, ALeftOutMapNamesTheFileAndFolderThatTakeItsName) {
  const std::vector<TakenCase> cases = {
      {"a stray file",
       {{"lucky.lab", "x"}},
       {},
       GameSide,
       "lucky.lab is already in the game folder"},
      {"a whole map, of other content",
       {{"lucky.itm", "x"}, {"LUCKY.RCM", Descriptor("Lucky")}, {"lucky.lab", "x"}},
       {},
       GameSide,
       "your Lucky in the game folder is another version"},
      {"a file in the backup folder",
       {},
       {{"Lucky.txt", "x"}},
       GameSide,
       "Lucky.txt is already in the backup folder"},
      {"both folders, the target first",
       {{"lucky.pal", "x"}},
       {{"lucky.rcm", Descriptor("Lucky")}},
       BackupSide,
       "lucky.rcm is already in the backup folder"},
  };
  for (const TakenCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree here;
    InstallFolders in{here.MakeFolder("game"), here.MakeFolder("backup"), c.target};
    here.WriteAll("game", c.game);
    here.WriteAll("backup", c.backup);
    FedSource source({{"lucky.rcm", Descriptor("Lucky Strike")}, {"lucky.lab", "lab"}});

    auto plan = PlanInstall(system, source, in);
    ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
    EXPECT_TRUE(plan.value().maps.empty());
    ASSERT_EQ(plan.value().leftOut.size(), 1u);
    EXPECT_EQ(plan.value().leftOut[0].name, "lucky.rcm");
    EXPECT_EQ(LeftOutText(plan.value().leftOut[0]), c.expected);
  }
}

TEST(InstallTotalsTest, CountMapsAndFilesInTheirSingularAndPlural) {
  const std::vector<std::pair<std::vector<std::size_t>, std::string>> cases = {
      {{}, "0 maps, 0 files"},
      {{1}, "1 map, 1 file"},
      {{3}, "1 map, 3 files"},
      {{1, 1}, "2 maps, 2 files"},
      {std::vector<std::size_t>(12, 3), "12 maps, 36 files"},
  };
  for (const auto& [filesOfEachMap, expected] : cases) {
    InstallPlan plan;
    for (std::size_t files : filesOfEachMap) {
      plan.maps.emplace_back().files.resize(files, "f");
    }
    EXPECT_EQ(TotalsText(plan), expected);
  }
}

struct LimitCase {
  const char* what;
  int inGameFolder;  // custom maps
  bool stockLevelsListed;
  int installed;
  MapSide target;
  std::optional<std::string> expected;
};

class OverLimitTest : public LibraryTest {};

// The confirmation's warning counts as the main window does: once the maps are in, the main
// window's warning gives the same excess.
TEST_F(OverLimitTest, SaysHowFarTheInstallWouldTakeTheGameFolderOverTheLimit) {
  const std::vector<LimitCase> cases = {
      {"up to the limit", 85, true, 4, GameSide, std::nullopt},
      {"one over", 85, true, 5, GameSide,
       "The game folder will hold 101 maps, 1 over the game's limit of 100."},
      {"four over", 89, true, 4, GameSide,
       "The game folder will hold 104 maps, 4 over the game's limit of 100."},
      {"stock levels not listed", 89, false, 4, GameSide,
       "The game folder will hold 93 maps, 4 over the game's limit of 89 beside its 11 stock "
       "levels."},
      {"already over", 95, true, 1, GameSide,
       "The game folder will hold 107 maps, 7 over the game's limit of 100."},
      {"into the backup folder", 89, true, 4, BackupSide, std::nullopt},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Game());
    tree.MakeFolder("game");
    for (int map = 0; map < c.inGameFolder; ++map) {
      tree.Write("game/old" + std::to_string(map) + ".rcm", Descriptor("Old"));
    }
    library.settings.stockLevelsListed = c.stockLevelsListed;
    Refresh();
    InstallPlan plan;
    plan.folders = InstallFoldersOf(library, c.target);
    plan.maps.resize(static_cast<std::size_t>(c.installed));

    EXPECT_EQ(OverLimitText(library, plan), c.expected);

    for (int map = 0; map < c.installed; ++map) {
      tree.Write((c.target == GameSide ? "game/new" : "backup/new") + std::to_string(map) + ".rcm",
                 Descriptor("New"));
    }
    Refresh();
    EXPECT_EQ(userInterface.warningShown, c.expected.has_value());
    if (c.expected) {
      const std::string excess = userInterface.warning.substr(0, userInterface.warning.find(' '));
      EXPECT_NE(c.expected->find(", " + excess + " over"), std::string::npos)
          << userInterface.warning;
    }
    std::filesystem::remove_all(Backup());
    tree.MakeFolder("backup");
  }
}

// A map whose name the player's map holds is told apart from it by content: the same map is
// left out in the words of a name taken, another version in words of its own, and offered.
TEST_F(InstallTest, AMapOfATakenNameIsToldFromThePlayersByItsContent) {
  const std::vector<FedEntry> incoming = {{"dustbowl.rcm", Descriptor("Dust Bowl")},
                                          {"dustbowl.lab", "lab of the set"}};
  struct Case {
    const char* what;
    Files game;
    Files backup;
    LeftOutReason reason;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"the same map",
       {{"dustbowl.rcm", Descriptor("Dust Bowl")}, {"dustbowl.lab", "lab of the set"}},
       {},
       LeftOutReason::kTakenInGameFolder,
       "dustbowl.rcm is already in the game folder"},
      {"the same map, its names in other letter case",
       {},
       {{"DUSTBOWL.RCM", Descriptor("Dust Bowl")}, {"DustBowl.lab", "lab of the set"}},
       LeftOutReason::kTakenInBackupFolder,
       "DUSTBOWL.RCM is already in the backup folder"},
      {"the same names, other content",
       {{"dustbowl.rcm", Descriptor("Dust Bowl (mine)")}, {"dustbowl.lab", "my own lab"}},
       {},
       LeftOutReason::kOtherVersion,
       "your Dust Bowl (mine) in the game folder is another version"},
      {"the same sizes, other content",
       {{"dustbowl.rcm", Descriptor("Dust Bowl")}, {"dustbowl.lab", "lab of the SET"}},
       {},
       LeftOutReason::kOtherVersion,
       "your Dust Bowl in the game folder is another version"},
      {"one file more",
       {{"dustbowl.rcm", Descriptor("Dust Bowl")},
        {"dustbowl.lab", "lab of the set"},
        {"dustbowl.itm", "items"}},
       {},
       LeftOutReason::kOtherVersion,
       "your Dust Bowl in the game folder is another version"},
      {"in the backup folder, naming no level",
       {},
       {{"dustbowl.rcm", "no name line"}, {"dustbowl.lab", "lab of the set"}},
       LeftOutReason::kOtherVersion,
       "your dustbowl.rcm in the backup folder is another version"},
      {"files of the name but no map",
       {{"dustbowl.lab", "a stray lab"}},
       {},
       LeftOutReason::kTakenInGameFolder,
       "dustbowl.lab is already in the game folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree here;
    InstallFolders in{here.MakeFolder("game"), here.MakeFolder("backup"), GameSide};
    for (const auto& [name, bytes] : c.game) {
      here.Write("game/" + name, bytes);
    }
    for (const auto& [name, bytes] : c.backup) {
      here.Write("backup/" + name, bytes);
    }
    FedSource source(incoming);

    auto plan = PlanInstall(system, source, in);
    ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
    EXPECT_TRUE(plan.value().maps.empty());
    ASSERT_EQ(plan.value().leftOut.size(), 1u);
    const LeftOut& out = plan.value().leftOut[0];
    EXPECT_EQ(out.reason, c.reason);
    EXPECT_EQ(LeftOutText(out), c.expected);
    const bool other = c.reason == LeftOutReason::kOtherVersion;
    ASSERT_EQ(plan.value().versions.size(), other ? 1u : 0u);
    if (!other) {
      continue;
    }
    const OtherVersion& version = plan.value().versions[0];
    EXPECT_EQ(version.side, c.game.empty() ? BackupSide : GameSide);
    EXPECT_EQ(version.playerFiles.size(), (c.game.empty() ? c.backup : c.game).size());
    EXPECT_EQ(version.map.files, (std::vector<std::string>{"dustbowl.rcm", "dustbowl.lab"}));

    // Taken, it is among the maps to install, no longer left out.
    InstallPlan taking = plan.value();
    TakeOtherVersions(taking);
    EXPECT_EQ(KeysOf(taking), std::vector<MapKey>{"DUSTBOWL"});
    EXPECT_TRUE(taking.leftOut.empty());
    EXPECT_EQ(TotalsText(taking), "1 map, 2 files");
  }
}

TEST_F(InstallTest, AMapWhoseNameCameIntoUseSinceThePlanIsLeftOut) {
  FedSource source(TwoMaps());
  auto plan = PlanInstall(system, source, folders);
  ASSERT_TRUE(plan.ok());
  tree.Write("backup/Map2.txt", "parked meanwhile");
  const Disk before = Look();

  auto report = InstallMaps(system, source, plan.value());
  ASSERT_TRUE(report.ok()) << DescribeInstallError(report.error());
  EXPECT_EQ(report.value().installed, (std::vector<MapKey>{"MAP1"}));
  ASSERT_EQ(report.value().leftOut.size(), 1u);
  EXPECT_EQ(report.value().leftOut[0].key, "MAP2");
  EXPECT_EQ(report.value().leftOut[0].reason, LeftOutReason::kTakenInBackupFolder);
  EXPECT_EQ(LeftOutText(report.value().leftOut[0]), "Map2.txt is already in the backup folder");
  EXPECT_EQ(Look(), With(before, {{"MAP1.rcm", Descriptor("Canyon Run")},
                                  {"map1.lab", std::string(100000, 'L')}}));
}

TEST_F(InstallTest, AFileThatAppearsDuringTheInstallIsNeverReplaced) {
  FedSource source(TwoMaps());
  auto plan = PlanInstall(system, source, folders);
  ASSERT_TRUE(plan.ok());
  const Disk before = Look();

  // Once the maps are written and not yet in place, another program writes a file of one.
  bool written = false;
  auto report = InstallMaps(system, source, plan.value(), [&](const InstallProgress& where) {
    if (!written && where.bytesDone == where.bytesTotal) {
      tree.Write("game/map2.itm", "the user's own");
      written = true;
    }
    return true;
  });
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().kind, InstallErrorKind::kCannotPlace);
  EXPECT_EQ(report.error().subject, "map2.itm");
  EXPECT_EQ(Look(), With(before, {{"map2.itm", "the user's own"}}));
}

TEST_F(InstallTest, ASourceThatChangedSinceThePlanInstallsNothing) {
  const std::vector<std::function<void(std::vector<FedEntry>&)>> changes = {
      [](auto& entries) { entries[2].data += "grown"; },
      [](auto& entries) { entries.erase(entries.begin() + 4); },
      [](auto& entries) { entries[1].path = "pack/MAP3.rcm"; },
  };
  const Disk before = Look();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    FedSource source(TwoMaps());
    auto plan = PlanInstall(system, source, folders);
    ASSERT_TRUE(plan.ok());
    changes[i](source.entries);
    auto report = InstallMaps(system, source, plan.value());
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().kind, InstallErrorKind::kChanged);
    EXPECT_EQ(Look(), before);
  }
}

TEST_F(InstallTest, LooseFilesAreCopiedAndAGivenFolderIsFlattened) {
  tree.WriteAll(
      "downloads/Canyon",
      {{"MAP1.rcm", Descriptor("Canyon Run")}, {"map1.lab", "terrain"}, {"readme.txt", "read me"}});
  tree.WriteAll("downloads", {{"map2.rcm", Descriptor("Dust Bowl")}, {"map2.itm", "items"}});
  const Files downloads = Snapshot(tree.Path("downloads"));
  const Files canyon = Snapshot(tree.Path("downloads/Canyon"));
  const Disk before = Look();
  LooseFileSource source(system, {tree.Path("downloads/Canyon"), tree.Path("downloads/map2.rcm"),
                                  tree.Path("downloads/map2.itm")});

  auto plan = PlanInstall(system, source, folders);
  ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
  EXPECT_EQ(KeysOf(plan.value()), (std::vector<MapKey>{"MAP1", "MAP2"}));
  ASSERT_EQ(plan.value().leftOut.size(), 1u);
  EXPECT_EQ(plan.value().leftOut[0].name, tree.Path("downloads/Canyon/readme.txt"));
  auto report = InstallMaps(system, source, plan.value());
  ASSERT_TRUE(report.ok()) << DescribeInstallError(report.error());

  EXPECT_EQ(Look(), With(before, {{"MAP1.rcm", Descriptor("Canyon Run")},
                                  {"map1.lab", "terrain"},
                                  {"map2.rcm", Descriptor("Dust Bowl")},
                                  {"map2.itm", "items"}}));
  EXPECT_EQ(Snapshot(tree.Path("downloads")), downloads);
  EXPECT_EQ(Snapshot(tree.Path("downloads/Canyon")), canyon);
}

TEST_F(InstallTest, AGivenFileThatIsGoneIsNamedInTheRefusal) {
  const std::string gone = tree.Path("downloads/map1.rcm");
  LooseFileSource source(system, {gone});
  auto plan = PlanInstall(system, source, folders);
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error().kind, InstallErrorKind::kCannotRead);
  EXPECT_EQ(plan.error().subject, gone);
}

// The Trash an undone install sends its maps to, and the data folder the versions shelf is kept
// in, of the test's own. Made before the library that works on them.
// Folders that lie on drives of their own while `separate` is set: a rename between them fails.
class DrivesSystem final : public ForwardingSystem {
 public:
  using ForwardingSystem::ForwardingSystem;
  bool SameFileSystem(const std::string& a, const std::string& b) override {
    return !separate && real_.SameFileSystem(a, b);
  }
  bool separate = false;
};

struct VersionFolders {
  TempTree dataTree;
  FakeTrashSystem trash{platform::NativeSystem(), dataTree.Path("Trash")};
  DrivesSystem drives{trash};
  DataFolderSystem system{drives, dataTree.Path("data")};
};

class OtherVersionTest : protected VersionFolders, public LibraryTest {
 protected:
  OtherVersionTest() : LibraryTest(VersionFolders::system) {
    library.settings.stockLevelsListed = false;
  }
  std::string Shelf() const { return dataTree.Path("data/versions"); }
  // Every file on the shelf, behind its map's folder.
  Files OnShelf() const {
    Files files;
    for (const ShelvedMap& map : ListShelf(platform::NativeSystem(), Shelf())) {
      for (const auto& [name, bytes] : Snapshot(platform::JoinPath(Shelf(), map.folder))) {
        files[name] = bytes;
      }
    }
    return files;
  }
  struct Folders {
    Files game;
    Files backup;
    Files shelf;
    bool operator==(const Folders&) const = default;
  };
  Folders Now() const { return {Snapshot(Game()), Snapshot(Backup()), OnShelf()}; }
  friend void PrintTo(const Folders& folders, std::ostream* out) {
    for (const auto& [label, files] : {std::pair{"game", &folders.game},
                                       {"backup", &folders.backup},
                                       {"shelf", &folders.shelf}}) {
      *out << label << ":";
      for (const auto& [name, bytes] : *files) {
        *out << " " << name << "=" << bytes.size();
      }
      *out << "; ";
    }
  }
};

// Taking another version keeps the player's: parked whole (into the backup folder where its
// names are free there, else onto the shelf), then the incoming one installed; one step, which
// Ctrl+Z takes back whole and Ctrl+Shift+Z does again.
TEST_F(OtherVersionTest, TheIncomingVersionComesInAndThePlayersIsParkedAsOneStep) {
  const Files mine = {{"dustbowl.rcm", Descriptor("Dust Bowl")}, {"dustbowl.lab", "my lab"}};
  const Files theirs = {{"dustbowl.rcm", Descriptor("Dust Bowl")}, {"dustbowl.lab", "their lab"}};
  struct Case {
    const char* what;
    MapSide playersSide;
    Files blockingBackup;  // files of the backup folder that are no map of the test
    Folders after;
  };
  const std::vector<Case> cases = {
      {"into the backup folder", GameSide, {}, {theirs, mine, {}}},
      {"onto the shelf, from the backup folder", BackupSide, {}, {theirs, {}, mine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Game());
    std::filesystem::remove_all(Backup());
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    tree.WriteAll(c.playersSide == GameSide ? "game" : "backup",
                  {{"dustbowl.rcm", mine.at("dustbowl.rcm")}, {"dustbowl.lab", "my lab"}});
    Refresh();
    const Folders before = Now();
    FedSource source(
        {{"maps/dustbowl.rcm", theirs.at("dustbowl.rcm")}, {"maps/dustbowl.lab", "their lab"}});
    auto plan = PlanInstall(library.system, source, InstallFoldersOf(library, GameSide), {}, {},
                            &library.hashes);
    ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
    ASSERT_EQ(plan.value().versions.size(), 1u);

    VersionsParked parked = ParkPlayersVersions(library, plan.value());
    EXPECT_EQ(parked.problems, std::vector<std::string>());
    ASSERT_EQ(parked.parked.size(), 1u);
    EXPECT_EQ(parked.parked[0].onShelf, c.playersSide == BackupSide);
    auto report = InstallMaps(library, source, plan.value());
    ASSERT_TRUE(report.ok()) << DescribeInstallError(report.error());
    Refresh();
    RecordInstall(library, GameSide, report.value().installed, std::move(parked.parked));
    EXPECT_EQ(Now(), c.after);
    EXPECT_EQ(userInterface.undoable, "Install of 1 Map");
    EXPECT_EQ(userInterface.game.Texts(), std::vector<std::string>{"Dust Bowl"});

    UndoLastStep(library);
    EXPECT_EQ(userInterface.undoRefusals, std::vector<std::string>());
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(userInterface.undoable, "");
    EXPECT_EQ(library.Side(c.playersSide).keys, std::vector<MapKey>{"DUSTBOWL"});
    RedoLastStep(library);
    EXPECT_EQ(userInterface.undoRefusals, std::vector<std::string>());
    EXPECT_EQ(Now(), c.after);
    UndoLastStep(library);
    EXPECT_EQ(Now(), before);
    library.history = History();
    userInterface.undoable.clear();
  }
}

// A player's version that cannot be parked keeps its place, and the incoming one stays out.
TEST_F(OtherVersionTest, AVersionThatCannotBeParkedStaysAndTheIncomingOneStaysOut) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"the shelf cannot be made: a file holds its name",
       [this] {
         dataTree.MakeFolder("data");
         dataTree.Write("data/versions", "in the way");
       },
       "Cannot make the versions shelf "},
      {"the shelf is on another drive", [this] { drives.separate = true; },
       "is on another drive than "},
  };
  tree.WriteAll("backup", {{"dustbowl.rcm", Descriptor("Dust Bowl")}, {"dustbowl.lab", "mine"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Refresh();
    FedSource source({{"dustbowl.rcm", Descriptor("Dust Bowl")}, {"dustbowl.lab", "theirs"}});
    auto plan = PlanInstall(library.system, source, InstallFoldersOf(library, GameSide));
    ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
    c.prepare();
    const Folders before = Now();

    VersionsParked parked = ParkPlayersVersions(library, plan.value());
    EXPECT_TRUE(parked.parked.empty());
    ASSERT_EQ(parked.problems.size(), 1u);
    EXPECT_TRUE(parked.problems[0].starts_with(
        "Your Dust Bowl stays where it is, and the other version is not installed: "))
        << parked.problems[0];
    EXPECT_NE(parked.problems[0].find(c.why), std::string::npos) << parked.problems[0];
    EXPECT_TRUE(plan.value().maps.empty());
    ASSERT_EQ(plan.value().leftOut.size(), 1u);
    EXPECT_EQ(plan.value().leftOut[0].reason, LeftOutReason::kOtherVersion);
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(library.Side(BackupSide).keys, std::vector<MapKey>{"DUSTBOWL"});
    drives.separate = false;
    std::filesystem::remove_all(dataTree.Path("data"));
  }
}

}  // namespace
}  // namespace vexim::testing
