// SPDX-License-Identifier: GPL-3.0-or-later
// A map set written out with its maps: which maps go in and from which folder, which are left
// out, a zip already there never replaced, and a failure or a cancel at any step leaving no zip
// and no part of one. The archive here is a stand-in that records its members, so that these
// run wherever the core does; the real zip, and installing it, are in archive_install_test.cpp.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_export.h"
#include "faulty_system.h"
#include "library_fixture.h"
#include "map_set_support.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

Files MapFiles(const std::string& stem, const std::string& level, const std::string& lab) {
  return {{stem + ".rcm", Descriptor(level)}, {stem + ".lab", lab}};
}

struct Member {
  std::string name;
  std::uint64_t declared = 0;
  std::string bytes;
  bool operator==(const Member&) const = default;
};

// Stands for the zip: records each member and hands every byte to the output as a zip would.
// `hook`, where set, runs as each member begins, and may fail it.
class RecordingWriter final : public ArchiveWriter {
 public:
  RecordingWriter(platform::OutputFile& output, std::vector<Member>& members,
                  std::function<bool(const std::string&)> hook)
      : output_(output), members_(members), hook_(std::move(hook)) {}

  bool BeginFile(const std::string& name, std::uint64_t size) override {
    if (hook_ && !hook_(name)) {
      error_ = "refused by the test";
      return false;
    }
    members_.push_back({name, size, {}});
    return Out(name.data(), name.size());
  }
  bool WriteData(const char* data, std::size_t size) override {
    members_.back().bytes.append(data, size);
    return Out(data, size);
  }
  bool Finish() override { return Out("end", 3); }
  std::string LastError() const override { return error_; }

 private:
  bool Out(const char* data, std::size_t size) {
    if (!output_.Write(data, size)) {
      error_ = output_.LastError();
      return false;
    }
    return true;
  }

  platform::OutputFile& output_;
  std::vector<Member>& members_;
  std::function<bool(const std::string&)> hook_;
  std::string error_;
};

// The folders as a player has them before giving "LAN night" to friends:
//   alpha   in the game folder, the set's                              goes in from there
//   bravo   in the game folder with other bytes of the same size,      goes in from the backup
//           the set's in the backup folder                             folder
//   canyon  in the game folder with a file of another size             left out: other content
//   delta   in the backup folder, the set's, its file names in         goes in, under the names
//           another letter case than the set's                         on disk
//   echo    in neither folder                                          left out
//   fox     in the game folder, not in the set                         not in the zip
class MapSetExportTest : public LibraryTest {
 protected:
  explicit MapSetExportTest(platform::System& system = platform::NativeSystem())
      : LibraryTest(system) {
    Put("game", MapFiles("alpha", "Alpha", "alpha lab"));
    Put("game", MapFiles("bravo", "Bravo", "bravo LAB"));
    Put("backup", MapFiles("bravo", "Bravo", "bravo lab"));
    Put("game", MapFiles("canyon", "Canyon", "a much older canyon lab"));
    Put("backup", MapFiles("delta", "Delta", "delta lab"));
    Put("game", MapFiles("fox", "Fox", "fox lab"));
    set.name = "LAN night";
    set.maps = {SetMap("Alpha", MapFiles("alpha", "Alpha", "alpha lab")),
                SetMap("Bravo", MapFiles("bravo", "Bravo", "bravo lab")),
                SetMap("Canyon", MapFiles("canyon", "Canyon", "canyon lab")),
                SetMap("Delta", MapFiles("DELTA", "Delta", "delta lab")),
                SetMap("Echo", MapFiles("echo", "Echo", "echo lab"))};
    tree.MakeFolder("out");
  }

  void Put(const std::string& folder, const Files& files) {
    for (const auto& [name, bytes] : files) {
      tree.Write(folder + "/" + name, bytes);
    }
  }

  MapSetExported Export(const std::string& zipPath,
                        std::function<bool(const std::string&)> hook = {},
                        const ExportProgressFn& progress = {}) {
    members.clear();
    const ArchiveWriterFactory makeWriter = [this, hook](platform::OutputFile& output) {
      return std::make_unique<RecordingWriter>(output, members, hook);
    };
    return ExportMapSetWithMaps(library, set, zipPath, makeWriter, progress);
  }

  std::string Out(const std::string& name = "") const { return tree.Path("out/" + name); }

  struct Folders {
    Files game;
    Files backup;
    Files out;
    bool operator==(const Folders&) const = default;
  };
  Folders Now() const { return {Snapshot(Game()), Snapshot(Backup()), Snapshot(Out())}; }

  MapSet set;
  std::vector<Member> members;
};

TEST_F(MapSetExportTest, TakesEachMapWithTheSetsContentFromWhereverItIs) {
  // The player's tags and star travel in the set's file.
  set.maps[0].tags = {"lan"};
  set.maps[0].favourite = true;
  Refresh();
  const MapSetExported exported = Export(Out("lan.zip"));
  ASSERT_EQ(exported.outcome, MapSetExported::Outcome::kWritten) << exported.message;
  EXPECT_EQ(exported.path, Out("lan.zip"));
  EXPECT_EQ(exported.written, (std::vector<std::string>{"Alpha", "Bravo", "Delta"}));
  EXPECT_EQ(exported.leftOut, (std::vector<std::string>{"Canyon", "Echo"}));
  EXPECT_EQ(exported.otherContent, (std::vector<std::string>{"Canyon"}));

  std::map<std::string, std::string> inZip;
  for (const Member& member : members) {
    EXPECT_EQ(member.declared, member.bytes.size()) << member.name;
    EXPECT_TRUE(inZip.emplace(member.name, member.bytes).second) << member.name << " twice";
  }
  const std::map<std::string, std::string> expected = {
      {"alpha.rcm", Descriptor("Alpha")},
      {"alpha.lab", "alpha lab"},
      {"bravo.rcm", Descriptor("Bravo")},
      {"bravo.lab", "bravo lab"},  // the backup folder's: the game folder's is another map
      {"delta.rcm", Descriptor("Delta")},
      {"delta.lab", "delta lab"},
      {"LAN night.vexset", MapSetText(set)}};
  EXPECT_EQ(inZip, expected);
  EXPECT_EQ(members.back().name, "LAN night.vexset");  // after the maps
  EXPECT_NE(inZip["LAN night.vexset"].find(R"("favourite":true,"tags":["lan"])"),
            std::string::npos);

  // The zip under its name, nothing else beside it; the map folders untouched.
  const Files out = Snapshot(Out());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.begin()->first, "lan.zip");
  EXPECT_EQ(Snapshot(Game()).at("bravo.lab"), "bravo LAB");
}

TEST(MapSetFileNameInZipTest, IsTheSetsNameWhereThatCanNameAFile) {
  const struct {
    std::string setName;
    std::string fileName;
  } cases[] = {
      {"LAN night", "LAN night.vexset"},
      {"maps/LAN", "Map Set.vexset"},
      {"..", "Map Set.vexset"},
      {"", "Map Set.vexset"},
  };
  for (const auto& c : cases) {
    MapSet named;
    named.name = c.setName;
    EXPECT_EQ(MapSetFileNameInZip(named), c.fileName) << c.setName;
  }
}

TEST_F(MapSetExportTest, NeverReplacesWhatIsAtTheTarget) {
  Refresh();
  // Already there before the export: a zip, or a folder of that name.
  tree.Write("out/lan.zip", "a friend's zip");
  tree.MakeFolder("out/maps.zip");
  const Folders before = Now();
  for (const char* name : {"lan.zip", "maps.zip"}) {
    const MapSetExported exported = Export(Out(name));
    EXPECT_EQ(exported.outcome, MapSetExported::Outcome::kExists) << name;
    EXPECT_TRUE(members.empty()) << "nothing is read before the target is known free";
    EXPECT_EQ(Now(), before) << name;
  }

  // One that appears while the zip is written: it stays, and the zip goes.
  const MapSetExported raced = Export(Out("late.zip"), [this](const std::string& name) {
    if (name.ends_with(".vexset")) {
      tree.Write("out/late.zip", "written meanwhile");
    }
    return true;
  });
  EXPECT_EQ(raced.outcome, MapSetExported::Outcome::kExists) << raced.message;
  EXPECT_TRUE(raced.written.empty());
  Folders after = before;
  after.out["late.zip"] = "written meanwhile";
  EXPECT_EQ(Now(), after);
}

TEST_F(MapSetExportTest, AMapFileThatChangesBeforeItIsWrittenStopsTheExport) {
  Refresh();
  // Same size, other bytes: only the hash taken on the way tells.
  const MapSetExported exported = Export(Out("lan.zip"), [this](const std::string& name) {
    if (name == "alpha.rcm") {
      tree.Write("backup/bravo.lab", "BRAVO lab");
    }
    return true;
  });
  EXPECT_EQ(exported.outcome, MapSetExported::Outcome::kFailed);
  EXPECT_EQ(exported.message,
            "bravo.lab in the backup folder changed while it was being exported.");
  EXPECT_TRUE(Snapshot(Out()).empty());
}

TEST_F(MapSetExportTest, TellsProgressInEachPhaseAndStopsWhereItIsCancelled) {
  Refresh();
  for (const ExportPhase stopIn : {ExportPhase::kChecking, ExportPhase::kWriting}) {
    library.hashes.Forget(library.system);
    std::vector<ExportPhase> phases;
    const MapSetExported exported =
        Export(Out("lan.zip"), {}, [&](ExportPhase phase, std::uint64_t done, std::uint64_t total) {
          EXPECT_LE(done, total);
          if (phases.empty() || phases.back() != phase) {
            phases.push_back(phase);
          }
          return phase != stopIn;
        });
    EXPECT_EQ(exported.outcome, MapSetExported::Outcome::kCancelled);
    EXPECT_TRUE(exported.written.empty());
    EXPECT_EQ(phases.back(), stopIn);
    EXPECT_TRUE(Snapshot(Out()).empty());
  }
}

// A failure at each step of the export, on a system that fails on purpose. The map files' hashes
// are known by then, as after a first look at the set a while after they were written, so that
// the reads that fail are those of the zip's writing.
class MapSetExportFailureTest : public MapSetExportTest {
 protected:
  MapSetExportFailureTest() : MapSetExportTest(faulty) {}
  // Made before the base that takes it; it holds nothing between tests but the failure set.
  static inline LaterClockSystem later{platform::NativeSystem()};
  static inline FaultySystem faulty{later};
};

TEST_F(MapSetExportFailureTest, LeavesNoZipAndNoPartOfOne) {
  const struct {
    const char* name;
    Operation operation;
    int at;
    const char* message;  // how it begins
  } cases[] = {
      // The target's folder and the two map folders' listings are opened first.
      {"TheFirstMapFileCannotBeOpened", Operation::FileOpen, 4, "Cannot read alpha.lab"},
      {"AReadOfAMapFileFails", Operation::Read, 3, "Cannot read alpha.rcm"},
      {"TheLastMapFileCannotBeRead", Operation::Read, 11, "Cannot read delta.rcm"},
      {"TheZipCannotBeMade", Operation::Create, 1, "Cannot write into the folder"},
      {"AWriteIntoTheZipFails", Operation::Write, 4, "Cannot write the zip (disk full)"},
      {"TheZipCannotBePutInPlace", Operation::Rename, 1, "Cannot write"},
  };
  Refresh();
  ASSERT_EQ(Export(Out("warm.zip")).outcome, MapSetExported::Outcome::kWritten);
  const Folders before = Now();
  for (const auto& c : cases) {
    faulty.FailAt(c.operation, c.at, "disk full");
    const MapSetExported exported = Export(Out("lan.zip"));
    EXPECT_TRUE(faulty.Failed()) << c.name << ": the failure was never met";
    EXPECT_EQ(exported.outcome, MapSetExported::Outcome::kFailed) << c.name;
    EXPECT_TRUE(exported.message.starts_with(c.message)) << c.name << ": " << exported.message;
    EXPECT_TRUE(exported.written.empty()) << c.name;
    EXPECT_EQ(Now(), before) << c.name << " after " << faulty.FailedOperation();
  }
  faulty.FailAt(Operation::Read, 0);
  EXPECT_EQ(Export(Out("lan.zip")).outcome, MapSetExported::Outcome::kWritten);
}

}  // namespace
}  // namespace vexim::testing
