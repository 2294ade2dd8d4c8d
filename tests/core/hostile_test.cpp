// SPDX-License-Identifier: GPL-3.0-or-later
// What a map folder or a settings file can hold that no map maker meant: entries that are not
// files, names that are not text, sizes and depths beyond the usual, folders that vanish. Each
// is listed, moved, deleted or refused without a crash, a hang or a lost file.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "case_name.h"
#include "core/catalogue/refresh.h"
#include "core/catalogue/settings.h"
#include "core/operations/map_files.h"
#include "core/text.h"
#include "library_fixture.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

// Tells whether anything opened a file, through the kernel's own record of opens: a test that
// only checked that nothing was read could miss an open that already did harm.
class OpenWatch {
 public:
  // Non-blocking, because Opened() reads until the queue is empty: a blocking descriptor would
  // wait for ever when nothing had been recorded, which is the result the tests hope for.
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Watch(const std::string& path) {
    // Adding a watch looks the path up without opening the file, so a FIFO or a device can be
    // watched without the watch itself counting as an open. The lookup follows a link to its
    // target. If the inotify instance could not be made, this gives false and the callers' ASSERT
    // stops the test.
    return fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  // Whether an open or a read was recorded since the last call. (A watched file that is deleted
  // also sends word that its watch is gone; that is no open.)
  bool Opened() {
    alignas(inotify_event) char buffer[4096];
    bool opened = false;
    // Reads until the queue is empty and does not stop at the first hit, so that the next call
    // starts afresh. With no watch set there is nothing to read and the answer is false.
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        inotify_event event{};
        // Copies the fixed head of the record out of the raw buffer. A name of `len` bytes may
        // follow it, which is why the step below adds both. For a watch on a single file `len` is
        // 0: with a head of 16 bytes, two records lie at 0 and 16, and the loop ends at 32.
        std::memcpy(&event, buffer + at, sizeof event);
        opened = opened || (event.mask & (IN_OPEN | IN_ACCESS)) != 0;
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
    return opened;
  }

 private:
  int fd_;
};

// Gives the highest memory use of the process so far, not the present one. The figure never falls,
// so the difference of two calls is how far the code between them pushed past the earlier peak,
// and it is 0 when it stayed below. Linux counts ru_maxrss in KiB.
long PeakResidentKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Makes a file of `size` bytes that takes no room on disk: a hole reads as zeros, no line feed.
bool MakeSparse(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  bool made = ::ftruncate(fd, size) == 0;
  // The close comes first in the condition so that it runs even when ftruncate failed; the other
  // way round, && would skip it and leak the descriptor.
  return ::close(fd) == 0 && made;
}

bool BindSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path has to fit with its closing zero, hence >= and not >. With the 108 bytes Linux gives
  // sun_path, 107 characters pass and 108 are refused. The zero itself comes from the `{}` above,
  // since copy() writes none.
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  path.copy(address.sun_path, path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Binding is what creates the entry in the folder. If no socket could be made, fd is -1, bind
  // fails, and the caller gets false.
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);  // the socket's entry stays in the folder
  return bound;
}

// Names the kind of the entry itself: lstat does not follow a link, so a link to a device is
// "link" and a dangling link is not "missing". Nothing is opened, so it can be used on a watched
// path without being recorded.
std::string TypeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return "missing";
  }
  switch (st.st_mode & S_IFMT) {
    case S_IFREG:
      return "file";
    case S_IFDIR:
      return "folder";
    case S_IFLNK:
      return "link";
    case S_IFIFO:
      return "fifo";
    case S_IFSOCK:
      return "socket";
    case S_IFCHR:
      return "char device";
    default:
      return "other";
  }
}

class HostileTest : public LibraryTest {
 protected:
  // The descriptors are read by the concurrent readers however few there are, so that every
  // hostile entry meets them.
  HostileTest() {
    // The expected lists in these tests name just the maps that the tests put into the folders.
    library.settings.stockLevelsListed = false;
    library.scanTuning.concurrentFrom = 0;
  }

  // A reference into the library, not a copy: a later Refresh() shows through it, so a test that
  // compares two refreshes must copy the lists in between.
  std::vector<std::string>& Keys(MapSide side) { return library.Side(side).keys; }
  std::vector<std::string>& Names(MapSide side) { return library.Side(side).names; }
  void SelectAll(MapSide side) {
    for (auto& row : List(side).rows) {
      row.selected = true;
    }
  }
};

// ---- Descriptors that are not regular files ---------------------------------------------------

struct EntryCase {
  std::string what;
  // Makes game/<name> in `tree`; gives the path whose opening must never happen (empty: none),
  // or nothing when this system does not allow making the entry.
  std::function<std::optional<std::string>(TempTree& tree, const std::string& path)> make;
  std::string levelName;  // what the row shows
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.what;
}

class HostileEntryTest : public HostileTest, public ::testing::WithParamInterface<EntryCase> {};

// Runs one odd entry through a whole life: made as a descriptor, listed, moved to the backup
// folder with its .lab, then deleted. The kind of entry must survive the move, and what lies
// outside the map folders must be the same at the end. Opens are checked last, so one made in any
// of the steps is caught.
TEST_P(HostileEntryTest, IsListedMovedAndDeletedWithoutBeingOpened) {
  const EntryCase& c = GetParam();
  std::optional<std::string> watched = c.make(tree, Game("odd.rcm"));
  // No value and an empty string mean different things here: the first says the entry could not be
  // made and skips the test, the second runs it without a watch.
  if (!watched) {
    GTEST_SKIP() << "this system does not let the test make " << c.what;
  }
  tree.Write("game/odd.lab", "part of the map");
  // Taken now because the entry leaves the game folder later; the moved one in the backup folder
  // is compared with it. A move that copied what a link leads to would turn "link" into "file".
  const std::string type = TypeOf(Game("odd.rcm"));
  const Files outside = Snapshot(tree.root());
  OpenWatch watch;
  if (!watched->empty()) {
    ASSERT_TRUE(watch.Watch(*watched));
  }

  Refresh();
  // The key is the base name in capitals: odd.rcm gives ODD. The map has to be listed even where
  // no level name can be read.
  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"ODD"}));
  EXPECT_EQ(Names(GameSide), (std::vector<std::string>{c.levelName}));

  userInterface.game.Select({0});
  MoveMaps(library, GameSide);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_EQ(TypeOf(Backup("odd.rcm")), type);
  EXPECT_EQ(ReadWhole(Backup("odd.lab")), "part of the map");
  EXPECT_TRUE(Snapshot(Game()).empty());

  userInterface.backup.Select({0});
  DeleteMaps(library);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_TRUE(Snapshot(Backup()).empty());
  EXPECT_EQ(Snapshot(tree.root()), outside) << "something outside the map folders changed";
  EXPECT_FALSE(watch.Opened()) << "opened: " << *watched;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HostileEntryTest,
    ::testing::Values(
        EntryCase{"a FIFO",
                  [](TempTree&, const std::string& path) -> std::optional<std::string> {
                    // Opening a FIFO to read waits until someone opens it to write, and here
                    // nobody does, so a plain open would hang the listing. The path is returned
                    // for watching so that even an open that does not wait is noticed.
                    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
                    return path;
                  },
                  ""},
        EntryCase{"a socket",
                  [](TempTree&, const std::string& path) -> std::optional<std::string> {
                    EXPECT_TRUE(BindSocket(path));
                    return std::string();
                  },
                  ""},
        EntryCase{"a device node",
                  [](TempTree&, const std::string& path) -> std::optional<std::string> {
                    // The null device's numbers: harmless even if it were opened.
                    if (::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
                      // Making a device node needs a privilege that an ordinary user lacks, so a
                      // refusal skips the case rather than failing it.
                      return std::nullopt;
                    }
                    return path;
                  },
                  ""},
        EntryCase{"a link to an endless device",
                  // Read, it would never end: the test would hang.
                  [](TempTree&, const std::string& path) -> std::optional<std::string> {
                    // A watch on /dev/zero would also record opens by other processes on the
                    // system, so this case has none and relies on the listing coming to an end.
                    EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0);
                    return std::string();
                  },
                  ""},
        EntryCase{"a link to a device node elsewhere",
                  [](TempTree& tree, const std::string& path) -> std::optional<std::string> {
                    const std::string node = tree.Path("null-device");
                    if (::mknod(node.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
                      return std::nullopt;
                    }
                    EXPECT_EQ(::symlink(node.c_str(), path.c_str()), 0);
                    // The path to watch is the node and not the link: the open that must not
                    // happen is the one that goes through the link. The node lies in the root of
                    // the tree, so the snapshot comparison also covers it.
                    return node;
                  },
                  ""},
        EntryCase{"a link to a FIFO elsewhere",
                  [](TempTree& tree, const std::string& path) -> std::optional<std::string> {
                    const std::string fifo = tree.Path("pipe");
                    EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
                    EXPECT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
                    return fifo;
                  },
                  ""},
        EntryCase{"a link to a descriptor elsewhere",
                  // Read through the link, as a file; moved and deleted as the link only.
                  [](TempTree& tree, const std::string& path) -> std::optional<std::string> {
                    tree.Write("elsewhere.rcm", Descriptor("Far Away"));
                    EXPECT_EQ(::symlink(tree.Path("elsewhere.rcm").c_str(), path.c_str()), 0);
                    return std::string();
                  },
                  "Far Away"},
        EntryCase{"a link to nowhere",
                  [](TempTree& tree, const std::string& path) -> std::optional<std::string> {
                    // Following the link fails while the link itself exists. The map must still be
                    // listed, with an empty name, and the link must move and go like any other
                    // entry.
                    EXPECT_EQ(::symlink(tree.Path("no-such-file").c_str(), path.c_str()), 0);
                    return std::string();
                  },
                  ""},
        EntryCase{"a link to itself",
                  [](TempTree&, const std::string& path) -> std::optional<std::string> {
                    // The target is relative, so it is looked up in the folder that holds the link
                    // and leads back to the link; following it fails with ELOOP. After the move it
                    // points to itself again, now in the backup folder.
                    EXPECT_EQ(::symlink("odd.rcm", path.c_str()), 0);
                    return std::string();
                  },
                  ""},
        EntryCase{"a link to a folder elsewhere",
                  [](TempTree& tree, const std::string& path) -> std::optional<std::string> {
                    tree.WriteAll("folder", {{"keep.txt", "kept"}});
                    // Deleting must remove the link and not go into the folder behind it.
                    EXPECT_EQ(::symlink(tree.Path("folder").c_str(), path.c_str()), 0);
                    return std::string();
                  },
                  ""}),
    CaseName());

// Scans the same two folders twice, first with one reader and then with sixteen, and expects equal
// keys and names in equal order. The order in which readers finish must therefore not show in the
// lists.
TEST_F(HostileTest, ConcurrentReadersGiveWhatReadingInTurnGives) {
  tree.WriteAll("game", {{"plain.rcm", Descriptor("Plain")},
                         {"Case.RCM", Descriptor("First spelling")},
                         {"CASE.rcm", Descriptor("Second spelling")},
                         {"empty.rcm", ""},
                         {"noname.rcm", "[level]\r\n"},
                         {"ctrlz.rcm", "\x1aNAME: hidden\r\n"},
                         {"a.b.rcm", Descriptor("Dotted")},
                         {".rcm", Descriptor("No base name")},
                         {"lone.lab", "no descriptor"}});
  tree.MakeFolder("game/folder.rcm");
  ASSERT_EQ(::mkfifo(Game("pipe.rcm").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(Game("plain.rcm").c_str(), Game("linked.rcm").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", Game("endless.rcm").c_str()), 0);
  ASSERT_EQ(::symlink(tree.Path("nowhere").c_str(), Game("dangling.rcm").c_str()), 0);
  // Three hundred descriptors are about nineteen for each of the sixteen readers. Their names
  // carry the number, so a name put beside the wrong key would show up in the comparison.
  for (int i = 0; i < 300; ++i) {
    tree.Write("backup/m" + std::to_string(i) + ".rcm", Descriptor("Map " + std::to_string(i)));
  }
  OpenWatch watch;
  // Set before the first scan and asked after the second, so an open of the pipe in either of them
  // fails the test.
  ASSERT_TRUE(watch.Watch(Game("pipe.rcm")));

  library.scanTuning.readers = 1;
  Refresh();
  // Copies of the first result, needed because the second Refresh() fills the same lists in the
  // library. The other members stay empty since just the keys and names are compared. The order of
  // the two elements must match the numbers of GameSide and BackupSide, which index the array
  // below.
  const std::array<SideCatalogue, 2> inTurn = {
      SideCatalogue{{}, {}, Keys(GameSide), Names(GameSide), {}},
      SideCatalogue{{}, {}, Keys(BackupSide), Names(BackupSide), {}}};
  library.scanTuning.readers = 16;
  Refresh();

  for (MapSide side : {GameSide, BackupSide}) {
    EXPECT_EQ(Keys(side), inTurn[static_cast<int>(side)].keys);
    EXPECT_EQ(Names(side), inTurn[static_cast<int>(side)].names);
    EXPECT_EQ(List(side).Texts(), Names(side));
  }
  // Thirteen of the entries above have names that end in .rcm when case is ignored, and twelve
  // keys are expected. Without this fixed number, two scans that were wrong in the same way would
  // pass.
  EXPECT_EQ(Keys(GameSide).size(), 12u);
  EXPECT_FALSE(watch.Opened());
}

// ---- Sizes and names ------------------------------------------------------------------------

TEST_F(HostileTest, HugeDescriptorWithoutLineFeedIsStreamedInFlatMemory) {
  constexpr off_t kSize = off_t{320} << 20;  // 320 MiB of zeros, no line feed anywhere
  ASSERT_TRUE(MakeSparse(Game("huge.rcm"), kSize));
  tree.Write("game/small.rcm", Descriptor("Small"));
  // Taken after the files are made, so that what the setup used is already part of the peak.
  const long before = PeakResidentKiB();

  Refresh();

  const long grownKiB = PeakResidentKiB() - before;
  // 64 * 1024 KiB is 64 MiB, a fifth of the 320 MiB file: room for buffers and the allocator, but
  // not for the file held as one line.
  EXPECT_LT(grownKiB, 64 * 1024) << "the descriptor was held in memory";
  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"HUGE", "SMALL"}));
  EXPECT_EQ(Names(GameSide), (std::vector<std::string>{"", "Small"}));
  userInterface.game.Select({0});
  MoveMaps(library, GameSide);
  struct stat st {};
  ASSERT_EQ(::stat(Backup("huge.rcm").c_str(), &st), 0);
  // The size alone is compared. Reading both files back would put 320 MiB through memory.
  EXPECT_EQ(st.st_size, kSize);
}

TEST_F(HostileTest, NamesThatAreNotUtf8AreKeptByteForByte) {
  // A hex escape takes in every hex digit that follows it, so a name with a letter from a to f
  // straight after an escape would have to be split into two literals. Here a dot, an x, another
  // backslash or the closing quote ends each escape.
  const std::vector<FileSpec> files = {
      {"\xff\xfe.rcm", Descriptor("Bytes")},  // no text at all
      {"\xff\xfe.lab", "ff-fe"},
      {"caf\xe9.RCM", Descriptor("Caf\xe9")},  // Latin-1
      {"caf\xe9.lab", "latin-1"},
      {"Caf\xc3\xa9.rcm", Descriptor("UTF-8")},  // the same word in UTF-8: another map
      {"\xc3\x28x.rcm", Descriptor("Broken")},   // a cut sequence
      {"\xc3\x28X.itm", "broken-itm"},
  };
  tree.WriteAll("game", files);
  Refresh();
  // Just the ASCII letters are raised: caf\xe9 becomes CAF\xe9, its last byte untouched. The order
  // is by unsigned byte value, so CAF\xc3 comes before CAF\xe9, and names starting with \xc3 or
  // \xff come after those starting with C. The .rcm and .itm of \xc3\x28 differ in the case of the
  // x and still share one key.
  EXPECT_EQ(Keys(GameSide),
            (std::vector<std::string>{"CAF\xc3\xa9", "CAF\xe9", "\xc3\x28X", "\xff\xfe"}));
  EXPECT_EQ(Names(GameSide), (std::vector<std::string>{"UTF-8", "Caf\xe9", "Broken", "Bytes"}));

  SelectAll(GameSide);
  MoveMaps(library, GameSide);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_TRUE(Snapshot(Game()).empty());
  // Built from the same list that was written, so all seven files must arrive with their names and
  // contents unchanged, including the capitals in .RCM and in X.itm.
  Files expected;
  for (const FileSpec& file : files) {
    expected[file.name] = file.contents;
  }
  EXPECT_EQ(Snapshot(Backup()), expected);

  SelectAll(BackupSide);
  // Row 1 is the second key in the order checked above. Its neighbour in row 0 is the same word in
  // UTF-8 and starts with the same three letters, so this shows that deleting one leaves the
  // other's two files alone.
  userInterface.backup.rows[1].selected = false;  // CAF\xe9 stays
  DeleteMaps(library);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_EQ(Snapshot(Backup()),
            (Files{{"caf\xe9.RCM", Descriptor("Caf\xe9")}, {"caf\xe9.lab", "latin-1"}}));
  EXPECT_EQ(Keys(BackupSide), (std::vector<std::string>{"CAF\xe9"}));
}

TEST_F(HostileTest, NamesOfTheLongestLengthMoveAndDelete) {
  const std::string base(251, 'm');  // base + ".rcm" is 255 bytes, the most a name can hold
  // 124 + 2 + 125 is 251 bytes again, though only 250 characters, because the accented letter
  // takes two bytes. The limit counts bytes. A move that added even one character to such a name
  // on the way would be refused by the system.
  const std::string wide = std::string(124, 'x') + "\xc3\xa9" + std::string(125, 'y');
  ASSERT_EQ((base + ".rcm").size(), 255u);
  ASSERT_EQ((wide + ".lab").size(), 255u);
  tree.WriteAll("game", {{base + ".rcm", Descriptor("Long")},
                         {base + ".LAB", "long-lab"},
                         {wide + ".rcm", Descriptor("Wide")},
                         {wide + ".lab", "wide-lab"}});
  Refresh();
  // UpperCaseInPlace changes the string it is given, so it works on copies; `base` and `wide` are
  // still needed below for the names on disk.
  std::string upper = base;
  std::string upperWide = wide;
  EXPECT_EQ(Keys(GameSide),
            (std::vector<std::string>{UpperCaseInPlace(upper), UpperCaseInPlace(upperWide)}));
  SelectAll(GameSide);
  MoveMaps(library, GameSide);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_EQ(Snapshot(Backup()).size(), 4u);
  EXPECT_EQ(ReadWhole(Backup(base + ".LAB")), "long-lab");
  SelectAll(BackupSide);
  DeleteMaps(library);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_TRUE(Snapshot(Backup()).empty());
}

TEST_F(HostileTest, FolderOfAHundredThousandEntriesIsListedWhole) {
  constexpr int kMaps = 20000;
  const std::vector<std::string> extensions = {".rcm", ".lab", ".itm", ".pal", ".txt"};
  // Creating the files relative to an open folder saves looking up the whole path again for each
  // of the 100,000 entries (20,000 maps with five extensions).
  int folder = ::open(Game().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  char base[16];
  for (int map = 0; map < kMaps; ++map) {
    // Five digits with leading zeros make the order by name the same as the order by number. The
    // checks below rely on it: row 12345 is map m12345. Without the zeros, m10 would sort before
    // m2.
    std::snprintf(base, sizeof base, "m%05d", map);
    for (const std::string& extension : extensions) {
      int fd = ::openat(folder, (base + extension).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      // Just the descriptor gets contents; the other four files of a map stay empty.
      if (extension == ".rcm") {
        const std::string text = Descriptor(std::string("Level ") + base);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      }
      ::close(fd);
    }
  }
  ::close(folder);

  Refresh();
  ASSERT_EQ(Keys(GameSide).size(), static_cast<std::size_t>(kMaps));
  EXPECT_EQ(userInterface.gameCount, std::to_string(kMaps));
  for (int map = 0; map < kMaps; ++map) {
    std::snprintf(base, sizeof base, "M%05d", map);
    ASSERT_EQ(Keys(GameSide)[static_cast<std::size_t>(map)], base);
  }
  EXPECT_EQ(Names(GameSide).back(), "Level m19999");
  EXPECT_EQ(userInterface.game.Texts(), Names(GameSide));

  // The first row, one in the middle and the last. Row numbers are map numbers here, which the
  // loop above has just proved.
  userInterface.game.Select({0, 12345, kMaps - 1});
  MoveMaps(library, GameSide);
  EXPECT_TRUE(userInterface.Errors().empty());
  // Three maps with five files each make 15, so the .txt must have moved along as well.
  EXPECT_EQ(Snapshot(Backup()).size(), 3 * extensions.size());
  // The backup list is checked without a Refresh() in between: the move itself has to bring it up
  // to date.
  EXPECT_EQ(Keys(BackupSide), (std::vector<std::string>{"M00000", "M12345", "M19999"}));
  SelectAll(BackupSide);
  DeleteMaps(library);
  EXPECT_TRUE(Snapshot(Backup()).empty());
  // Lists again from the disk, so 19,997 maps show that the three moved ones are gone from the
  // folder and not just from the list.
  Refresh();
  EXPECT_EQ(Keys(GameSide).size(), static_cast<std::size_t>(kMaps - 3));
}

// ---- Paths longer than the system takes in one call ------------------------------------------

// Builds, removes and looks into folders with file-descriptor-relative calls only, since every
// path-taking call refuses a path of 4096 bytes or more.
class DeepTree {
 public:
  // Makes `depth` nested folders of `width`-byte names under `root`.
  DeepTree(const std::string& root, int depth, std::size_t width) : root_(root) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    path_ = root;
    for (int level = 0; level < depth && fd >= 0; ++level) {
      // Each name starts with its level and is filled up with d to exactly `width` bytes. Level 7
      // at width 200 gives "7" followed by 199 d's. Adding `width` letters and then cutting keeps
      // the length the same when the number grows to two digits.
      std::string name = std::to_string(level) + std::string(width, 'd');
      name.resize(width);
      ::mkdirat(fd, name.c_str(), 0755);
      // The child is opened before its parent is closed, since it can only be reached through the
      // parent. At most two descriptors are open at once, whatever the depth. If a step fails, fd
      // becomes -1 and the loop ends; the test notices when MakeFolder() cannot open path().
      int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      path_ += "/" + name;
      if (level == 0) {
        // The destructor needs just the outermost folder; the rest is found by walking down from
        // it.
        top_ = name;
      }
    }
    if (fd >= 0) {
      ::close(fd);
    }
  }
  // A DeepTree is local to the test body, so it takes its folders away before the fixture is torn
  // down. With a depth of 0, top_ is empty, the open in RemoveAt() fails and nothing is removed.
  ~DeepTree() {
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RemoveAt(fd, top_);
    ::close(fd);
  }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  const std::string& path() const { return path_; }

  // Opens a folder at any depth.
  static int OpenFolder(const std::string& path) {
    // Walks down from the root one name at a time, so that no single call sees the long path. For
    // "/tmp/x" it starts at 1 and opens "tmp", goes on at 5 and opens "x", then stops at 7. The
    // path must be absolute. The caller owns the descriptor returned; -1 means that one of the
    // steps failed.
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 1;
    while (fd >= 0 && start < path.size()) {
      std::size_t end = std::min(path.find('/', start), path.size());
      int next =
          ::openat(fd, path.substr(start, end - start).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      start = end + 1;
    }
    return fd;
  }
  static bool MakeFolder(const std::string& parent, const std::string& name) {
    int fd = OpenFolder(parent);
    bool made = fd >= 0 && ::mkdirat(fd, name.c_str(), 0755) == 0;
    ::close(fd);
    return made;
  }
  static void Write(const std::string& folder, const std::string& name,
                    const std::string& contents) {
    int dir = OpenFolder(folder);
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Also reports a folder or file that could not be opened: the write to descriptor -1 then
    // fails and the sizes differ.
    EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
    ::close(dir);
  }
  // The regular files of a folder at any depth, with their bytes.
  static Files Snapshot(const std::string& folder) {
    Files files;
    int dir = OpenFolder(folder);
    // A folder that cannot be opened gives an empty map, the same as a folder without regular
    // files.
    if (dir < 0) {
      return files;
    }
    // closedir() also closes the descriptor that the stream was made from. The stream gets a
    // duplicate because `dir` is still needed to open the entries.
    DIR* stream = ::fdopendir(::dup(dir));
    while (dirent* entry = ::readdir(stream)) {
      std::string name = entry->d_name;
      // A link makes this open fail and is left out. The entries "." and ".." do open, but as
      // folders, and the S_ISREG check drops them.
      int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        EXPECT_EQ(::read(fd, bytes.data(), bytes.size()), st.st_size);
        files[name] = bytes;
      }
      if (fd >= 0) {
        ::close(fd);
      }
    }
    ::closedir(stream);
    ::close(dir);
    return files;
  }

 private:
  static void RemoveAt(int parent, const std::string& name) {
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      DIR* stream = ::fdopendir(::dup(fd));
      // The names are collected before anything is removed, since removing entries while a folder
      // is being read can upset the reading. The stream is closed before the recursion, so each
      // level holds one descriptor and not two.
      std::vector<std::string> names;
      while (dirent* entry = ::readdir(stream)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
          names.push_back(entry->d_name);
        }
      }
      ::closedir(stream);
      for (const std::string& child : names) {
        // Without AT_REMOVEDIR, unlinkat refuses a folder, and that refusal is what sends the
        // child into the recursion. By the time the folder itself is removed its children are
        // gone, as rmdir demands.
        if (::unlinkat(fd, child.c_str(), 0) != 0) {
          RemoveAt(fd, child);
        }
      }
      ::close(fd);
      ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
  }

  std::string root_;
  std::string top_;
  std::string path_;
};

TEST_F(HostileTest, FoldersDeeperThanThePathLimitWorkThroughout) {
  // 24 levels of 200 bytes and a slash each are 4,824 bytes before the root is even counted, well
  // past the limit of 4,096. Each single name stays below the 255 bytes a name may have.
  DeepTree deep(tree.root(), 24, 200);
  ASSERT_GT(deep.path().size(), 4096u);
  ASSERT_TRUE(DeepTree::MakeFolder(deep.path(), "game"));
  ASSERT_TRUE(DeepTree::MakeFolder(deep.path(), "backup"));
  const std::string game = deep.path() + "/game";
  const std::string backup = deep.path() + "/backup";
  // From here on, files are made and checked through DeepTree alone, because a call that takes the
  // full path would fail with ENAMETOOLONG.
  DeepTree::Write(game, "deep.rcm", Descriptor("Deep"));
  DeepTree::Write(game, "deep.lab", "deep-lab");
  DeepTree::Write(game, "stay.rcm", Descriptor("Stay"));
  library.settings.gameDirectory = game;
  library.settings.backupDirectory = backup;

  Refresh();
  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"DEEP", "STAY"}));
  EXPECT_EQ(Names(GameSide), (std::vector<std::string>{"Deep", "Stay"}));

  userInterface.game.Select({0});
  MoveMaps(library, GameSide);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_EQ(DeepTree::Snapshot(backup),
            (Files{{"deep.rcm", Descriptor("Deep")}, {"deep.lab", "deep-lab"}}));
  EXPECT_EQ(DeepTree::Snapshot(game), (Files{{"stay.rcm", Descriptor("Stay")}}));

  userInterface.backup.Select({0});
  DeleteMaps(library);
  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_TRUE(DeepTree::Snapshot(backup).empty());
  // The delete worked on the backup folder; a fresh listing shows that the map left behind in the
  // game folder is still there.
  Refresh();
  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"STAY"}));
}

// ---- A map folder that goes away while its list is shown -----------------------------------

enum class Step { MoveFromGame, MoveFromBackup, Delete };

struct VanishCase {
  std::string what;
  MapSide gone;
  bool replacedByEmpty;  // else moved away whole, out of the program's sight
  Step step;
  // The side whose first row is selected before the folder goes. It differs from `gone` when a map
  // is to be moved into a folder that is no longer there.
  MapSide selectedSide;
  ErrorCode error;
  // What a fresh scan says after the step: which folder is missing, or kDone when an empty folder
  // stands in its place.
  RefreshResult refresh;
};

void PrintTo(const VanishCase& c, std::ostream* os) {
  *os << c.what;
}

class VanishedFolderTest : public HostileTest, public ::testing::WithParamInterface<VanishCase> {};

// The lists are filled while both folders exist, and then one folder is pulled away, so the step
// works from a list that is out of date. It must report one error, keep the selection, and change
// neither the folder that was moved away nor the other one.
TEST_P(VanishedFolderTest, GivesItsErrorAndLosesNothing) {
  const VanishCase& c = GetParam();
  tree.WriteAll("game", {{"a.rcm", Descriptor("A")}, {"a.lab", "a-lab"}});
  tree.WriteAll("backup", {{"b.rcm", Descriptor("B")}, {"b.lab", "b-lab"}});
  Refresh();
  List(c.selectedSide).Select({0});
  const Files before = Snapshot(tree.root() + "/game");
  const Files beforeBackup = Snapshot(tree.root() + "/backup");
  const std::string folder = c.gone == GameSide ? "game" : "backup";
  // A rename keeps the folder and its files whole under another name, so they can be compared
  // afterwards with the snapshot taken before.
  ASSERT_EQ(::rename(tree.Path(folder).c_str(), tree.Path("moved-away").c_str()), 0);
  if (c.replacedByEmpty) {
    tree.MakeFolder(folder);
  }
  // Drops what the refresh logged, so that the exact comparison below sees the errors of this one
  // step.
  userInterface.log.clear();

  switch (c.step) {
    case Step::MoveFromGame:
      MoveMaps(library, GameSide);
      break;
    case Step::MoveFromBackup:
      MoveMaps(library, BackupSide);
      break;
    case Step::Delete:
      DeleteMaps(library);
      break;
  }

  EXPECT_EQ(userInterface.Errors(),
            (std::vector<std::string>{"error " + std::to_string(static_cast<unsigned>(c.error)) +
                                      " owner 1"}));
  EXPECT_TRUE(List(c.selectedSide).IsSelected(0));
  EXPECT_EQ(Snapshot(tree.Path("moved-away")), c.gone == GameSide ? before : beforeBackup);
  const std::string other = c.gone == GameSide ? "backup" : "game";
  EXPECT_EQ(Snapshot(tree.Path(other)), c.gone == GameSide ? beforeBackup : before);
  EXPECT_EQ(RefreshCatalogue(library), c.refresh);
}

// The error depends on which end is missing. When the folder the map is listed in has gone or is
// now empty, the map itself cannot be found: kMapGone. When just the target is missing, the map is
// still in the game folder but has nowhere to go: kCannotMove.
INSTANTIATE_TEST_SUITE_P(
    Folders, VanishedFolderTest,
    ::testing::Values(
        VanishCase{"game folder gone, move from it", GameSide, false, Step::MoveFromGame, GameSide,
                   ErrorCode::kMapGone, RefreshResult::kNoGameDirectory},
        VanishCase{"game folder gone, delete in it", GameSide, false, Step::Delete, GameSide,
                   ErrorCode::kMapGone, RefreshResult::kNoGameDirectory},
        VanishCase{"backup folder gone, move into it", BackupSide, false, Step::MoveFromGame,
                   GameSide, ErrorCode::kCannotMove, RefreshResult::kNoBackupDirectory},
        VanishCase{"backup folder gone, move from it", BackupSide, false, Step::MoveFromBackup,
                   BackupSide, ErrorCode::kMapGone, RefreshResult::kNoBackupDirectory},
        VanishCase{"backup folder gone, delete in it", BackupSide, false, Step::Delete, BackupSide,
                   ErrorCode::kMapGone, RefreshResult::kNoBackupDirectory},
        VanishCase{"game folder replaced by an empty one", GameSide, true, Step::MoveFromGame,
                   GameSide, ErrorCode::kMapGone, RefreshResult::kDone}),
    CaseName());

TEST_F(HostileTest, ListingOfAFolderThatWentAwayCountsAsFailed) {
  tree.WriteAll("game", {{"a.rcm", Descriptor("A")}});
  auto folder = library.system.OpenDirectory(Game());
  ASSERT_TRUE(folder);
  std::string name;
  // Next() gives false both at the end of a listing and when it fails; ListingFailed() is what
  // tells the two apart, so the names are read to the end before it is asked.
  while (folder->Next(name)) {
  }
  EXPECT_FALSE(folder->ListingFailed());

  ASSERT_EQ(::rename(Game().c_str(), tree.Path("moved-away").c_str()), 0);
  // A descriptor held open would go on listing a folder that was renamed. The test expects more:
  // once the path no longer leads to the folder, a rewound listing must fail and not pass for an
  // empty folder.
  folder->Rewind();
  EXPECT_FALSE(folder->Next(name));
  EXPECT_TRUE(folder->ListingFailed());

  ASSERT_EQ(::rename(tree.Path("moved-away").c_str(), tree.Path("game").c_str()), 0);
  // With the folder back in place, rewinding must clear the failure and start from the beginning.
  // The count of 1 shows that a.rcm is neither missing nor listed twice.
  folder->Rewind();
  std::vector<std::string> names;
  while (folder->Next(name)) {
    names.push_back(name);
  }
  EXPECT_FALSE(folder->ListingFailed());
  EXPECT_EQ(std::count(names.begin(), names.end(), "a.rcm"), 1);
}

// ---- The settings file ----------------------------------------------------------------------

// LoadSettings works in the process's working directory; each test moves into its own.
class HostileSettingsTest : public ::testing::Test {
 protected:
  // The old directory is read in the initialiser, before the body changes it. The default and the
  // user's settings get different folders so that their saved texts differ and a test can tell
  // which of the two it was given.
  HostileSettingsTest() : before_(platform::NativeSystem().CurrentDirectory()) {
    EXPECT_EQ(::chdir(tree.root().c_str()), 0);
    defaults.gameDirectory = "default-game";
    defaults.backupDirectory = "default-backup";
    users = defaults;
    users.gameDirectory = "/home/player/wyldrun";
    users.sortByFile = false;
  }
  // The body of a destructor runs before the members are destroyed, so the process has left the
  // temporary folder by the time `tree` goes away.
  ~HostileSettingsTest() override { EXPECT_EQ(::chdir(before_.c_str()), 0); }

  std::string Path() const { return tree.Path("Vexim.ini"); }

  TempTree tree;
  Settings defaults;
  Settings users;

 private:
  std::string before_;
};

struct SettingsCase {
  std::string what;
  // Makes the entry; gives the path whose opening must never happen (empty: none).
  std::function<std::string(TempTree& tree, const std::string& path)> make;
  bool rewritten;  // invalid but a plain file: replaced by a whole file of the defaults
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << c.what;
}

class HostileSettingsEntryTest : public HostileSettingsTest,
                                 public ::testing::WithParamInterface<SettingsCase> {};

// Puts an odd entry where the settings file belongs and loads. The settings must stay at their
// defaults and the path must still be returned. An entry that is not a plain file is left as it
// is; a plain file with unusable contents is replaced by the defaults.
TEST_P(HostileSettingsEntryTest, NeitherHangsNorDestroys) {
  const SettingsCase& c = GetParam();
  tree.MakeFolder("elsewhere");
  const std::string watched = c.make(tree, Path());
  const std::string type = TypeOf(Path());
  const Files elsewhere = Snapshot(tree.Path("elsewhere"));
  OpenWatch watch;
  if (!watched.empty()) {
    ASSERT_TRUE(watch.Watch(watched));
  }
  const long before = PeakResidentKiB();

  Settings settings = defaults;
  EXPECT_EQ(LoadSettings(platform::NativeSystem(), settings), Path());

  EXPECT_LT(PeakResidentKiB() - before, 64 * 1024) << "the file was held in memory";
  // Compares the settings through the text they are saved as, so a difference in any value that is
  // written to the file would show.
  EXPECT_EQ(SaveSettings(settings), SaveSettings(defaults)) << "nothing of it was taken";
  EXPECT_EQ(Snapshot(tree.Path("elsewhere")), elsewhere);
  if (c.rewritten) {
    EXPECT_EQ(Snapshot(tree.root()),
              (Files{{"Vexim.ini", SaveSettings(defaults)}, {"elsewhere/", ""}}));
  } else {
    EXPECT_EQ(TypeOf(Path()), type);
    const auto entries = std::distance(std::filesystem::directory_iterator(tree.root()),
                                       std::filesystem::directory_iterator());
    // The two are Vexim.ini and the folder "elsewhere". A third would be something that loading
    // had put there.
    EXPECT_EQ(entries, 2) << "a temporary file was left behind";
  }
  EXPECT_FALSE(watch.Opened()) << "opened: " << watched;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HostileSettingsEntryTest,
    ::testing::Values(SettingsCase{"a FIFO",
                                   [](TempTree&, const std::string& path) {
                                     EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
                                     return path;
                                   },
                                   false},
                      SettingsCase{"a socket",
                                   [](TempTree&, const std::string& path) {
                                     EXPECT_TRUE(BindSocket(path));
                                     return std::string();
                                   },
                                   false},
                      SettingsCase{"a link to an endless device",
                                   [](TempTree&, const std::string& path) {
                                     EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0);
                                     return std::string();
                                   },
                                   false},
                      SettingsCase{"a link to a FIFO elsewhere",
                                   [](TempTree& tree, const std::string& path) {
                                     // Lies in "elsewhere" and not beside the settings file, so
                                     // that the count of two entries in the root still holds.
                                     const std::string fifo = tree.Path("elsewhere/pipe");
                                     EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
                                     EXPECT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
                                     return fifo;
                                   },
                                   false},
                      SettingsCase{"binary junk",
                                   [](TempTree& tree, const std::string&) {
                                     std::string junk;
                                     for (int i = 0; i < 4096; ++i) {
                                       // 7919 is odd, so 256 steps in a row give each byte value
                                       // once: 0, then 239, then 222 and so on. The 4,096 bytes
                                       // hold every value sixteen times, zeros and line feeds
                                       // among them, and are the same in each run.
                                       junk.push_back(static_cast<char>((i * 7919) & 0xFF));
                                     }
                                     tree.Write("Vexim.ini", junk);
                                     return std::string();
                                   },
                                   true},
                      SettingsCase{"320 MiB without a line feed",
                                   [](TempTree&, const std::string& path) {
                                     EXPECT_TRUE(MakeSparse(path, off_t{320} << 20));
                                     return std::string();
                                   },
                                   true}),
    CaseName());

// A file-size limit makes the write of the new file fail part-way, as a full disk would: with
// the signal ignored the save reports the failure; with the signal's default the process dies
// in the middle of the save, as in a crash. Either way the old file is whole.
bool SaveUnderFileSizeLimit(const std::string& path, const Settings& settings) {
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Lowers just the soft limit. The hard limit stays as it was, so even an ordinary user can raise
  // the soft one again below. The limit holds for the whole process, which is why it is lifted
  // before the result is handed back and any test output is written.
  small.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  bool saved = WriteSettingsFile(platform::NativeSystem(), path, settings);
  ::setrlimit(RLIMIT_FSIZE, &old);
  return saved;
}

TEST_F(HostileSettingsTest, SaveThatFailsPartWayLeavesTheOldFileWhole) {
  tree.Write("Vexim.ini", SaveSettings(users));
  struct sigaction ignore {};
  struct sigaction old {};
  // Past the limit the kernel sends SIGXFSZ, which by default ends the process. Ignored, it leaves
  // the write to fail with EFBIG, and the save can report that.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  Settings changed = users;
  // Makes the text to be saved far longer than the 16 bytes allowed, so the write is bound to hit
  // the limit.
  changed.backupDirectory = std::string(200, 'b');

  // EXPECT and not ASSERT: the test must go on after a failure here, or the signal would stay
  // ignored for the tests that follow in this process.
  EXPECT_FALSE(SaveUnderFileSizeLimit(Path(), changed));

  ::sigaction(SIGXFSZ, &old, nullptr);
  // Comparing the whole folder shows two things at once: the old file has its old bytes, and no
  // half-written file lies beside it.
  EXPECT_EQ(Snapshot(tree.root()), (Files{{"Vexim.ini", SaveSettings(users)}}));
  // The same save succeeds without the limit, so it was the limit that stopped it and not the
  // settings or the folder.
  EXPECT_TRUE(WriteSettingsFile(platform::NativeSystem(), Path(), changed));
  EXPECT_EQ(ReadWhole(Path()), SaveSettings(changed));
}

TEST_F(HostileSettingsTest, CrashDuringTheSaveLeavesTheOldFileWhole) {
  tree.Write("Vexim.ini", SaveSettings(users));
  Settings changed = users;
  changed.backupDirectory = std::string(200, 'b');
  // fork() copies output that is still in the buffers; flushing first means the child has no copy
  // that could be printed a second time.
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The death is intended, so no core file should be left behind. The default action is set
    // explicitly because an ignored signal would be inherited, and the save would then fail
    // instead of dying.
    struct rlimit noCore {};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGXFSZ, SIG_DFL);
    // The signal should end the child inside this call. If the save returns after all, _exit
    // leaves at once, without running the fixture's destructors, which would pull the folder away
    // from under the parent; the parent then sees a normal exit and fails the test.
    SaveUnderFileSizeLimit(Path(), changed);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was meant to die part-way";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  // Just the old file is checked here, not the whole folder: a process killed in the middle of a
  // save has no chance to tidy up after itself.
  EXPECT_EQ(ReadWhole(Path()), SaveSettings(users));
  Settings settings = defaults;
  // Whatever the dead save may have left in the folder, the next load must find the user's
  // settings and not fall back to the defaults it was given.
  LoadSettings(platform::NativeSystem(), settings);
  EXPECT_EQ(SaveSettings(settings), SaveSettings(users));
}

}  // namespace
}  // namespace vexim::testing
