// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything the core asks of the operating system. One implementation per system
// (platform_posix.cpp, platform_win32.cpp); the tests bring their own to inject failures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexim::platform {

// Names and paths are bytes, in the encoding the system uses for 8-bit file names: on POSIX
// systems the locale's, as the C library sees it, handed to the system's calls as they are; on
// Windows the ANSI code page, as a Windows program of the game's era wrote its settings file.
// Conversion to and from wider text happens at the edges only: in the Windows implementation,
// which turns each name and path into UTF-16 for the system's calls and each listed name back
// (MultiByteToWideChar and WideCharToMultiByte with CP_ACP; a character the code page lacks
// comes back as '?', so such an entry is listed but no call reaches it), and in the windows, for
// display.
enum class NameEncoding { kLocale, kAnsiCodePage };

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr NameEncoding kNameEncoding = NameEncoding::kAnsiCodePage;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr NameEncoding kNameEncoding = NameEncoding::kLocale;
#endif

// Whether `path` names the same place from any working directory.
bool IsAbsolutePath(std::string_view path);

// Whether this system would take the plain file name `name` for something other than a file of
// that name: a device, or a name it would store without its dots or blanks at the end.
bool NamesSomethingElse(std::string_view name);

// `name` inside `directory`: the separator between them unless the directory already ends
// with one.
inline std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != kPathSeparator) {
    path.push_back(kPathSeparator);
  }
  path.append(name);
  return path;
}

// A file opened for reading. Read gives the number of bytes read, 0 at the end, -1 on error.
class InputFile {
 public:
  virtual ~InputFile() = default;
  virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;
  // Moves the read position to `offset` bytes from the start. False where the file cannot be
  // read out of order; the position is then unchanged.
  virtual bool SeekTo(std::uint64_t offset) {
    (void)offset;
    return false;
  }
  // The file's size in bytes, where it is known.
  virtual std::optional<std::uint64_t> Size() { return std::nullopt; }
};

// A new file being written. Its contents count only once Close has said true; a file destroyed
// unclosed is closed without a word, and whoever made it removes it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
  // Makes what was written so far durable: on the disk, not only in the system's cache.
  virtual bool Sync() { return true; }
  virtual bool Close() = 0;
  // The system's own words for why the last Write or Close failed ("No space left on device");
  // empty where it gave none.
  virtual std::string LastError() const { return {}; }
};

// A file of the program's own that tells that a piece of its work is under way (an operation's
// journal). Only this account may read or write it, whatever the umask, and it is held for as
// long as this object lives, by a lock that the system lets go of when the process ends however
// it ends: whoever finds the file and cannot take hold of it knows that a running program owns
// it. Writes go to its end.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
  // Makes what was written so far durable.
  virtual bool Sync() = 0;
  // Empties the file and makes that durable: the mark of work that is done, for a file that
  // could not be removed.
  virtual bool Empty() = 0;
  // The system's own words for why the last call failed; empty where it gave none.
  virtual std::string LastError() const { return {}; }
};

// What a listing can tell of an entry's kind without a look of its own.
enum class ListedKind { kUnknown, kRegularFile, kNeitherFileNorLink };

// One entry as a listing gives it.
struct ListedEntry {
  std::string name;
  ListedKind kind = ListedKind::kUnknown;
  // Where the file system keeps the entry (its inode), 0 where the listing does not say.
  // Files read in this order cost the disk the fewest seeks.
  std::uint64_t fileId = 0;
};

// What tells whether a file is still the one seen before: it is the same file (its device and
// number there; a rename within the folder's file system keeps them), with the same size and
// the same time of its last change of contents. A file replaced, rewritten or put back from
// elsewhere differs in one of them.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  std::uint64_t size = 0;
  // In the system's own unit: nanoseconds on POSIX, 100-nanosecond ticks on Windows.
  std::int64_t modified = 0;
#ifdef _WIN32
  static constexpr std::int64_t kUnitsPerSecond = 10'000'000;
#else
  static constexpr std::int64_t kUnitsPerSecond = 1'000'000'000;
#endif
  // The time of the file's last change of any kind (its inode's change time; on Windows its
  // ChangeTime), in the same unit; 0 where the system keeps none. A modification time set back
  // by hand (touch -r, rsync -t) still moves it, but so does a rename, even the program's own:
  // the comparison below leaves it out, and whoever needs it compares it on its own.
  std::int64_t changed = 0;
  // When the file was made, in the same unit; 0 where the system does not say. A file's number
  // may be given to a new file once the old one is gone: its birth tells them apart.
  std::int64_t born = 0;
  // The same file with the same contents, as far as its stamp tells.
  bool operator==(const FileStamp& other) const {
    return device == other.device && number == other.number && size == other.size &&
           modified == other.modified;
  }
};

// An open directory listing. Names are bytes, exactly as the file system holds them.
class Directory {
 public:
  virtual ~Directory() = default;
  // Lists the directory afresh from the file system; one that can no longer be read lists
  // nothing.
  virtual void Rewind() = 0;
  // The next entry of the listing, "." and ".." and sub-directories included; false at the end.
  virtual bool Next(std::string& name) = 0;
  // Next, with what else the listing tells of the entry.
  virtual bool NextListed(ListedEntry& entry) {
    entry.kind = ListedKind::kUnknown;
    entry.fileId = 0;
    return Next(entry.name);
  }
  // Whether the listing since the last rewind broke off on an error, or the directory could not
  // be opened again: then the entries listed may be only some of those it holds.
  virtual bool ListingFailed() const = 0;
  // Opens an entry for reading when it is a regular file (or a link to one). Never blocks:
  // FIFOs, sockets and devices are refused without being read.
  virtual std::unique_ptr<InputFile> OpenFile(const std::string& name) = 0;
  // OpenFile for an entry this listing gave, with the kind it gave: an entry the listing already
  // knows to be a plain file, or to be neither file nor link, needs no look of its own. The same
  // entries open and the same are refused.
  virtual std::unique_ptr<InputFile> OpenListedFile(const std::string& name, ListedKind kind) {
    (void)kind;
    return OpenFile(name);
  }
  // Whether OpenFile, OpenListedFile and Stamp may be called from several threads at once, and
  // the files they give read each on its own thread. Nothing else of a directory ever is.
  virtual bool OpensConcurrently() const { return false; }
  // Whether the directory holds an entry of that name, of any kind.
  virtual bool Contains(const std::string& name) = 0;
  // The stamp of the regular file of that name, a link followed; nothing when there is none.
  virtual std::optional<FileStamp> Stamp(const std::string& name) = 0;
  // A mark of the entries the directory holds, to take before listing it: while a later mark is
  // the same, no entry has come, gone or been renamed since, and that listing still holds (a
  // file's content has a stamp of its own). Nothing where the system cannot tell for sure, as
  // when the directory changed so lately that a change to come could leave its time as it is.
  virtual std::optional<FileStamp> EntriesMark() { return std::nullopt; }
  // Whether the system refuses this account every change to the directory's entries now: no
  // right to write in it, or a file system mounted read-only. Then nothing can be renamed into
  // or out of it, whatever the names. False where the system cannot tell.
  virtual bool RefusesChanges() { return false; }
  // Moves the entry into `target` under the same name. Never replaces an entry there.
  virtual bool MoveEntryTo(const std::string& name, Directory& target) = 0;
  // Moves the entry into `target` under `newName`, as a file comes back from the Trash under
  // the name it had before. Never replaces an entry there. A directory that cannot rename
  // moves only under the same name.
  virtual bool MoveEntryAs(const std::string& name, Directory& target, const std::string& newName) {
    return name == newName && MoveEntryTo(name, target);
  }
  // Deletes a file or link. Sub-directories and entries without any write bit (on Windows: marked
  // read-only) are refused, whoever the program runs as.
  virtual bool DeleteEntry(const std::string& name) = 0;
  // Creates a new regular file in this directory for writing. Never replaces and never follows
  // a link: fails when anything of that name is there. A name that is not one plain entry name
  // (empty, ".", "..", or holding a separator) is refused.
  virtual std::unique_ptr<OutputFile> CreateFile(const std::string& name) = 0;
  // Creates a new file as CreateFile does, for this account alone, and holds it (HeldFile).
  // Nothing where the directory cannot hold files.
  virtual std::unique_ptr<HeldFile> CreateHeldFile(const std::string& name) {
    (void)name;
    return nullptr;
  }
  // Takes hold of the regular file `name`, which another held until its process ended or let it
  // go. Nothing while anyone else holds it, in this process or another, or when the name no
  // longer names the file that was taken hold of (removed or replaced meanwhile).
  virtual std::unique_ptr<HeldFile> HoldFile(const std::string& name) {
    (void)name;
    return nullptr;
  }
  // The system's own words for why the last MoveEntryTo, MoveEntryAs, DeleteEntry or CreateFile
  // failed
  // ("Permission denied"); empty where it gave none.
  virtual std::string LastError() const { return {}; }
};

struct FileStatus {
  bool isRegular = false;
  bool isDirectory = false;
  bool writable = false;  // at least one write bit in its mode; on Windows, not marked read-only
};

// Tells which files in a few folders were written and closed: a file rewritten in place, as an
// editor saves, which a listing of the folder never shows. One watch per folder, whatever the
// number of files in it. Windows tells of a write while it goes on as well as when it ends, so
// a name may come more than once for one save.
class WriteWatch {
 public:
  virtual ~WriteWatch() = default;
  // What to wait on for news: on POSIX systems a descriptor that turns readable, on Windows an
  // event HANDLE that is signalled.
  virtual std::intptr_t Handle() const = 0;
  // The names of the files written and closed since the last call, in the order told; never
  // blocks. An empty name stands for writes the system lost count of (more at once than it
  // keeps): any file of the folders may have been written.
  virtual std::vector<std::string> TakeWrittenFiles() = 0;
};

// A file the desktop's Trash holds, where it can be given back from.
struct TrashedFile {
  // Where the file now is, in the Trash; empty where the Trash took it without saying where
  // (the shell's older call on Windows): such a file is not given back.
  std::string path;
  // Its record beside it (a .trashinfo, or the Recycle Bin's $I file); empty where the Trash
  // keeps none that this program can name.
  std::string info;
  // The file as it went, where whoever sent it there took its stamp. Once the Trash has been
  // emptied, another program's file may come to lie at the same path; a file there that differs
  // from this stamp is such a stranger and is never given back in its place.
  std::optional<FileStamp> stamp = std::nullopt;
};

// Why a file whose place the Trash did not tell stays there.
inline constexpr std::string_view kTrashPlaceNotTold =
    "the Trash did not tell where it keeps it; it can be restored from there by hand";

// Why a file found where the Trash kept one of ours stays there.
inline constexpr std::string_view kTrashedFileNotOurs =
    "the file in the Trash is no longer the one that went there";

// The record that belongs to a file in a Trash: in one laid out as the freedesktop.org desktops
// lay it out (Trash/files/NAME beside Trash/info/NAME.trashinfo), its .trashinfo; on Windows,
// also the Recycle Bin's $I file of a $R file (RecycleBinRecordOf). Empty for a path that is in
// neither.
std::string TrashInfoPathOf(std::string_view pathInTrash);

// The record the Recycle Bin keeps beside a file it holds, on Windows Vista and later:
// <volume>\$Recycle.Bin\<SID>\$I<rest> for <volume>\$Recycle.Bin\<SID>\$R<rest>, the folder
// and the "$R" in any letter case. Empty for a path of any other form. Windows paths on every
// system, so that the naming is tried everywhere.
std::string RecycleBinRecordOf(std::string_view pathInBin);

// The outcome of starting a program.
struct ProcessStart {
  enum class Outcome {
    kStarted,
    kWineMissing,  // a Windows program, and no wine on PATH to run it
    kFailed,       // the system refused to run it; `reason` says why
  };
  Outcome outcome = Outcome::kStarted;
  std::string reason;  // the system's own words, e.g. "Permission denied"

  bool Started() const { return outcome == Outcome::kStarted; }
};

class System {
 public:
  virtual ~System() = default;

  virtual std::unique_ptr<Directory> OpenDirectory(const std::string& path) = 0;
  // Opens a regular file for reading (the same rules as Directory::OpenFile).
  virtual std::unique_ptr<InputFile> OpenFile(const std::string& path) = 0;
  // What the path names, a link followed. Nothing when it does not exist.
  virtual std::optional<FileStatus> Status(const std::string& path) = 0;
  // Replaces the regular file at `path` (or creates it) with `contents` as one step: written
  // beside it, then renamed over it, so that a failure never leaves a half-written file.
  // Refuses an existing entry that is not a regular file or that has no write bit (on Windows:
  // that is marked read-only).
  virtual bool ReplaceFile(const std::string& path, const std::string& contents) = 0;
  // Creates one directory level; its parent must exist.
  virtual bool MakeDirectory(const std::string& path) = 0;
  // Removes a directory, only when it is empty.
  virtual bool RemoveEmptyDirectory(const std::string& path) = 0;
  // The system's own words for why the last MakeDirectory, RemoveEmptyDirectory, MoveToTrash or
  // RestoreFromTrash failed; empty where it gave none.
  virtual std::string LastError() const { return {}; }
  // The bytes this user may still write on the file system that holds `path`; nothing when the
  // system cannot tell.
  virtual std::optional<std::uint64_t> FreeSpace(const std::string& path) = 0;
  // Whether two paths lie on one file system; a path that does not exist yet is judged by its
  // nearest existing parent.
  virtual bool SameFileSystem(const std::string& a, const std::string& b) = 0;

  // Whether two paths name one directory: the same directory reached through links, "..",
  // trailing separators or another letter case where the file system ignores it. Two paths of
  // which only one exists never name the same; two that do not exist yet are compared by name.
  virtual bool SameDirectory(const std::string& a, const std::string& b) = 0;

  // Watches `folders` for files written and closed in them. Nothing where the system cannot
  // tell.
  virtual std::unique_ptr<WriteWatch> WatchWrites(const std::vector<std::string>& folders) {
    (void)folders;
    return nullptr;
  }

  // Moves one file into the desktop's Trash; nothing where no Trash takes it (LastError says
  // why). Default: no Trash.
  virtual std::optional<TrashedFile> MoveToTrash(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  // Puts a trashed file back at `path`, never replacing a file there, and removes its
  // .trashinfo; a file that no longer has the stamp `file` gives stays (RestoreTrashedFile).
  // Default: false.
  virtual bool RestoreFromTrash(const TrashedFile& file, const std::string& path) {
    (void)file;
    (void)path;
    return false;
  }

  // The process's working directory, in full, whatever its length.
  virtual std::string CurrentDirectory() = 0;
  // `path` made independent of the working directory: a relative path is taken from the
  // working directory as it is now. An empty path stays empty.
  virtual std::string AbsolutePath(const std::string& path) = 0;
  virtual bool ChangeDirectory(const std::string& path) = 0;
  // The home directory of the user's account.
  virtual std::string HomeDirectory() = 0;
  // The folder of the user's that keeps the program's state between runs (the journal of an
  // operation under way), not yet made: $XDG_STATE_HOME/vexim or ~/.local/state/vexim, and
  // %LOCALAPPDATA%\Vexim on Windows. Empty where the system keeps none.
  virtual std::string StateDirectory() { return {}; }
  // The folder of the user's that keeps the map sets the player saved, not yet made:
  // $XDG_DATA_HOME/vexim/sets or ~/.local/share/vexim/sets, and %APPDATA%\Vexim\sets on Windows.
  // Empty where the system keeps none.
  virtual std::string SetsDirectory() { return {}; }
  // The time now, as the system would stamp a file changed now: in a FileStamp's unit and from
  // its starting point (1970 on POSIX, 1601 on Windows).
  virtual std::int64_t FileTimeNow();
  // Makes the entries of a directory durable: what was renamed, created or deleted in it
  // survives a power cut once this has said true.
  virtual bool SyncDirectory(const std::string& path) {
    (void)path;
    return true;
  }
  // Makes the contents of every file in a directory durable, as Sync does for one file written:
  // the whole file system's at once where the system can (syncfs), else file by file.
  virtual bool SyncFilesIn(const std::string& path) {
    (void)path;
    return true;
  }
  // Where the game is installed unless the user says otherwise.
  virtual std::string DefaultGameDirectory() = 0;
  // The places a user can start looking for a folder from: the file-system roots, the home
  // directory and the mounted volumes a user would keep a game on, in that order.
  virtual std::vector<std::string> PickableRoots() = 0;

  // Starts `program` with `arguments` (the program path is not repeated in them) without
  // waiting, detached: no handle is kept and no zombie is left behind. The new process gets
  // this process's environment and working directory. Off Windows, a Windows program is run
  // through wine. On Windows the command line is the program's short (8.3) path where it has
  // one, then each argument after one blank, nothing quoted, as the game has always been
  // started. Tells whether the program was started, and if not, why.
  virtual ProcessStart StartProcess(const std::string& program,
                                    const std::vector<std::string>& arguments) = 0;
};

// The implementation for the system the program was built for.
System& NativeSystem();

// Gives a file of a Trash laid out as TrashInfoPathOf says back through `system`'s directories:
// renamed to `path`, under the name it had, never replacing a file there; then its record goes.
// Where the file's stamp is known, a file of another stamp at its place stays there with its
// record. Nothing when the file is back, else why not, in the system's words where it gave any.
std::optional<std::string> RestoreTrashedFile(System& system, const TrashedFile& file,
                                              const std::string& path);

// The folder a path names its entry in: everything before the last separator ("/" for an
// entry of the root); empty for a bare name.
std::string ParentOf(const std::string& path);

// The stamp of the regular file at `path`, through its folder; nothing when there is none.
std::optional<FileStamp> StampAt(System& system, const std::string& path);

// Makes `path` and the folders above it that are missing, each synced into its parent; true
// when it is a directory now.
bool MakeDirectories(System& system, const std::string& path);

// The SHA-256 of a stream of bytes, by the system's own cryptography: libcrypto on POSIX
// systems, CNG on Windows.
class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const char* data, std::size_t size);
  // The digest of every byte given; nothing where the system failed. The hasher is spent.
  std::optional<Digest> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The number the system gives this process.
std::int64_t CurrentProcessId();

// What tells the account the program runs as from the other accounts on the machine, for names
// that must differ between users: the effective user id in decimal on POSIX systems, the
// account's name on Windows (in UTF-8: it names no file, and a code page may not spell it).
std::string CurrentUserId();

// A folder only this account can enter: a directory (not a link) that it owns, with no access
// for anyone else. Never on Windows, which keeps its pipes apart by itself.
bool IsPrivateFolder(const std::string& path);
// Makes `path` such a folder, or finds it already made; false where that is not possible.
bool MakePrivateFolder(const std::string& path);
// Whether the other end of the connected local socket `descriptor` runs as this account.
bool PeerIsThisUser(std::intptr_t descriptor);

#ifdef _WIN32
// Whether the shell's item-by-item file operation (IFileOperation), by which Qt takes a file to
// the Recycle Bin and learns where it went, can take `path` there: Windows has had it since
// Vista; Wine 8 answers that it is not implemented.
bool ShellTakesItemsToRecycleBin(const std::string& path);
// Takes the regular file `path` to the Recycle Bin by the shell's older call (SHFileOperationW),
// which never tells where the file went. Where the Recycle Bin cannot take the file, the shell
// asks the player before it deletes it for good, rather than deleting it unasked. Nothing when
// the file went, else why not.
std::optional<std::string> MoveToRecycleBinByOlderCall(const std::string& path);
#endif

}  // namespace vexim::platform
