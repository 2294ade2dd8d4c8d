#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "case_name.h"
#include "library_fixture.h"
#include "settings.h"
#include "settings_before_read.h"

namespace vexim::testing {
namespace {

struct ReadCase {
  const char* what;
  std::string file;
  bool valid;
  std::string game;
  std::string backup;
  bool exitOnLaunch;
  bool stockInList;
  bool sortByFile;
};

const std::string kGood =
    "VEXIM\r\nVERSION 1.1\r\nc:\\g\r\nc:\\b\r\n1  bEXIT_ON_LAUNCH\r\n0  bTVK_IN_LIST\r\n0  "
    "bSORT_BY_FILE\r\n";

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.what;
}

class ReadSettingsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettingsTest, SetsFieldsLineByLineAndJudgesTheFile) {
  const ReadCase& c = GetParam();
  Settings settings = SettingsBeforeRead();
  MemoryFile file(c.file);
  EXPECT_EQ(ReadSettings(file, settings), c.valid);
  EXPECT_EQ(settings.gameDirectory, c.game);
  EXPECT_EQ(settings.backupDirectory, c.backup);
  EXPECT_EQ(settings.exitOnLaunch, c.exitOnLaunch);
  EXPECT_EQ(settings.stockLevelsListed, c.stockInList);
  EXPECT_EQ(settings.sortByFile, c.sortByFile);
}

const std::string k255(255, 'd');

INSTANTIATE_TEST_SUITE_P(
    Files, ReadSettingsTest,
    ::testing::Values(
        ReadCase{"all seven lines", kGood, true, "c:\\g", "c:\\b", true, false, false},
        ReadCase{"LF line breaks",
                 "VEXIM\nVERSION 1.1\nc:\\g\nc:\\b\n1  bEXIT_ON_LAUNCH\n0  bTVK_IN_LIST\n0  "
                 "bSORT_BY_FILE\n",
                 true, "c:\\g", "c:\\b", true, false, false},
        ReadCase{"seventh line without line break", "VEXIM\r\nVERSION 1.1\r\ng\r\nb\r\n1\r\n0\r\n0",
                 true, "g", "b", true, false, false},
        ReadCase{"ends after line six", "VEXIM\r\nVERSION 1.1\r\ng\r\nb\r\n1\r\n0\r\n", true, "g",
                 "b", true, false, true},
        ReadCase{"ends after line four", "VEXIM\r\nVERSION 1.1\r\ng\r\nb\r\n", false, "g", "b",
                 false, true, true},
        ReadCase{"fourth line last, no line break", "VEXIM\r\nVERSION 1.1\r\ng\r\nbackup dir",
                 false, "g", "backup dir", false, true, true},
        ReadCase{"lower-case keyword", "vexim\r\nVERSION 1.1\r\ng\r\nb\r\n1\r\n1\r\n1\r\n", false,
                 "old-game", "old-backup", false, true, true},
        ReadCase{"blank after keyword", "VEXIM \r\nVERSION 1.1\r\ng\r\nb\r\n1\r\n1\r\n1\r\n", false,
                 "old-game", "old-backup", false, true, true},
        ReadCase{"version 1.0", "VEXIM\r\nVERSION 1.0\r\ng\r\nb\r\n0\r\n1\r\n1\r\n", true, "g", "b",
                 false, true, true},
        ReadCase{"keyword alone", "VEXIM\r\nVERSION\r\ng\r\nb\r\n0\r\n1\r\n1\r\n", true, "g", "b",
                 false, true, true},
        ReadCase{"version 2.0", "VEXIM\r\nVERSION 2.0\r\ng\r\nb\r\n0\r\n1\r\n1\r\n", false,
                 "old-game", "old-backup", false, true, true},
        ReadCase{"version 1.2e0", "VEXIM\r\nVERSION 1.2e0\r\ng\r\nb\r\n0\r\n1\r\n1\r\n", false,
                 "old-game", "old-backup", false, true, true},
        ReadCase{"version word misspelt", "VEXIM\r\nVERSIO 1.1\r\ng\r\nb\r\n0\r\n1\r\n1\r\n", false,
                 "old-game", "old-backup", false, true, true},
        ReadCase{"flags 2 and blank read as false",
                 "VEXIM\r\nVERSION 1.1\r\ng\r\nb\r\n2\r\n 1\r\n1\r\n", true, "g", "b", false, false,
                 true},
        ReadCase{"Ctrl-Z ends the text", "VEXIM\r\nVERSION 1.1\r\ng\r\nb\x1a\r\n1\r\n1\r\n1\r\n",
                 false, "g", "b", false, true, true},
        ReadCase{"directory of 255 characters, whole",
                 "VEXIM\r\nVERSION 1.1\r\n" + k255 + "\r\nb\r\n0\r\n1\r\n1\r\n", true, k255, "b",
                 false, true, true},
        // A longer line is not cut into the field, nor is its tail taken as the next line.
        ReadCase{"directory of 256 characters",
                 "VEXIM\r\nVERSION 1.1\r\n" + k255 + "x\r\nb\r\n0\r\n1\r\n1\r\n", false, "old-game",
                 "old-backup", false, true, true},
        ReadCase{"long flag line", "VEXIM\r\nVERSION 1.1\r\ng\r\nb\r\n1" + k255 + "\r\n0\r\n0\r\n",
                 true, "g", "b", true, false, false},
        ReadCase{"empty file", "", false, "old-game", "old-backup", false, true, true},
        ReadCase{"binary junk", std::string("\0\xff\x01VEXIM\n", 9), false, "old-game",
                 "old-backup", false, true, true}),
    CaseName());

TEST(SaveSettingsTest, WritesSevenCrLfLines) {
  Settings settings;
  settings.gameDirectory = "c:\\program files\\taverick\\wyldrun";
  settings.backupDirectory = "c:\\program files\\taverick\\wyldrun\\backup";
  EXPECT_EQ(SaveSettings(settings),
            "VEXIM\r\nVERSION 1.1\r\nc:\\program files\\taverick\\wyldrun\r\n"
            "c:\\program files\\taverick\\wyldrun\\backup\r\n0  bEXIT_ON_LAUNCH\r\n"
            "1  bTVK_IN_LIST\r\n1  bSORT_BY_FILE\r\n");
}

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

// LoadSettings works in the process's working directory; each test moves into its own.
class LoadSettingsTest : public ::testing::Test {
 protected:
  LoadSettingsTest() : before_(platform::NativeSystem().CurrentDirectory()) {
    EXPECT_EQ(::chdir(tree.root().c_str()), 0);
  }
  ~LoadSettingsTest() override { EXPECT_EQ(::chdir(before_.c_str()), 0); }

  std::string Load(Settings& settings) { return LoadSettings(platform::NativeSystem(), settings); }

  TempTree tree;

 private:
  std::string before_;
};

TEST_F(LoadSettingsTest, MissingFileIsWrittenFromTheDefaults) {
  Settings settings = SettingsBeforeRead();
  std::string path = Load(settings);
  EXPECT_EQ(path, tree.root() + "/Vexim.ini");
  EXPECT_EQ(ReadWhole(path), SaveSettings(SettingsBeforeRead()));
}

TEST_F(LoadSettingsTest, ValidFileIsReadAndLeftAlone) {
  tree.Write("Vexim.ini", kGood);
  Settings settings = SettingsBeforeRead();
  Load(settings);
  EXPECT_EQ(settings.gameDirectory, "c:\\g");
  EXPECT_TRUE(settings.exitOnLaunch);
  EXPECT_EQ(ReadWhole(tree.Path("Vexim.ini")), kGood);
}

TEST_F(LoadSettingsTest, FileCutAfterLineFourIsRewrittenWithItsDirectories) {
  tree.Write("Vexim.ini", "VEXIM\nVERSION 1.1\n/games/w\n/games/park");
  Settings settings = SettingsBeforeRead();
  settings.exitOnLaunch = true;
  Load(settings);
  EXPECT_EQ(ReadWhole(tree.Path("Vexim.ini")),
            "VEXIM\r\nVERSION 1.1\r\n/games/w\r\n/games/park\r\n1  bEXIT_ON_LAUNCH\r\n"
            "1  bTVK_IN_LIST\r\n1  bSORT_BY_FILE\r\n");
}

TEST_F(LoadSettingsTest, ReadOnlyFileIsNeitherReadNorChanged) {
  const std::string stale = "VEXIM\r\nVERSION 9\r\n";  // invalid too: still not rewritten
  for (const std::string& contents : {kGood, stale}) {
    tree.Write("Vexim.ini", contents);
    ASSERT_EQ(::chmod(tree.Path("Vexim.ini").c_str(), 0444), 0);
    Settings settings = SettingsBeforeRead();
    Load(settings);
    EXPECT_EQ(settings.gameDirectory, "old-game");
    EXPECT_FALSE(settings.exitOnLaunch);
    EXPECT_EQ(ReadWhole(tree.Path("Vexim.ini")), contents);
    ASSERT_EQ(::chmod(tree.Path("Vexim.ini").c_str(), 0644), 0);
  }
}

TEST_F(LoadSettingsTest, SettingsPathStaysWhenTheWorkingDirectoryMoves) {
  Settings settings = SettingsBeforeRead();
  std::string path = Load(settings);
  std::string elsewhere = tree.MakeFolder("elsewhere");
  ASSERT_EQ(::chdir(elsewhere.c_str()), 0);
  settings.gameDirectory = "/new/game";
  ASSERT_TRUE(WriteSettingsFile(platform::NativeSystem(), path, settings));
  EXPECT_EQ(ReadWhole(tree.Path("Vexim.ini")), SaveSettings(settings));
  EXPECT_FALSE(Exists(elsewhere + "/Vexim.ini"));
}

TEST_F(LoadSettingsTest, SettingsFileThatIsAFolderStaysAFolder) {
  tree.MakeFolder("Vexim.ini");
  Settings settings = SettingsBeforeRead();
  Load(settings);
  struct stat st {};
  ASSERT_EQ(::stat(tree.Path("Vexim.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(settings.gameDirectory, "old-game");
}

TEST_F(LoadSettingsTest, NewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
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
class LinkedSettingsTest : public LoadSettingsTest {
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

}  // namespace
}  // namespace vexim::testing
