// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>

#include "case_name.h"
#include "core/catalogue/settings.h"
#include "library_fixture.h"
#include "settings_before_read.h"

namespace vexim::testing {
namespace {

// Checks how the settings file is parsed, written out and loaded from the working directory. A
// table of file texts goes through ReadSettings, each starting from the same known settings, so a
// field the reader did not reach shows its old value. SaveSettings is compared with exact text and
// then serves as the expected contents for files that LoadSettings writes. The loading tests
// change the working directory of the whole process and put it back afterwards, so they must not
// run beside other tests in the same process.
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

// Its flags 1, 0, 0 are the opposite of the starting false, true, true, so each flag that is read
// shows up as a change.
const std::string kGood =
    "VEXIM\r\nVERSION 1.1\r\nc:\\g\r\nc:\\b\r\n1  bEXIT_ON_LAUNCH\r\n0  bTVK_IN_LIST\r\n0  "
    "bSORT_BY_FILE\r\n";

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.what;
}

class ReadSettingsTest : public ::testing::TestWithParam<ReadCase> {};

// The fields are checked even when the verdict is false, because lines read before the file fails
// have already been stored.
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

// The longest directory line that is accepted; one character more makes the file invalid.
const std::string k255(255, 'd');

// Six lines are enough for a valid file, and the missing sort flag keeps its old true; four are
// not, though both directories are stored. A wrong keyword or version stops the reading before any
// field changes. A flag is true when its line begins with 1, so "2" and " 1" are false while 1
// followed by 255 letters is true. With 256 characters in the game directory, the backup line
// after it is not taken either. The junk text gives its length of 9 because it starts with a NUL,
// where a plain literal would end.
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

// The flags are not set here, so the text also fixes the defaults: 0, 1, 1. The last line ends in
// CR LF like the others.
TEST(SaveSettingsTest, WritesSevenCrLfLines) {
  Settings settings;
  settings.gameDirectory = "c:\\program files\\taverick\\wyldrun";
  settings.backupDirectory = "c:\\program files\\taverick\\wyldrun\\backup";
  EXPECT_EQ(SaveSettings(settings),
            "VEXIM\r\nVERSION 1.1\r\nc:\\program files\\taverick\\wyldrun\r\n"
            "c:\\program files\\taverick\\wyldrun\\backup\r\n0  bEXIT_ON_LAUNCH\r\n"
            "1  bTVK_IN_LIST\r\n1  bSORT_BY_FILE\r\n");
}

// LoadSettings works in the process's working directory; each test moves into its own.
class LoadSettingsTest : public ::testing::Test {
 protected:
  // The old directory is saved in the initializer, before the body moves into the tree. EXPECT is
  // used because ASSERT returns from the function, which a constructor does not allow.
  LoadSettingsTest() : before_(platform::NativeSystem().CurrentDirectory()) {
    EXPECT_TRUE(platform::NativeSystem().ChangeDirectory(tree.root()));
  }
  // The body runs before the members are destroyed, so the process has left the temporary folder
  // by the time the tree goes.
  ~LoadSettingsTest() override { EXPECT_TRUE(platform::NativeSystem().ChangeDirectory(before_)); }

  std::string Load(Settings& settings) { return LoadSettings(platform::NativeSystem(), settings); }

  TempTree tree;

 private:
  std::string before_;
};

TEST_F(LoadSettingsTest, MissingFileIsWrittenFromTheDefaults) {
  Settings settings = SettingsBeforeRead();
  std::string path = Load(settings);
  // The path comes back in full, not as a bare file name, so it can still be used after the
  // directory changes.
  EXPECT_EQ(path, tree.Path("Vexim.ini"));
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

// The file ends without a break after line four, so it is invalid but its directories have been
// stored. The rewrite joins those with the flags held in memory, which is why the exit flag set
// beforehand comes out as 1, and LF becomes CR LF.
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
  // The valid text shows that the file is not read: its directory c:\g and its exit flag 1 do not
  // arrive. The invalid one shows that it is not repaired either.
  for (const std::string& contents : {kGood, stale}) {
    tree.Write("Vexim.ini", contents);
    MakeReadOnly(tree.Path("Vexim.ini"));
    Settings settings = SettingsBeforeRead();
    Load(settings);
    EXPECT_EQ(settings.gameDirectory, "old-game");
    EXPECT_FALSE(settings.exitOnLaunch);
    EXPECT_EQ(ReadWhole(tree.Path("Vexim.ini")), contents);
    // The next round writes to the same path, which needs the file writable again.
    MakeWritable(tree.Path("Vexim.ini"));
  }
}

TEST_F(LoadSettingsTest, SettingsPathStaysWhenTheWorkingDirectoryMoves) {
  Settings settings = SettingsBeforeRead();
  std::string path = Load(settings);
  std::string elsewhere = tree.MakeFolder("elsewhere");
  // From here on a relative path would lead into the subfolder, so the write below reaches the
  // first file only because the path is a full one.
  ASSERT_TRUE(platform::NativeSystem().ChangeDirectory(elsewhere));
  settings.gameDirectory = "/new/game";
  ASSERT_TRUE(WriteSettingsFile(platform::NativeSystem(), path, settings));
  EXPECT_EQ(ReadWhole(tree.Path("Vexim.ini")), SaveSettings(settings));
  EXPECT_FALSE(Exists(tree.Path("elsewhere/Vexim.ini")));
}

// A folder under the file's name can be neither read nor written as a file, so the settings come
// back as they went in.
TEST_F(LoadSettingsTest, SettingsFileThatIsAFolderStaysAFolder) {
  tree.MakeFolder("Vexim.ini");
  Settings settings = SettingsBeforeRead();
  Load(settings);
  EXPECT_TRUE(std::filesystem::is_directory(tree.Path("Vexim.ini")));
  EXPECT_EQ(settings.gameDirectory, "old-game");
}

}  // namespace
}  // namespace vexim::testing
