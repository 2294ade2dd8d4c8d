// SPDX-License-Identifier: GPL-3.0-or-later
// What only a POSIX system has: symbolic links and FIFOs, modes and the umask, exec bits and a
// PATH without wine, children to reap, the game in the default Wine prefix, and a limit on the
// size of the files a process writes. Everything else of the core is tested on every system.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "case_name.h"
#include "core/catalogue/refresh.h"
#include "core/catalogue/settings.h"
#include "core/game/map_details.h"
#include "core/install/loose_files.h"
#include "core/install/map_install.h"
#include "core/operations/map_files.h"
#include "library_fixture.h"
#include "settings_before_read.h"
#include "stand_in_game.h"

namespace vexim::testing {
namespace {

// ---- Settings ---------------------------------------------------------------------------------

TEST(DefaultSettingsTest, PointAtTheDefaultWinePrefix) {
  Settings settings = DefaultSettings(platform::NativeSystem());
  std::string home = platform::NativeSystem().HomeDirectory();
  // A home of /home/p needs the slash before .wine is added, while one that already ends in a
  // slash, such as /, must not get a second.
  if (!home.ends_with('/')) {
    home += '/';
  }
  EXPECT_EQ(settings.gameDirectory, home + ".wine/drive_c/Program Files/Taverick/Wyldrun");
  EXPECT_EQ(settings.backupDirectory, settings.gameDirectory + "/backup");
  EXPECT_FALSE(settings.exitOnLaunch);
  EXPECT_TRUE(settings.stockLevelsListed);
  EXPECT_TRUE(settings.sortByFile);
}

// A valid settings file with the line ends of Windows. The third line is the game folder, and a
// test looks for its c:\g to see that the file was really read and not replaced by defaults.
const std::string kGood =
    "VEXIM\r\nVERSION 1.1\r\nc:\\g\r\nc:\\b\r\n1  bEXIT_ON_LAUNCH\r\n0  bTVK_IN_LIST\r\n0  "
    "bSORT_BY_FILE\r\n";

// LoadSettings works in the process's working directory; each test moves into its own.
class SettingsFolderTest : public ::testing::Test {
 protected:
  // The working directory belongs to the whole process, so the old one is remembered before the
  // move.
  SettingsFolderTest() : before_(platform::NativeSystem().CurrentDirectory()) {
    EXPECT_TRUE(platform::NativeSystem().ChangeDirectory(tree.root()));
  }
  // Runs before `tree` is destroyed, so the process is already out of the folder by then, and the
  // next test does not start in one that has gone.
  ~SettingsFolderTest() override { EXPECT_TRUE(platform::NativeSystem().ChangeDirectory(before_)); }

  // Gives back the path that LoadSettings returns, which is the one to save to later.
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
  // A new file gets 0666 less the umask: 022 leaves 0644 and 077 leaves 0600. A file that is
  // replaced keeps its mode however the umask stands: 0600 is not widened to 0666 under umask 0,
  // and 0664 is not narrowed to 0600 under 077.
  for (const Case& c : {Case{022, std::nullopt, 0644}, Case{077, std::nullopt, 0600},
                        Case{0, 0600, 0600}, Case{077, 0664, 0664}}) {
    ::unlink(tree.Path("Vexim.ini").c_str());
    if (c.existing) {
      // Content that is no settings file makes Load write a new one over it. The mode is then set
      // outright, since the one Write gives depends on the umask of whoever runs the tests.
      tree.Write("Vexim.ini", "invalid");
      ASSERT_EQ(::chmod(tree.Path("Vexim.ini").c_str(), *c.existing), 0);
    }
    // The umask is process-wide, so it is changed only around the load and put back before any
    // check can leave the test.
    const mode_t before = ::umask(c.umask);
    Settings settings = SettingsBeforeRead();
    Load(settings);
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(tree.Path("Vexim.ini").c_str(), &st), 0);
    // The mask drops the file type, which st_mode holds together with the permission bits.
    EXPECT_EQ(st.st_mode & 07777, c.expected) << "umask " << c.umask;
    EXPECT_EQ(ReadWhole(tree.Path("Vexim.ini")), SaveSettings(SettingsBeforeRead()));
  }
}

// A folder the program makes is one it can write into, and a journal is the account's alone,
// whatever the umask; what the umask leaves others of a folder is kept.
TEST(UmaskTest, FoldersTheProgramMakesAreItsToWriteIntoAndJournalsAreTheAccountsAlone) {
  struct Case {
    mode_t umask;
    mode_t folder;
  };
  // A folder gets 0777 less the umask, and the owner's bits are then put back. Umask 0277 would
  // leave 0500 and gives 0700; 0222 would leave 0555 and gives 0755. With 022 and 077 the owner
  // loses nothing, so the umask alone decides.
  for (const Case& c : {Case{022, 0755}, Case{077, 0700}, Case{0277, 0700}, Case{0222, 0755}}) {
    TempTree tree;
    const mode_t before = ::umask(c.umask);
    const bool made = platform::NativeSystem().MakeDirectory(tree.Path("made"));
    auto folder = platform::NativeSystem().OpenDirectory(tree.Path("made"));
    // A folder that did not open must not be used here: the umask is still changed, and the checks
    // that would stop the test come only after it is put back.
    auto journal = folder ? folder->CreateHeldFile("operation-1.journal") : nullptr;
    ::umask(before);
    ASSERT_TRUE(made);
    ASSERT_TRUE(journal) << "umask " << c.umask;
    struct stat st {};
    ASSERT_EQ(::stat(tree.Path("made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.folder) << "umask " << c.umask;
    ASSERT_EQ(::stat(tree.Path("made/operation-1.journal").c_str(), &st), 0);
    // A journal does not follow the umask either way: 022 must not open it to others, and 0277
    // must not take the owner's right to write.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << c.umask;
    // Held: no second hold while the first lives, one once it is let go.
    EXPECT_EQ(folder->HoldFile("operation-1.journal"), nullptr);
    journal.reset();
    EXPECT_NE(folder->HoldFile("operation-1.journal"), nullptr);
  }
}

// Settings kept in a folder of their own and linked into place.
class LinkedSettingsTest : public SettingsFolderTest {
 protected:
  std::string Link() const { return tree.Path("Vexim.ini"); }
  std::string LinkTarget() const {
    std::string target(4096, '\0');
    // readlink adds no terminating zero, so the string is cut to the length it returns. It fails
    // on anything but a link, which gives an empty target here: a link that was replaced by a
    // plain file shows up as a wrong target.
    const ssize_t length = ::readlink(Link().c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
  }
};

TEST_F(LinkedSettingsTest, AreReadAndSavedThroughTheLink) {
  tree.WriteAll("dotfiles", {{"Vexim.ini", kGood}});
  // A relative target counts from the link's own folder, here the root of the tree, which is also
  // the working directory.
  ASSERT_EQ(::symlink("dotfiles/Vexim.ini", Link().c_str()), 0);
  Settings settings = SettingsBeforeRead();
  const std::string path = Load(settings);
  EXPECT_EQ(settings.gameDirectory, "c:\\g");

  settings.gameDirectory = "/games/w";
  // Renaming a finished file onto the link would replace the link itself and leave the file in
  // dotfiles stale. The save therefore has to work on the link's target, which the next three
  // checks tell apart.
  ASSERT_TRUE(WriteSettingsFile(platform::NativeSystem(), path, settings));
  EXPECT_EQ(ReadWhole(tree.Path("dotfiles/Vexim.ini")), SaveSettings(settings));
  EXPECT_EQ(LinkTarget(), "dotfiles/Vexim.ini");
  EXPECT_EQ(Snapshot(tree.Path("dotfiles")).size(), 1u) << "a temporary file was left behind";
}

TEST_F(LinkedSettingsTest, InvalidTargetIsRewrittenWhereItLives) {
  // The length is given because the first byte is a zero: made from the bare literal, the string
  // would be empty.
  tree.WriteAll("dotfiles", {{"Vexim.ini", std::string("\0\xff\x1a\n\r", 5)}});
  // This link holds an absolute path, where the test before used a relative one; both have to lead
  // to the file and come through unchanged.
  ASSERT_EQ(::symlink(tree.Path("dotfiles/Vexim.ini").c_str(), Link().c_str()), 0);
  Settings settings = SettingsBeforeRead();
  Load(settings);
  EXPECT_EQ(ReadWhole(tree.Path("dotfiles/Vexim.ini")), SaveSettings(SettingsBeforeRead()));
  EXPECT_EQ(LinkTarget(), tree.Path("dotfiles/Vexim.ini"));
}

// A link to a file that does not exist yet is followed and the file made, as long as its folder is
// there. When the folder is missing too, neither the folder nor a plain file in the link's place
// may appear.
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
  // Renaming over a read-only file needs rights to its folder only, so a save by rename would
  // succeed here. The refusal has to come from looking at the target itself.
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
  // Vexim.ini and the subfolder are the two entries; a temporary file left by a refused save would
  // be a third.
  EXPECT_EQ(Snapshot(tree.Path("dotfiles")).size(), 2u);
}

// ---- Maps -------------------------------------------------------------------------------------

class PosixSystemTest : public LibraryTest {
 protected:
  // With the stock levels off the list, a scan shows only what the test itself put into the
  // folder.
  PosixSystemTest() { library.settings.stockLevelsListed = false; }
};

// Opening a FIFO to read blocks until someone writes to it, and /dev/zero never ends, so a scan
// that read either would hang. They are listed with an empty name, while a link to a regular file
// is read through and gives its name.
TEST_F(PosixSystemTest, DescriptorsThatAreNotRegularFilesAreListedUnread) {
  library.settings.stockLevelsListed = false;
  ASSERT_EQ(::mkfifo(Game("fifo.rcm").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", Game("zero.rcm").c_str()), 0);
  tree.Write("elsewhere.txt", Descriptor("Linked"));
  ASSERT_EQ(::symlink(tree.Path("elsewhere.txt").c_str(), Game("link.rcm").c_str()), 0);
  using Row = std::pair<std::string, std::string>;
  EXPECT_EQ(Scan(), (std::vector<Row>{{"FIFO", ""}, {"LINK", "Linked"}, {"ZERO", ""}}));
}

// A folder's entries are marked only once its change time has settled, and every entry made,
// removed or renamed changes the mark; a file written in place does not (its own stamp does).
TEST_F(PosixSystemTest, AFoldersEntriesMarkChangesWithEveryEntry) {
  tree.Write("game/dust.lab", "bytes");
  auto folder = platform::NativeSystem().OpenDirectory(Game(""));
  ASSERT_NE(folder, nullptr);
  // The wait has to outlast the time a folder needs to count as settled. File times move in coarse
  // steps, so a second change right after the first could leave the same time and go unnoticed.
  const auto settle = [] { ::usleep(150'000); };
  EXPECT_EQ(folder->EntriesMark(), std::nullopt) << "changed a moment ago";
  settle();
  const auto first = folder->EntriesMark();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(folder->EntriesMark(), first);
  // Writing new bytes into an existing file leaves the folder's own times alone, so the mark stays
  // equal even straight away.
  tree.Write("game/dust.lab", "other bytes");
  EXPECT_EQ(folder->EntriesMark(), first);

  // The changes build on each other and must run in this order: the file is made, renamed in
  // letter case only, then removed under its new name.
  const std::function<void()> changes[] = {
      [&] { tree.Write("game/dust.txt", "new"); },
      [&] { ASSERT_EQ(std::rename(Game("dust.txt").c_str(), Game("DUST.TXT").c_str()), 0); },
      [&] { ASSERT_EQ(std::remove(Game("DUST.TXT").c_str()), 0); },
  };
  // Each mark is compared with the one just before it, so a change that left the mark as it was
  // cannot hide behind an earlier difference.
  std::optional<platform::FileStamp> before = first;
  for (const auto& change : changes) {
    change();
    EXPECT_EQ(folder->EntriesMark(), std::nullopt);
    settle();
    const auto after = folder->EntriesMark();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after, before);
    before = after;
  }
}

TEST_F(PosixSystemTest, SymlinkIsMovedAndDeletedNeverItsTarget) {
  tree.Write("outside.lab", "keep me");
  tree.WriteAll("game", {{"map1.rcm", Descriptor("One")}});
  ASSERT_EQ(::symlink(tree.Path("outside.lab").c_str(), Game("map1.lab").c_str()), 0);
  Refresh();
  userInterface.game.Select({0});
  MoveMaps(library, GameSide);
  // Snapshot shows a link as an arrow and its target, so this tells a link that was moved from a
  // copy of the file it points to.
  EXPECT_EQ(Snapshot(Backup())["map1.lab"], "-> " + tree.Path("outside.lab"));
  userInterface.backup.Select({0});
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

// GoogleTest finds this by its name and uses it to describe the case in a failure; without it the
// struct would be printed as raw bytes.
void PrintTo(const FailedStartCase& c, std::ostream* os) {
  *os << c.what;
}

class FailedStartTest : public LibraryTest, public ::testing::WithParamInterface<FailedStartCase> {
 protected:
  // PATH becomes a single folder of the test's own tree, so a wine installed on the machine is not
  // found. The environment is shared by the whole process, which is why the old value is kept and
  // put back by the destructor.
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
  // Leaving after a launch is switched on so that a failed start has something to get wrong: the
  // program must stay all the same.
  library.settings.exitOnLaunch = true;

  LaunchGame(library);
  RunMap(library);

  // The log is compared as a whole, so any entry besides the two failures fails the test. The
  // owner numbers tell the two ways in apart: 1 for LaunchGame and 4 for RunMap.
  EXPECT_EQ(userInterface.log, (std::vector<std::string>{"launch failed owner 1: " + c.message,
                                                         "launch failed owner 4: " + c.message}));
}

// The mode and the first bytes decide the message. MZ marks a Windows program, which needs Wine
// and no exec bit. The script without an exec bit is refused with EACCES. The last case may be run
// but is only the first six bytes of an ELF file, so the kernel knows no format for it. Its
// literal is split because the E of ELF would otherwise be read as part of the hex escape.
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
  // The picked folder is neither the game's nor the one the tests run in, so the record shows
  // which of the three the game was started in.
  ASSERT_TRUE(platform::NativeSystem().ChangeDirectory(tree.MakeFolder("picked")));
  LaunchGame(library);
  std::string record = TakeStandInRecord(Game());
  ASSERT_TRUE(platform::NativeSystem().ChangeDirectory(before));
  EXPECT_EQ(record, tree.Path("picked") + "\n");
  // With WNOHANG, waitpid gives 0 while a child still runs and its id when it has ended unreaped;
  // -1 comes only when there is no child at all.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours is left to reap
}

// ---- The system's words for a refusal ----------------------------------------------------------

// Writes that would make a file larger than `bytes` fail in this process, as a full disk fails
// them, whoever the tests run as; the signal that would end the process is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    // A write past the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with EFBIG instead, so this has to come before the limit is
    // set.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before_;
    // Only the soft limit is lowered. Raising a hard limit again takes privileges, and the
    // destructor could not undo it for an ordinary user.
    limited.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  // The limit goes first and the signal's old handling second, so that at no moment is the limit
  // in force with the signal able to end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would put the old limit back a second time, at the end of its own life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit before_ {};
  void (*previous_)(int) = SIG_DFL;
};

struct RefusalCase {
  const char* what;
  // The words are read straight after the refused call, from the same object that refused it.
  std::function<std::string()> refuse;  // makes the refused call; gives LastError()
  int error;
};

TEST(PosixRefusalTest, EachRefusalKeepsTheSystemsOwnWords) {
  TempTree tree;
  tree.WriteAll("a", {{"taken.lab", "x"}, {"moved.lab", "y"}});
  tree.WriteAll("b", {{"moved.lab", "z"}});
  tree.MakeFolder("a/sub");
  platform::System& system = platform::NativeSystem();
  auto a = system.OpenDirectory(tree.Path("a"));
  auto b = system.OpenDirectory(tree.Path("b"));
  ASSERT_TRUE(a && b);
  const std::vector<RefusalCase> cases = {
      {"a new file over a name taken",
       [&] {
         EXPECT_EQ(a->CreateFile("taken.lab"), nullptr);
         return a->LastError();
       },
       EEXIST},
      {"a new file whose name is no entry's",
       [&] {
         // The folder a/sub exists, so a plain open of this path would succeed. The refusal has to
         // come from the name, which may not hold a slash.
         EXPECT_EQ(a->CreateFile("sub/x.lab"), nullptr);
         return a->LastError();
       },
       EINVAL},
      {"a move onto a name taken",
       [&] {
         // A plain rename would silently replace the file of that name in b. Its content is
         // checked again at the end of the test.
         EXPECT_FALSE(a->MoveEntryTo("moved.lab", *b));
         return a->LastError();
       },
       EEXIST},
      {"a move of an entry that is not there",
       [&] {
         EXPECT_FALSE(a->MoveEntryTo("gone.lab", *b));
         return a->LastError();
       },
       ENOENT},
      {"a folder deleted as a file",
       [&] {
         // EISDIR is what Linux gives for unlink on a folder.
         EXPECT_FALSE(a->DeleteEntry("sub"));
         return a->LastError();
       },
       EISDIR},
      {"a folder made twice",
       [&] {
         EXPECT_FALSE(system.MakeDirectory(tree.Path("a/sub")));
         return system.LastError();
       },
       EEXIST},
      {"a folder removed with entries in it",
       [&] {
         EXPECT_FALSE(system.RemoveEmptyDirectory(tree.Path("a")));
         return system.LastError();
       },
       ENOTEMPTY},
      {"a write past the largest file allowed",
       [&] {
         // The file is made before the limit starts. Of the 4096 bytes, the system may take the
         // first 1024 and report a short write without an error; the next attempt begins at the
         // limit and fails with EFBIG. Write therefore has to go on after a short write to learn
         // the reason.
         auto file = a->CreateFile("big.lab");
         EXPECT_TRUE(file);
         const std::string data(4096, 'x');
         FileSizeLimit limit(1024);
         EXPECT_FALSE(file->Write(data.data(), data.size()));
         return file->LastError();
       },
       EFBIG},
  };
  // The cases run only here, in their order, on the shared folders a and b, so none may change
  // what a later one relies on.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.refuse(), std::strerror(c.error));
  }
  EXPECT_EQ(ReadWhole(tree.Path("b/moved.lab")), "z");
}

// A folder without write rights refuses changes to its entries, as the kernel judges them: root
// may still change it, so that a run as root is never told of a refusal that is not there.
TEST(PosixRefusalTest, AFolderWithoutWriteRightsRefusesChangesButToRoot) {
  TempTree tree;
  tree.MakeFolder("open");
  tree.WriteAll("closed", {{"kept.lab", "x"}});
  // 0555 still lets the folder be listed and its files read; what is missing is the right to add,
  // rename or remove entries, and a move has to take kept.lab out of here.
  ASSERT_EQ(::chmod(tree.Path("closed").c_str(), 0555), 0);
  platform::System& system = platform::NativeSystem();
  auto open = system.OpenDirectory(tree.Path("open"));
  auto closed = system.OpenDirectory(tree.Path("closed"));
  ASSERT_TRUE(open && closed);

  EXPECT_FALSE(open->RefusesChanges());
  // Root passes the permission check, so both expectations turn with the effective user: for an
  // ordinary user the folder refuses and the move fails, for root neither happens.
  EXPECT_EQ(closed->RefusesChanges(), ::geteuid() != 0);
  EXPECT_EQ(closed->MoveEntryTo("kept.lab", *open), ::geteuid() == 0);
  // The right to write is given back so that the file and folder can be removed with the tree.
  ASSERT_EQ(::chmod(tree.Path("closed").c_str(), 0755), 0);
}

// A write the system refuses in the middle of an install, as a full disk does: the user reads
// the system's reason, with the file and the folder, and nothing is left behind.
TEST_F(PosixSystemTest, AnInstallStoppedByTheSystemGivesItsReason) {
  // The 100000 bytes of map1.lab are far over the limit of 4096 set below, so the install breaks
  // off in that file.
  tree.WriteAll("downloads",
                {{"map1.rcm", Descriptor("Canyon Run")}, {"map1.lab", std::string(100000, 'L')}});
  const auto before = Snapshot(tree.root());
  LooseFileSource source(library.system,
                         {tree.Path("downloads/map1.rcm"), tree.Path("downloads/map1.lab")});
  const InstallFolders folders = InstallFoldersOf(library, GameSide);
  // The plan is made before the limit applies, so only the install itself can run into it.
  auto plan = PlanInstall(library.system, source, folders);
  ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());

  // Kept outside the block so that the error outlives the report, and the limit is lifted before
  // the checks below run.
  std::optional<InstallError> error;
  {
    FileSizeLimit limit(4096);
    auto report = InstallMaps(library.system, source, plan.value());
    ASSERT_FALSE(report.ok());
    error = report.error();
  }
  EXPECT_EQ(error->kind, InstallErrorKind::kCannotWrite);
  EXPECT_EQ(DescribeInstallError(*error), "Cannot write map1.lab into " + folders.game + " (" +
                                              std::strerror(EFBIG) + "). Nothing was installed.");
  // The snapshot covers the whole tree: the downloads are still there, and no half-written or
  // temporary file remains in any folder.
  EXPECT_EQ(Snapshot(tree.root()), before);
  EXPECT_TRUE(Snapshot(Game()).empty());
}

}  // namespace
}  // namespace vexim::testing
