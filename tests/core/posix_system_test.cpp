// What only a POSIX system has: symbolic links and FIFOs, modes and the umask, exec bits and a
// PATH without wine, children to reap, and the game in the default Wine prefix. Everything else
// of the core is tested on every system.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "case_name.h"
#include "library_fixture.h"
#include "map_details.h"
#include "map_files.h"
#include "refresh.h"
#include "settings.h"
#include "settings_before_read.h"
#include "stand_in_game.h"

namespace vexim::testing {
namespace {

// ---- Settings ---------------------------------------------------------------------------------

TEST(DefaultSettingsTest, PointAtTheDefaultWinePrefix) {
  Settings settings = DefaultSettings(platform::NativeSystem());
  std::string home = platform::NativeSystem().HomeDirectory();
  if (!home.ends_with('/')) {
    home += '/';
  }
  EXPECT_EQ(settings.gameDirectory, home + ".wine/drive_c/Program Files/Taverick/Wyldrun");
  EXPECT_EQ(settings.backupDirectory, settings.gameDirectory + "/backup");
  EXPECT_FALSE(settings.exitOnLaunch);
  EXPECT_TRUE(settings.stockLevelsListed);
  EXPECT_TRUE(settings.sortByFile);
}

const std::string kGood =
    "VEXIM\r\nVERSION 1.1\r\nc:\\g\r\nc:\\b\r\n1  bEXIT_ON_LAUNCH\r\n0  bTVK_IN_LIST\r\n0  "
    "bSORT_BY_FILE\r\n";

// LoadSettings works in the process's working directory; each test moves into its own.
class SettingsFolderTest : public ::testing::Test {
 protected:
  SettingsFolderTest() : before_(platform::NativeSystem().CurrentDirectory()) {
    EXPECT_TRUE(platform::NativeSystem().ChangeDirectory(tree.root()));
  }
  ~SettingsFolderTest() override { EXPECT_TRUE(platform::NativeSystem().ChangeDirectory(before_)); }

  std::string Load(Settings& settings) { return LoadSettings(platform::NativeSystem(), settings); }

  TempTree tree;

 private:
  std::string before_;
};

TEST_F(SettingsFolderTest, NewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
  struct Case {
    mode_t umask;
    std::optional<mode_t> existing;  // the mode of a file there before, if any
    mode_t expected;
  };
  for (const Case& c : {Case{022, std::nullopt, 0644}, Case{077, std::nullopt, 0600},
                        Case{0, 0600, 0600}, Case{077, 0664, 0664}}) {
    ::unlink(tree.Path("Vexim.ini").c_str());
    if (c.existing) {
      tree.Write("Vexim.ini", "invalid");
      ASSERT_EQ(::chmod(tree.Path("Vexim.ini").c_str(), *c.existing), 0);
    }
    const mode_t before = ::umask(c.umask);
    Settings settings = SettingsBeforeRead();
    Load(settings);
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(tree.Path("Vexim.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << "umask " << c.umask;
    EXPECT_EQ(ReadWhole(tree.Path("Vexim.ini")), SaveSettings(SettingsBeforeRead()));
  }
}

// Settings kept in a folder of their own and linked into place.
class LinkedSettingsTest : public SettingsFolderTest {
 protected:
  std::string Link() const { return tree.Path("Vexim.ini"); }
  std::string LinkTarget() const {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(Link().c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
  }
};

TEST_F(LinkedSettingsTest, AreReadAndSavedThroughTheLink) {
  tree.WriteAll("dotfiles", {{"Vexim.ini", kGood}});
  ASSERT_EQ(::symlink("dotfiles/Vexim.ini", Link().c_str()), 0);
  Settings settings = SettingsBeforeRead();
  const std::string path = Load(settings);
  EXPECT_EQ(settings.gameDirectory, "c:\\g");

  settings.gameDirectory = "/games/w";
  ASSERT_TRUE(WriteSettingsFile(platform::NativeSystem(), path, settings));
  EXPECT_EQ(ReadWhole(tree.Path("dotfiles/Vexim.ini")), SaveSettings(settings));
  EXPECT_EQ(LinkTarget(), "dotfiles/Vexim.ini");
  EXPECT_EQ(Snapshot(tree.Path("dotfiles")).size(), 1u) << "a temporary file was left behind";
}

TEST_F(LinkedSettingsTest, InvalidTargetIsRewrittenWhereItLives) {
  tree.WriteAll("dotfiles", {{"Vexim.ini", std::string("\0\xff\x1a\n\r", 5)}});
  ASSERT_EQ(::symlink(tree.Path("dotfiles/Vexim.ini").c_str(), Link().c_str()), 0);
  Settings settings = SettingsBeforeRead();
  Load(settings);
  EXPECT_EQ(ReadWhole(tree.Path("dotfiles/Vexim.ini")), SaveSettings(SettingsBeforeRead()));
  EXPECT_EQ(LinkTarget(), tree.Path("dotfiles/Vexim.ini"));
}

TEST_F(LinkedSettingsTest, DanglingLinkIsCreatedOnlyWhereItsFolderExists) {
  tree.MakeFolder("dotfiles");
  ASSERT_EQ(::symlink("dotfiles/Vexim.ini", Link().c_str()), 0);
  Settings settings = SettingsBeforeRead();
  Load(settings);
  EXPECT_EQ(ReadWhole(tree.Path("dotfiles/Vexim.ini")), SaveSettings(SettingsBeforeRead()));
  EXPECT_EQ(LinkTarget(), "dotfiles/Vexim.ini");

  ASSERT_EQ(::unlink(Link().c_str()), 0);
  ASSERT_EQ(::symlink("missing/Vexim.ini", Link().c_str()), 0);
  Load(settings);
  EXPECT_FALSE(Exists(tree.Path("missing")));
  EXPECT_EQ(LinkTarget(), "missing/Vexim.ini");
}

TEST_F(LinkedSettingsTest, LinkToAReadOnlyFileOrAFolderIsNeverWritten) {
  tree.WriteAll("dotfiles", {{"Vexim.ini", "stale"}});
  ASSERT_EQ(::chmod(tree.Path("dotfiles/Vexim.ini").c_str(), 0444), 0);
  tree.MakeFolder("dotfiles/folder");
  for (const char* target : {"dotfiles/Vexim.ini", "dotfiles/folder"}) {
    ::unlink(Link().c_str());
    ASSERT_EQ(::symlink(target, Link().c_str()), 0);
    Settings settings = SettingsBeforeRead();
    EXPECT_FALSE(WriteSettingsFile(platform::NativeSystem(), Link(), settings)) << target;
    EXPECT_EQ(LinkTarget(), target);
  }
  EXPECT_EQ(ReadWhole(tree.Path("dotfiles/Vexim.ini")), "stale");
  EXPECT_EQ(Snapshot(tree.Path("dotfiles")).size(), 2u);
}

// ---- Maps -------------------------------------------------------------------------------------

class PosixSystemTest : public LibraryTest {
 protected:
  PosixSystemTest() { library.settings.stockLevelsListed = false; }
};

TEST_F(PosixSystemTest, DescriptorsThatAreNotRegularFilesAreListedUnread) {
  library.settings.stockLevelsListed = false;
  ASSERT_EQ(::mkfifo(Game("fifo.rcm").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", Game("zero.rcm").c_str()), 0);
  tree.Write("elsewhere.txt", Descriptor("Linked"));
  ASSERT_EQ(::symlink(tree.Path("elsewhere.txt").c_str(), Game("link.rcm").c_str()), 0);
  using Row = std::pair<std::string, std::string>;
  EXPECT_EQ(Scan(), (std::vector<Row>{{"FIFO", ""}, {"LINK", "Linked"}, {"ZERO", ""}}));
}

TEST_F(PosixSystemTest, SymlinkIsMovedAndDeletedNeverItsTarget) {
  tree.Write("outside.lab", "keep me");
  tree.WriteAll("game", {{"map1.rcm", Descriptor("One")}});
  ASSERT_EQ(::symlink(tree.Path("outside.lab").c_str(), Game("map1.lab").c_str()), 0);
  Refresh();
  windows.game.Select({0});
  MoveMaps(library, GameSide);
  EXPECT_EQ(Snapshot(Backup())["map1.lab"], "-> " + tree.Path("outside.lab"));
  windows.backup.Select({0});
  DeleteMaps(library);
  EXPECT_TRUE(Snapshot(Backup()).empty());
  EXPECT_EQ(ReadWhole(tree.Path("outside.lab")), "keep me");
}

// ---- Starting the game ------------------------------------------------------------------------

struct FailedStartCase {
  const char* what;
  std::string game;  // the bytes of kavro.exe
  mode_t mode;
  std::string message;
};

void PrintTo(const FailedStartCase& c, std::ostream* os) {
  *os << c.what;
}

class FailedStartTest : public LibraryTest, public ::testing::WithParamInterface<FailedStartCase> {
 protected:
  FailedStartTest() {
    const char* path = std::getenv("PATH");
    path_ = path != nullptr ? path : "";
    // A PATH that holds the shell and the usual tools, and no wine.
    ::setenv("PATH", tree.MakeFolder("no-wine").c_str(), 1);
  }
  ~FailedStartTest() override { ::setenv("PATH", path_.c_str(), 1); }

 private:
  std::string path_;
};

TEST_P(FailedStartTest, IsReportedAndTheProgramStays) {
  const FailedStartCase& c = GetParam();
  tree.Write("game/kavro.exe", c.game);
  ASSERT_EQ(::chmod(Game("kavro.exe").c_str(), c.mode), 0);
  library.settings.exitOnLaunch = true;

  LaunchGame(library);
  RunMap(library);

  EXPECT_EQ(windows.log, (std::vector<std::string>{"launch failed owner 1: " + c.message,
                                                   "launch failed owner 4: " + c.message}));
}

INSTANTIATE_TEST_SUITE_P(
    Games, FailedStartTest,
    ::testing::Values(FailedStartCase{"Windows program without wine", "MZ\x90\0", 0644,
                                      "Wyldrun could not be started: wine was not found. Install "
                                      "Wine to run kavro.exe."},
                      FailedStartCase{"no exec bit", "#!/bin/sh\n", 0644,
                                      "Wyldrun could not be started: kavro.exe could not be run "
                                      "(Permission denied)."},
                      FailedStartCase{"exec bit but no format the system runs",
                                      std::string("\x7f"
                                                  "ELF\x01\x01",
                                                  6),
                                      0755,
                                      "Wyldrun could not be started: kavro.exe could not be run "
                                      "(Exec format error)."}),
    CaseName());

TEST_F(PosixSystemTest, GameRunsInTheCurrentWorkingDirectoryAndLeavesNoZombie) {
  InstallStandInGame(Game());
  const std::string before = platform::NativeSystem().CurrentDirectory();
  ASSERT_TRUE(platform::NativeSystem().ChangeDirectory(tree.MakeFolder("picked")));
  LaunchGame(library);
  std::string record = TakeStandInRecord(Game());
  ASSERT_TRUE(platform::NativeSystem().ChangeDirectory(before));
  EXPECT_EQ(record, tree.Path("picked") + "\n");
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours is left to reap
}

}  // namespace
}  // namespace vexim::testing
