// SPDX-License-Identifier: GPL-3.0-or-later
// What only Windows has: drive letters and UNC paths, the read-only mark, the short (8.3) form
// of a path on the game's command line, the ANSI code page of names, the default game folder.
// Everything else of the core is tested on every system.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "core/catalogue/refresh.h"
#include "core/catalogue/settings.h"
#include "core/game/map_details.h"
#include "core/operations/map_files.h"
#include "library_fixture.h"
#include "stand_in_game.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

DWORD AttributesOf(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str());
}

class WindowsSystemTest : public LibraryTest {
 protected:
  WindowsSystemTest() { library.settings.stockLevelsListed = false; }

  platform::System& system = platform::NativeSystem();
};

TEST(DefaultSettingsTest, PointAtTheGameOnDriveC) {
  Settings settings = DefaultSettings(platform::NativeSystem());
  EXPECT_EQ(settings.gameDirectory, "c:\\program files\\taverick\\wyldrun");
  EXPECT_EQ(settings.backupDirectory, "c:\\program files\\taverick\\wyldrun\\backup");
  EXPECT_FALSE(settings.exitOnLaunch);
  EXPECT_TRUE(settings.stockLevelsListed);
  EXPECT_TRUE(settings.sortByFile);
}

// Whatever the target folder holds under the entry's name, the rename fails and both files keep
// their bytes: the system is never asked to replace.
TEST_F(WindowsSystemTest, RenameNeverReplacesWhatTheTargetHolds) {
  struct Case {
    const char* what;
    std::string taken;  // the name in the backup folder
    bool readOnly;
    bool folder;
  };
  for (const Case& c : {Case{"the same name", "map1.lab", false, false},
                        Case{"the name in other case", "MAP1.LAB", false, false},
                        Case{"a read-only file of that name", "map1.lab", true, false},
                        Case{"a folder of that name", "map1.lab", false, true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Backup());
    tree.MakeFolder("backup");
    tree.WriteAll("game", {{"map1.lab", "moving"}});
    if (c.folder) {
      tree.MakeFolder("backup/" + c.taken);
    } else {
      tree.Write("backup/" + c.taken, "precious");
    }
    if (c.readOnly) {
      MakeReadOnly(Backup(c.taken));
    }
    const Files before = Snapshot(Backup());

    auto from = system.OpenDirectory(Game());
    auto to = system.OpenDirectory(Backup());
    ASSERT_TRUE(from && to);
    EXPECT_FALSE(from->MoveEntryTo("map1.lab", *to));
    EXPECT_EQ(ReadWhole(Game("map1.lab")), "moving");
    EXPECT_EQ(Snapshot(Backup()), before);
    if (c.readOnly) {
      MakeWritable(Backup(c.taken));
    }
  }
}

TEST_F(WindowsSystemTest, DeleteRefusesAReadOnlyFileAndAFolder) {
  tree.WriteAll("game", {{"marked.lab", "keep"}, {"plain.lab", "go"}});
  tree.MakeFolder("game/folder.lab");
  MakeReadOnly(Game("marked.lab"));
  ASSERT_NE(AttributesOf(Game("marked.lab")) & FILE_ATTRIBUTE_READONLY, 0u);

  auto game = system.OpenDirectory(Game());
  ASSERT_TRUE(game);
  EXPECT_FALSE(game->DeleteEntry("marked.lab"));
  EXPECT_FALSE(game->DeleteEntry("folder.lab"));
  EXPECT_FALSE(game->DeleteEntry("missing.lab"));
  EXPECT_TRUE(game->DeleteEntry("plain.lab"));
  EXPECT_EQ(Snapshot(Game()), (Files{{"folder.lab/", ""}, {"marked.lab", "keep"}}));
}

TEST_F(WindowsSystemTest, ListingGivesEveryEntryWithItsKindAndARewindListsAfresh) {
  tree.WriteAll("game", {{"map1.rcm", Descriptor("One")}});
  tree.MakeFolder("game/sub");
  auto game = system.OpenDirectory(Game());
  ASSERT_TRUE(game);
  auto list = [&] {
    std::map<std::string, platform::ListedKind> entries;
    platform::ListedEntry entry;
    while (game->NextListed(entry)) {
      entries[entry.name] = entry.kind;
    }
    return entries;
  };
  using Kind = platform::ListedKind;
  EXPECT_EQ(list(), (std::map<std::string, Kind>{{".", Kind::kNeitherFileNorLink},
                                                 {"..", Kind::kNeitherFileNorLink},
                                                 {"map1.rcm", Kind::kRegularFile},
                                                 {"sub", Kind::kNeitherFileNorLink}}));
  EXPECT_FALSE(game->ListingFailed());
  tree.Write("game/map2.rcm", Descriptor("Two"));
  game->Rewind();
  EXPECT_EQ(list().size(), 5u);
  EXPECT_TRUE(game->Contains("MAP2.RCM"));  // as the system looks names up, case aside
  EXPECT_FALSE(game->OpenFile("sub"));

  std::filesystem::remove_all(Game());
  game->Rewind();
  EXPECT_TRUE(list().empty());
  EXPECT_TRUE(game->ListingFailed());
}

// The game has always been started with its path in the short form, which holds no blank, and
// nothing quoted; the game splits its command line at the blanks.
TEST_F(WindowsSystemTest, GameInAFolderWithBlanksGetsItsShortPath) {
  library.settings.gameDirectory = tree.MakeFolder("Program Files/Taverick Games/Wyldrun Game");
  InstallStandInGame(library.settings.gameDirectory);
  tree.WriteAll("Program Files/Taverick Games/Wyldrun Game", {{"Map1.rcm", Descriptor("One")}});
  Refresh();
  userInterface.game.current = Row(GameSide, "MAP1");
  OpenMapDetails(library, GameSide);

  RunMap(library);

  const std::string record = TakeStandInRecord(library.settings.gameDirectory);
  EXPECT_EQ(record, system.CurrentDirectory() + "\n[/level]\n[MAP1]\n");
  const std::string commandLine = ReadWhole(
      platform::JoinPath(RecordFolder(library.settings.gameDirectory), "started-command-line"));
  const std::size_t blank = commandLine.find(' ');
  ASSERT_NE(blank, std::string::npos) << commandLine;
  EXPECT_EQ(commandLine.substr(blank), " /level MAP1");
  const std::string program = commandLine.substr(0, blank);
  EXPECT_NE(program.front(), '"');
  // The short path names the game that was tested.
  wchar_t longPath[MAX_PATH * 2] = {};
  ASSERT_NE(::GetLongPathNameW(Wide(program).c_str(), longPath, MAX_PATH * 2), 0u) << program;
  EXPECT_TRUE(std::filesystem::equivalent(
      longPath, platform::JoinPath(library.settings.gameDirectory, "kavro.exe")))
      << program;
}

// The running window meets a second start over a named pipe: both ends of a pipe this process
// holds run as this account; a handle that is no pipe tells of no one.
TEST(WindowsPipeTest, BothEndsOfAPipeOfThisAccountAreThisUser) {
  const std::wstring name = L"\\\\.\\pipe\\vexim-test-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const HANDLE client = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform::PeerIsThisUser(reinterpret_cast<std::intptr_t>(server)));
  EXPECT_TRUE(platform::PeerIsThisUser(reinterpret_cast<std::intptr_t>(client)));
  ::CloseHandle(client);
  ::CloseHandle(server);

  const HANDLE file = ::CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform::PeerIsThisUser(reinterpret_cast<std::intptr_t>(file)));
  ::CloseHandle(file);
}

// A game folder typed with forward slashes, as Windows takes them too: the game is still named
// in the system's own back slashes, in the short form.
TEST_F(WindowsSystemTest, GameFolderWithForwardSlashesIsNamedWithBackSlashes) {
  std::string folder = tree.MakeFolder("Program Files/Taverick Games/Wyldrun Game");
  std::replace(folder.begin(), folder.end(), '\\', '/');
  library.settings.gameDirectory = folder;
  InstallStandInGame(library.settings.gameDirectory);
  LaunchGame(library);

  TakeStandInRecord(library.settings.gameDirectory);
  const std::string commandLine = ReadWhole(
      platform::JoinPath(RecordFolder(library.settings.gameDirectory), "started-command-line"));
  const std::string program = commandLine.substr(0, commandLine.find(' '));
  EXPECT_EQ(program.find('/'), std::string::npos) << program;
  EXPECT_EQ(program.find(' '), std::string::npos) << program;
  EXPECT_TRUE(program.ends_with("\\kavro.exe")) << program;
}

TEST_F(WindowsSystemTest, GameThatIsNoProgramIsReportedInTheSystemsWords) {
  tree.Write("game/kavro.exe", "not a program");
  library.settings.exitOnLaunch = true;
  LaunchGame(library);
  ASSERT_EQ(userInterface.log.size(), 1u);  // and the program stays
  const std::string prefix =
      "launch failed owner 1: Wyldrun could not be started: kavro.exe could not be run (";
  const std::string& failure = userInterface.log.front();
  ASSERT_TRUE(failure.starts_with(prefix)) << failure;
  ASSERT_TRUE(failure.ends_with(").")) << failure;
  const std::string reason = failure.substr(prefix.size(), failure.size() - prefix.size() - 2);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find('%'), std::string::npos) << reason;
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
}

// The core holds names in the ANSI code page, as the settings file does; the system's calls
// take them in UTF-16. A name outside ASCII must reach the disk as the same characters.
TEST_F(WindowsSystemTest, NamesAreInTheAnsiCodePage) {
  if (::GetACP() != 1252) {
    GTEST_SKIP() << "the names below are spelled in code page 1252";
  }
  const std::string summer = "\xe9t\xe9";  // été in code page 1252
  ASSERT_TRUE(
      system.ReplaceFile(platform::JoinPath(Game(), summer + ".rcm"), Descriptor("Summer")));
  ASSERT_NE(::GetFileAttributesW((Wide(Game()) + L"\u00e9t\u00e9.rcm").c_str()),
            INVALID_FILE_ATTRIBUTES);
  Refresh();
  EXPECT_EQ(library.Side(GameSide).keys, (std::vector<std::string>{"\xe9T\xe9"}));
  EXPECT_EQ(library.Side(GameSide).names, (std::vector<std::string>{"Summer"}));
  userInterface.game.Select({0});
  MoveMaps(library, GameSide);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_NE(::GetFileAttributesW((Wide(Backup()) + L"\u00e9t\u00e9.rcm").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

// What the watch names until `sentinel`, a file of the same folder written in place after
// everything else, is named too: the system tells of one folder's changes in order, so by then
// every write before it has been told. Gives up after a while rather than hang the run.
std::vector<std::string> NamedUntil(platform::WriteWatch& watch, const std::string& sentinel) {
  std::vector<std::string> named;
  const auto event = reinterpret_cast<HANDLE>(watch.Handle());
  for (int wait = 0; wait < 60; ++wait) {
    ::WaitForSingleObject(event, 500);
    for (std::string& name : watch.TakeWrittenFiles()) {
      named.push_back(std::move(name));
    }
    if (std::find(named.begin(), named.end(), sentinel) != named.end()) {
      break;
    }
  }
  return named;
}

// A file rewritten in place shows in no listing; the watch names it, in the code page's spelling,
// and names nothing that only came, went or lies deeper. Asked while nothing happened, it answers
// at once with nothing.
TEST_F(WindowsSystemTest, WriteWatchNamesFilesWrittenInPlace) {
  const bool cp1252 = ::GetACP() == 1252;
  const std::string summer = "\xe9t\xe9.rcm";  // été in code page 1252
  tree.WriteAll("game", {{"a.rcm", Descriptor("Ash")}, {"gone.rcm", Descriptor("Gone")}});
  tree.WriteAll("backup", {{"d.rcm", Descriptor("Dogwood")}});
  tree.WriteAll("game/inside", {{"deep.rcm", Descriptor("Deep")}});
  tree.Write("elsewhere.rcm", Descriptor("Elsewhere"));
  if (cp1252) {
    ASSERT_TRUE(system.ReplaceFile(platform::JoinPath(Game(), summer), Descriptor("Summer")));
  }

  struct Case {
    const char* what;
    std::string folder;  // "game" or "backup"
    std::string name;    // the name the watch is asked about
    bool named;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"a descriptor rewritten", "game", "a.rcm", true,
       [&] { tree.Write("game/a.rcm", Descriptor("Aspen")); }},
      {"a descriptor of the other folder", "backup", "d.rcm", true,
       [&] { tree.Write("backup/d.rcm", Descriptor("Douglas Fir")); }},
      {"a name beyond ASCII", "game", summer, cp1252,
       [&] {
         if (cp1252) {
           std::ofstream(std::filesystem::path(Wide(Game()) + L"\u00e9t\u00e9.rcm"),
                         std::ios::binary | std::ios::trunc)
               << Descriptor("Autumn");
         }
       }},
      {"a file moved in", "game", "elsewhere.rcm", false,
       [&] {
         ASSERT_TRUE(::MoveFileW(Wide(tree.Path("elsewhere.rcm")).c_str(),
                                 Wide(Game("elsewhere.rcm")).c_str()));
       }},
      {"a file deleted", "game", "gone.rcm", false,
       [&] { ASSERT_TRUE(::DeleteFileW(Wide(Game("gone.rcm")).c_str())); }},
      {"a file in a folder inside", "game", "deep.rcm", false,
       [&] { tree.Write("game/inside/deep.rcm", Descriptor("Deeper")); }},
  };
  // A sentinel of its own for each case, so that a late word of an earlier one never stands in
  // for it.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    tree.Write(cases[i].folder + "/sentinel" + std::to_string(i), "");
  }

  EXPECT_FALSE(system.WatchWrites({tree.Path("no such folder")}));
  const std::unique_ptr<platform::WriteWatch> watch =
      system.WatchWrites({tree.Path("no such folder"), Game(), Backup()});
  ASSERT_TRUE(watch);
  EXPECT_EQ(::WaitForSingleObject(reinterpret_cast<HANDLE>(watch->Handle()), 0), WAIT_TIMEOUT);
  EXPECT_EQ(watch->TakeWrittenFiles(), std::vector<std::string>{});

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    c.change();
    const std::string sentinel = "sentinel" + std::to_string(i);
    tree.Write(c.folder + "/" + sentinel, c.what);
    const std::vector<std::string> named = NamedUntil(*watch, sentinel);
    ASSERT_NE(std::find(named.begin(), named.end(), sentinel), named.end());
    EXPECT_EQ(std::find(named.begin(), named.end(), c.name) != named.end(), c.named);
    EXPECT_EQ(std::find(named.begin(), named.end(), std::string()), named.end());
  }
}

TEST_F(WindowsSystemTest, PathsDrivesAndRoots) {
  for (const auto& [path, absolute] :
       std::vector<std::pair<std::string, bool>>{{"C:\\games", true},
                                                 {"c:/games", true},
                                                 {"\\\\server\\share\\games", true},
                                                 {"C:games", false},
                                                 {"\\games", false},
                                                 {"games", false},
                                                 {"", false}}) {
    EXPECT_EQ(platform::IsAbsolutePath(path), absolute) << path;
  }
  const std::string here = system.CurrentDirectory();
  EXPECT_TRUE(platform::IsAbsolutePath(here)) << here;
  EXPECT_EQ(system.AbsolutePath("game"), platform::JoinPath(here, "game"));
  EXPECT_EQ(system.AbsolutePath("\\games"), here.substr(0, 2) + "\\games");
  EXPECT_EQ(system.AbsolutePath(""), "");

  EXPECT_FALSE(system.SameFileSystem("c:\\games", "d:\\games"));
  EXPECT_TRUE(system.SameFileSystem("c:\\games", "C:\\backup"));
  EXPECT_TRUE(system.SameFileSystem("\\\\server\\share", "c:\\games"));  // nothing to tell by

  // One folder whatever its spelling; a folder that does not exist yet by its name alone.
  const std::string game = tree.MakeFolder("game");
  tree.MakeFolder("game/backup");
  for (const auto& [other, same] :
       std::vector<std::pair<std::string, bool>>{{game, true},
                                                 {game + "\\", true},
                                                 {game + "\\backup\\..", true},
                                                 {tree.Path("GAME"), true},
                                                 {game + "\\backup", false},
                                                 {tree.Path("nothing"), false}}) {
    EXPECT_EQ(system.SameDirectory(game, other), same) << other;
  }
  EXPECT_TRUE(system.SameDirectory("c:\\no\\such\\folder", "C:\\NO\\such\\folder\\"));

  const std::vector<std::string> roots = system.PickableRoots();
  ASSERT_GE(roots.size(), 2u);
  EXPECT_EQ(roots.back(), system.HomeDirectory());
  for (std::size_t i = 0; i + 1 < roots.size(); ++i) {
    EXPECT_TRUE(roots[i].size() == 3 && roots[i][1] == ':' && roots[i][2] == '\\') << roots[i];
  }
}

}  // namespace
}  // namespace vexim::testing
