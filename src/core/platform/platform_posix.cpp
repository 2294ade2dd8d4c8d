// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/platform/directory.h"
#include "core/platform/platform.h"

namespace vexim::platform {
namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// strerror_r in either of its forms: the GNU one gives the text, the POSIX one writes it into
// the buffer and says whether it could.
[[maybe_unused]] const char* TextOf(const char* text, const char* buffer) {
  (void)buffer;
  return text;
}
[[maybe_unused]] const char* TextOf(int failed, const char* buffer) {
  return failed == 0 ? buffer : "Unknown error";
}

// The system's words for an error number; empty for none. Read with strerror_r, as the
// install's worker thread reads them beside the window thread, and strerror may share one
// buffer between threads.
std::string ErrorText(int error) {
  if (error == 0) {
    return {};
  }
  char buffer[256] = {};
  return TextOf(::strerror_r(error, buffer, sizeof buffer), buffer);
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Opens a directory by path. Paths longer than the kernel takes in one call are walked one
// component at a time, so that no length of path is out of reach.
Fd OpenDirectoryFd(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (path.empty()) {
    return Fd();
  }
  if (path.size() < PATH_MAX) {
    return Fd(::open(path.c_str(), kFlags));
  }
  Fd current(::open(path.front() == '/' ? "/" : ".", kFlags));
  std::size_t start = 0;
  while (current.valid() && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    if (end > start) {
      std::string part = path.substr(start, end - start);
      current = Fd(::openat(current.get(), part.c_str(), kFlags));
    }
    start = end + 1;
  }
  return current;
}

// Splits `path` into the directory that holds it and its last component; false when it names
// no entry of a directory (an empty path, or the root).
bool SplitPath(const std::string& path, std::string& dir, std::string& name) {
  std::size_t slash = path.find_last_of('/');
  while (slash != std::string::npos && slash + 1 == path.size() && slash > 0) {
    slash = path.find_last_of('/', slash - 1);  // a trailing separator names the directory itself
  }
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  while (name.size() > 1 && name.back() == '/') {
    name.pop_back();
  }
  return !name.empty() && name != "/";
}

// The directory that holds `path` and the last component of it, for the *at() calls.
bool SplitParent(const std::string& path, Fd& parent, std::string& name) {
  std::string dir;
  if (!SplitPath(path, dir, name)) {
    return false;
  }
  parent = OpenDirectoryFd(dir);
  return parent.valid();
}

// Where a chain of symbolic links starting at `path` ends: the path itself when it is no link,
// else the last link's target, which need not exist. False for a loop or an unreadable link.
bool ResolveLinks(std::string path, std::string& resolved) {
  constexpr int kMaxHops = 40;  // as many as the kernel follows in one lookup
  for (int hop = 0; hop <= kMaxHops; ++hop) {
    std::string dir;
    std::string name;
    Fd parent;
    struct stat st {};
    if (!SplitPath(path, dir, name) || !(parent = OpenDirectoryFd(dir)).valid() ||
        ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      resolved = path;
      return true;
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    ssize_t length = ::readlinkat(parent.get(), name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
      return false;
    }
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : dir + "/" + target;
  }
  return false;
}

// A file opened for reading with O_NONBLOCK, so that nothing swapped in for it could hold up the
// open. Reads of a regular file ignore the flag; should a file system honour it anyway, the
// first "would block" drops it, once the file is known to be a regular one, so that the reads
// wait as they should.
class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(Fd fd, bool knownRegular) : fd_(std::move(fd)), knownRegular_(knownRegular) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t got = ::read(fd_.get(), buffer, size);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !blocking_) {
        blocking_ = true;
        if (MayWait()) {
          continue;
        }
        errno = EAGAIN;
      }
      return got;
    }
  }

  bool SeekTo(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return false;
    }
    return ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
  }

  std::optional<std::uint64_t> Size() override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
  }

 private:
  bool MayWait() {
    struct stat st {};
    if (!knownRegular_ && (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
      return false;
    }
    int flags = ::fcntl(fd_.get(), F_GETFL);
    return flags >= 0 && ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK) == 0;
  }

  Fd fd_;
  bool knownRegular_;
  bool blocking_ = false;
};

bool WriteAll(int fd, std::string_view data);

class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(Fd fd) : fd_(std::move(fd)) {}
  bool Write(const char* data, std::size_t size) override {
    if (!fd_.valid()) {
      return Refused(EBADF);
    }
    return WriteAll(fd_.get(), std::string_view(data, size)) || Refused(errno);
  }
  bool Sync() override {
    if (!fd_.valid()) {
      return Refused(EBADF);
    }
    return ::fsync(fd_.get()) == 0 || Refused(errno);
  }
  // A full disk may only show at the close, where the file system writes what it held back.
  bool Close() override {
    if (!fd_.valid()) {
      return Refused(EBADF);
    }
    return ::close(fd_.release()) == 0 || Refused(errno);
  }
  std::string LastError() const override { return lastError_; }

 private:
  bool Refused(int error) {
    lastError_ = ErrorText(error);
    return false;
  }

  Fd fd_;
  std::string lastError_;
};

// Held by flock(), which belongs to the open file: two holders in one process exclude each other
// as two processes do, and the kernel lets go when the last descriptor closes, at any end.
class PosixHeldFile final : public HeldFile {
 public:
  explicit PosixHeldFile(Fd fd) : fd_(std::move(fd)) {}
  bool Write(const char* data, std::size_t size) override {
    return WriteAll(fd_.get(), std::string_view(data, size)) || Refused(errno);
  }
  bool Sync() override { return ::fsync(fd_.get()) == 0 || Refused(errno); }
  bool Empty() override {
    return (::ftruncate(fd_.get(), 0) == 0 && ::fsync(fd_.get()) == 0) || Refused(errno);
  }
  std::string LastError() const override { return lastError_; }

 private:
  bool Refused(int error) {
    lastError_ = ErrorText(error);
    return false;
  }

  Fd fd_;
  std::string lastError_;
};

bool TakeHold(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

// What a name inside a directory must not hold: a separator would reach past it.
constexpr std::string_view kNotInEntryName("/\0", 2);

ListedKind KindOfListed(unsigned char type) {
  switch (type) {
    case DT_REG:
      return ListedKind::kRegularFile;
    case DT_LNK:
    case DT_UNKNOWN:
      return ListedKind::kUnknown;
    default:
      return ListedKind::kNeitherFileNorLink;
  }
}

// Opens only a regular file. Anything else is refused before it is opened, since opening a
// device can already do something (a tape rewinds, a watchdog starts). Unless the listing has
// told the entry's kind, it is looked at first, and once more after the open, which catches
// whatever was swapped in between. An entry the listing gave as a plain file is opened without
// following a link, so that a link swapped in is refused; a FIFO swapped in is held by
// O_NONBLOCK and reads as nothing; a sub-directory cannot be read. A device node cannot be
// swapped in without the rights to make one, which are the rights to do anything anyway.
std::unique_ptr<InputFile> OpenRegularAt(int dirFd, const char* name,
                                         ListedKind listed = ListedKind::kUnknown) {
  if (listed == ListedKind::kNeitherFileNorLink) {
    return nullptr;
  }
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const bool listedRegular = listed == ListedKind::kRegularFile;
  if (listedRegular) {
    flags |= O_NOFOLLOW;
  } else {
    struct stat before {};
    if (::fstatat(dirFd, name, &before, 0) != 0 || !S_ISREG(before.st_mode)) {
      return nullptr;
    }
  }
  Fd fd(::openat(dirFd, name, flags));
  if (!fd.valid()) {
    return nullptr;
  }
  if (!listedRegular) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return nullptr;
    }
  }
  return std::make_unique<PosixInputFile>(std::move(fd), !listedRegular);
}

bool RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to) {
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, fromDir, from, toDir, to, kNoReplace) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return false;
  }
#endif
  // The file system does not take the flag: a hard link cannot replace anything either.
  struct stat st {};
  if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::linkat(fromDir, from, toDir, to, 0) != 0) {
      return false;
    }
    if (::unlinkat(fromDir, from, 0) != 0) {
      const int error = errno;
      ::unlinkat(toDir, to, 0);  // the original is still in place: drop the second name
      errno = error;
      return false;
    }
    return true;
  }
  struct stat target {};
  if (::fstatat(toDir, to, &target, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) {
    return false;
  }
  return ::renameat(fromDir, from, toDir, to) == 0;
}

class PosixDirectory final : public SystemDirectory {
 public:
  PosixDirectory(std::string path, Fd fd) : path_(std::move(path)), fd_(std::move(fd)) { Open(); }
  ~PosixDirectory() override { CloseStream(); }

  int fd() const { return fd_.get(); }

  void Rewind() override {
    // A fresh look at the path: a folder replaced since is seen as it is now.
    CloseStream();
    fd_ = OpenDirectoryFd(path_);
    Open();
  }

  std::unique_ptr<InputFile> OpenFile(const std::string& name) override {
    return OpenListedFile(name, ListedKind::kUnknown);
  }

  std::unique_ptr<InputFile> OpenListedFile(const std::string& name, ListedKind kind) override {
    if (!fd_.valid()) {
      return nullptr;
    }
    return OpenRegularAt(fd_.get(), name.c_str(), kind);
  }

  // The descriptor is only read by the *at() calls, which the kernel serialises itself.
  bool OpensConcurrently() const override { return true; }

  bool Contains(const std::string& name) override {
    struct stat st {};
    return fd_.valid() && ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  std::optional<FileStamp> Stamp(const std::string& name) override {
    struct statx st {};
    if (!fd_.valid() ||
        ::statx(fd_.get(), name.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &st) != 0 ||
        !S_ISREG(st.stx_mode)) {
      return std::nullopt;
    }
    const auto nanoseconds = [](const struct statx_timestamp& time) {
      return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileStamp{static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor)),
                     st.stx_ino,
                     st.stx_size,
                     nanoseconds(st.stx_mtime),
                     nanoseconds(st.stx_ctime),
                     (st.stx_mask & STATX_BTIME) != 0 ? nanoseconds(st.stx_btime) : 0};
  }

  std::optional<FileStamp> EntriesMark() override {
    struct stat st {};
    struct timespec now {};
    if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
      return std::nullopt;
    }
    // An entry made, removed or renamed sets the directory's change time to the clock's, which
    // the kernel reads in ticks of a few milliseconds, and some file systems keep in whole
    // seconds. A change within the same tick as the last one would leave the mark as it is: a
    // directory changed lately has no mark.
    const std::int64_t changed =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    const std::int64_t clock = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    const std::int64_t settled = st.st_ctim.tv_nsec == 0 ? 3'000'000'000 : 100'000'000;
    if (clock - changed < settled) {
      return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size), changed};
  }

  bool RefusesChanges() override {
    // As the kernel judges a rename: by the effective identity (root may write anywhere but on a
    // read-only file system), needing both the right to write and the right to search.
    if (!fd_.valid() || ::faccessat(fd_.get(), ".", W_OK | X_OK, AT_EACCESS) == 0) {
      return false;
    }
    return errno == EACCES || errno == EPERM || errno == EROFS;
  }

  bool MoveEntryTo(const std::string& name, Directory& target) override {
    auto* other = dynamic_cast<PosixDirectory*>(&target);
    if (other == nullptr || !fd_.valid() || other->fd() < 0) {
      return Refused(EBADF);
    }
    return RenameNoReplaceAt(fd_.get(), name.c_str(), other->fd(), name.c_str()) || Refused(errno);
  }

  bool MoveEntryAs(const std::string& name, Directory& target,
                   const std::string& newName) override {
    auto* other = dynamic_cast<PosixDirectory*>(&target);
    if (other == nullptr || !fd_.valid() || other->fd() < 0) {
      return Refused(EBADF);
    }
    if (!IsPlainEntryName(newName, kNotInEntryName)) {
      return Refused(EINVAL);
    }
    return RenameNoReplaceAt(fd_.get(), name.c_str(), other->fd(), newName.c_str()) ||
           Refused(errno);
  }

  bool DeleteEntry(const std::string& name) override {
    struct stat st {};
    if (!fd_.valid()) {
      return Refused(EBADF);
    }
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return Refused(errno);
    }
    if (S_ISDIR(st.st_mode)) {
      return Refused(EISDIR);
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & kAnyWriteBit) == 0) {
      return Refused(EACCES);
    }
    return ::unlinkat(fd_.get(), name.c_str(), 0) == 0 || Refused(errno);
  }

  std::unique_ptr<OutputFile> CreateFile(const std::string& name) override {
    if (!fd_.valid()) {
      Refused(EBADF);
      return nullptr;
    }
    if (!IsPlainEntryName(name, kNotInEntryName)) {
      Refused(EINVAL);
      return nullptr;
    }
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    Fd fd(::openat(fd_.get(), name.c_str(), kFlags, 0666));
    if (!fd.valid()) {
      Refused(errno);
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(std::move(fd));
  }

  std::unique_ptr<HeldFile> CreateHeldFile(const std::string& name) override {
    if (!fd_.valid()) {
      Refused(EBADF);
      return nullptr;
    }
    if (!IsPlainEntryName(name, kNotInEntryName)) {
      Refused(EINVAL);
      return nullptr;
    }
    constexpr int kFlags = O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    Fd fd(::openat(fd_.get(), name.c_str(), kFlags, 0600));
    if (!fd.valid()) {
      Refused(errno);
      return nullptr;
    }
    // The umask may have taken the owner's own bits away; nobody else's are ever given.
    if (::fchmod(fd.get(), 0600) != 0 || !TakeHold(fd.get())) {
      Refused(errno);
      ::unlinkat(fd_.get(), name.c_str(), 0);
      return nullptr;
    }
    return std::make_unique<PosixHeldFile>(std::move(fd));
  }

  std::unique_ptr<HeldFile> HoldFile(const std::string& name) override {
    if (!fd_.valid()) {
      Refused(EBADF);
      return nullptr;
    }
    constexpr int kFlags = O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    Fd fd(::openat(fd_.get(), name.c_str(), O_RDWR | kFlags));
    if (!fd.valid() && errno == EACCES) {
      fd = Fd(::openat(fd_.get(), name.c_str(), O_RDONLY | kFlags));
    }
    struct stat held {};
    if (!fd.valid() || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
      Refused(fd.valid() ? EINVAL : errno);
      return nullptr;
    }
    if (!TakeHold(fd.get())) {
      Refused(errno);
      return nullptr;
    }
    // The holder before may have removed it, or put another in its place, before letting go.
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0 || held.st_nlink == 0 ||
        ::fstatat(fd_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      Refused(ENOENT);
      return nullptr;
    }
    return std::make_unique<PosixHeldFile>(std::move(fd));
  }

  std::string LastError() const override { return lastError_; }

 protected:
  Read ReadNext(ListedEntry& listed) override {
    if (stream_ == nullptr) {
      return Read::kEnd;
    }
    errno = 0;
    struct dirent* entry = ::readdir(stream_);
    if (entry == nullptr) {
      return errno != 0 ? Read::kBrokenOff : Read::kEnd;
    }
    listed.name.assign(entry->d_name);
    listed.kind = KindOfListed(entry->d_type);
    listed.fileId = static_cast<std::uint64_t>(entry->d_ino);
    return Read::kEntry;
  }

 private:
  void Open() {
    SetListingFailed(true);
    if (!fd_.valid()) {
      return;
    }
    // The stream reads through its own descriptor so that ours stays usable for the *at() calls.
    int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      return;
    }
    stream_ = ::fdopendir(copy);
    if (stream_ == nullptr) {
      ::close(copy);
      return;
    }
    SetListingFailed(false);
  }
  void CloseStream() {
    if (stream_ != nullptr) {
      ::closedir(stream_);
      stream_ = nullptr;
    }
  }

  bool Refused(int error) {
    lastError_ = ErrorText(error);
    return false;
  }

  std::string path_;
  Fd fd_;
  DIR* stream_ = nullptr;
  std::string lastError_;
};

// The nearest existing directory on the way up from `path`, for the file-system comparison.
bool DeviceOfNearest(std::string path, dev_t& device) {
  for (;;) {
    struct stat st {};
    Fd dir = OpenDirectoryFd(path);
    if (dir.valid() && ::fstat(dir.get(), &st) == 0) {
      device = st.st_dev;
      return true;
    }
    while (path.size() > 1 && path.back() == '/') {
      path.pop_back();
    }
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
      path = ".";
    } else if (slash == 0) {
      if (path == "/") {
        return false;
      }
      path = "/";
    } else {
      path.resize(slash);
    }
  }
}

// A path with "." and ".." worked out by name and no separator doubled or at the end.
std::string NormalPath(const std::string& path) {
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string normal;
  for (const std::string_view part : parts) {
    normal.push_back('/');
    normal.append(part);
  }
  return normal.empty() ? std::string("/") : normal;
}

class InotifyWriteWatch final : public WriteWatch {
 public:
  explicit InotifyWriteWatch(Fd fd) : fd_(std::move(fd)) {}

  std::intptr_t Handle() const override { return fd_.get(); }

  std::vector<std::string> TakeWrittenFiles() override {
    std::vector<std::string> names;
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
      if (got <= 0) {
        return names;  // EAGAIN: all read
      }
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->len > 0 && (event->mask & IN_CLOSE_WRITE) != 0) {
          names.emplace_back(event->name);
        }
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
  }

 private:
  Fd fd_;
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t wrote = ::write(fd, data.data(), data.size());
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Where the program to start lives when it is named without a path.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) {
      dir = ".";
    }
    std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) {
      return {};
    }
    dirs.remove_prefix(colon + 1);
  }
}

// The mounted file systems a user would keep a game on: ready, writable, real storage (local
// or network), mounted where a user's volumes go rather than where the system keeps its own.
std::vector<std::string> UserVolumes() {
  static const std::set<std::string, std::less<>> kSystemTypes = {
      "autofs",  "binfmt_misc", "bpf",        "cgroup",     "cgroup2",         "configfs",
      "debugfs", "devpts",      "devtmpfs",   "efivarfs",   "fuse.gvfsd-fuse", "fuse.portal",
      "fusectl", "hugetlbfs",   "mqueue",     "nsfs",       "overlay",         "proc",
      "pstore",  "ramfs",       "rpc_pipefs", "securityfs", "selinuxfs",       "squashfs",
      "sysfs",   "tmpfs",       "tracefs"};
  std::vector<std::string> volumes;
  FILE* table = ::setmntent("/proc/self/mounts", "re");
  if (table == nullptr) {
    return volumes;
  }
  struct mntent entry {};
  std::vector<char> buffer(16384);
  while (::getmntent_r(table, &entry, buffer.data(), static_cast<int>(buffer.size())) != nullptr) {
    const std::string root = entry.mnt_dir;
    struct statvfs fs {};
    struct stat st {};
    if (kSystemTypes.contains(entry.mnt_type) || ::hasmntopt(&entry, "ro") != nullptr ||
        ::statvfs(root.c_str(), &fs) != 0 || (fs.f_flag & ST_RDONLY) != 0 ||
        ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      continue;  // not ready, read-only, or a single file mounted over another
    }
    bool systemPlace = false;
    if (!root.starts_with("/run/media/")) {  // where removable media are mounted on some systems
      for (std::string_view place : {"/boot", "/dev", "/proc", "/run", "/snap", "/sys", "/var"}) {
        if (root == place || (root.starts_with(place) && root[place.size()] == '/')) {
          systemPlace = true;
        }
      }
    }
    if (!systemPlace) {
      volumes.push_back(root);
    }
  }
  ::endmntent(table);
  return volumes;
}

class PosixSystem final : public System {
 public:
  std::unique_ptr<Directory> OpenDirectory(const std::string& path) override {
    Fd fd = OpenDirectoryFd(path);
    if (!fd.valid()) {
      return nullptr;
    }
    return std::make_unique<PosixDirectory>(path, std::move(fd));
  }

  std::unique_ptr<InputFile> OpenFile(const std::string& path) override {
    Fd parent;
    std::string name;
    if (!SplitParent(path, parent, name)) {
      return nullptr;
    }
    return OpenRegularAt(parent.get(), name.c_str());
  }

  std::optional<FileStatus> Status(const std::string& path) override {
    Fd parent;
    std::string name;
    struct stat st {};
    if (!SplitParent(path, parent, name) || ::fstatat(parent.get(), name.c_str(), &st, 0) != 0) {
      return std::nullopt;
    }
    return FileStatus{S_ISREG(st.st_mode), S_ISDIR(st.st_mode), (st.st_mode & kAnyWriteBit) != 0};
  }

  // A settings file kept elsewhere and linked into place is saved where it lives: the link's
  // target is replaced in its own folder, and the link stays a link.
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    std::string target;
    Fd parent;
    std::string name;
    if (!ResolveLinks(path, target) || !SplitParent(target, parent, name)) {
      return false;
    }
    struct stat st {};
    std::optional<mode_t> keptMode;
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode) || (st.st_mode & kAnyWriteBit) == 0) {
        return false;
      }
      keptMode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
      return false;
    }
    std::string temp;
    Fd out;
    // A new file gets what the umask allows; a replaced one keeps the mode it had. The name
    // given to the temporary file is private to it until the rename.
    const mode_t createMode = keptMode ? (*keptMode & 0600) : 0666;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
      temp = "." + name + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      out = Fd(::openat(parent.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        createMode));
      if (!out.valid() && errno != EEXIST) {
        return false;
      }
    }
    if (!out.valid()) {
      return false;
    }
    bool written = !keptMode || ::fchmod(out.get(), *keptMode) == 0;
    written = written && WriteAll(out.get(), contents) && ::fsync(out.get()) == 0;
    written = ::close(out.release()) == 0 && written;
    if (!written || ::renameat(parent.get(), temp.c_str(), parent.get(), name.c_str()) != 0) {
      ::unlinkat(parent.get(), temp.c_str(), 0);
      return false;
    }
    return true;
  }

  // The folder is made for the program to write into: an umask that takes the owner's own
  // bits away (0277) would leave it a folder nothing can be made in. Those are given back;
  // whatever the umask leaves others is kept.
  bool MakeDirectory(const std::string& path) override {
    Fd parent;
    std::string name;
    errno = 0;
    if (!SplitParent(path, parent, name) || ::mkdirat(parent.get(), name.c_str(), 0777) != 0) {
      return Refused(errno);
    }
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode) && (st.st_mode & S_IRWXU) != S_IRWXU) {
      ::fchmodat(parent.get(), name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0);
    }
    return true;
  }

  bool RemoveEmptyDirectory(const std::string& path) override {
    Fd parent;
    std::string name;
    errno = 0;
    return (SplitParent(path, parent, name) &&
            ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) == 0) ||
           Refused(errno);
  }

  std::string LastError() const override { return lastError_; }

  std::optional<std::uint64_t> FreeSpace(const std::string& path) override {
    Fd dir = OpenDirectoryFd(path);
    struct statvfs fs {};
    if (!dir.valid() || ::fstatvfs(dir.get(), &fs) != 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
  }

  bool SameFileSystem(const std::string& a, const std::string& b) override {
    dev_t deviceA{};
    dev_t deviceB{};
    if (!DeviceOfNearest(a, deviceA) || !DeviceOfNearest(b, deviceB)) {
      return true;  // nothing to tell them apart by; the moves report any failure themselves
    }
    return deviceA == deviceB;
  }

  std::unique_ptr<WriteWatch> WatchWrites(const std::vector<std::string>& folders) override {
    Fd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid()) {
      return nullptr;
    }
    bool watching = false;
    for (const std::string& folder : folders) {
      if (!folder.empty() &&
          ::inotify_add_watch(fd.get(), folder.c_str(), IN_CLOSE_WRITE | IN_ONLYDIR) >= 0) {
        watching = true;
      }
    }
    if (!watching) {
      return nullptr;
    }
    return std::make_unique<InotifyWriteWatch>(std::move(fd));
  }

  bool SameDirectory(const std::string& a, const std::string& b) override {
    struct stat stA {};
    struct stat stB {};
    const bool hasA = ::stat(a.c_str(), &stA) == 0;
    const bool hasB = ::stat(b.c_str(), &stB) == 0;
    if (hasA || hasB) {
      return hasA && hasB && stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
    }
    return NormalPath(AbsolutePath(a)) == NormalPath(AbsolutePath(b));
  }

  std::string CurrentDirectory() override {
    std::string buffer(256, '\0');
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
      }
      if (errno != ERANGE) {
        return ".";
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  std::string AbsolutePath(const std::string& path) override {
    if (path.empty() || IsAbsolutePath(path)) {
      return path;
    }
    return JoinPath(CurrentDirectory(), path);
  }

  bool ChangeDirectory(const std::string& path) override {
    Fd dir = OpenDirectoryFd(path);
    return dir.valid() && ::fchdir(dir.get()) == 0;
  }

  std::string HomeDirectory() override {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] != '\0') {
      return result->pw_dir;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "/";
  }

  std::string StateDirectory() override {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string folder = state != nullptr && state[0] == '/'
                             ? std::string(state)
                             : JoinPath(JoinPath(HomeDirectory(), ".local"), "state");
    return JoinPath(folder, "vexim");
  }

  std::string SetsDirectory() override {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder = data != nullptr && data[0] == '/'
                             ? std::string(data)
                             : JoinPath(JoinPath(HomeDirectory(), ".local"), "share");
    return JoinPath(JoinPath(folder, "vexim"), "sets");
  }

  bool SyncDirectory(const std::string& path) override {
    const Fd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
      return Refused(errno);
    }
    return ::fsync(directory.get()) == 0 || Refused(errno);
  }

  // One syncfs for the whole file system: one wait for the disk, where a sync of each file
  // would wait once for every file.
  bool SyncFilesIn(const std::string& path) override {
    const Fd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
      return Refused(errno);
    }
    return ::syncfs(directory.get()) == 0 || Refused(errno);
  }

  // The game runs under Wine, in the default prefix.
  std::string DefaultGameDirectory() override {
    std::string game = HomeDirectory();
    for (std::string_view part : {".wine", "drive_c", "Program Files", "Taverick", "Wyldrun"}) {
      game = JoinPath(game, part);
    }
    return game;
  }

  std::vector<std::string> PickableRoots() override {
    std::vector<std::string> roots = {"/", HomeDirectory()};
    std::vector<std::string> volumes = UserVolumes();
    std::sort(volumes.begin(), volumes.end());
    roots.insert(roots.end(), volumes.begin(), volumes.end());
    return roots;
  }

  ProcessStart StartProcess(const std::string& program,
                            const std::vector<std::string>& arguments) override {
    // A Windows program goes through wine; anything the kernel can run is run as it is.
    std::vector<std::string> argv;
    bool windowsProgram = false;
    if (auto file = OpenFile(program)) {
      char magic[2] = {};
      windowsProgram = file->Read(magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    }
    std::string executable = program;
    if (windowsProgram) {
      executable = FindOnPath("wine");
      if (executable.empty()) {
        return {ProcessStart::Outcome::kWineMissing, {}};
      }
      argv.push_back("wine");
    }
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    std::vector<char*> rawArgv;
    for (auto& arg : argv) {
      rawArgv.push_back(arg.data());
    }
    rawArgv.push_back(nullptr);

    // The started program is a grandchild, so that nobody has to wait for it. A failed exec
    // sends its errno back through a pipe that a successful exec closes: the parent reads
    // either the error or the end of the pipe.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      return Failure(errno);
    }
    Fd reportRead(ends[0]);
    Fd reportWrite(ends[1]);

    // Everything the children need is ready before fork: between fork and exec only
    // async-signal-safe calls are made.
    pid_t child = ::fork();
    if (child < 0) {
      return Failure(errno);
    }
    if (child == 0) {
      ::setsid();
      pid_t grandchild = ::fork();
      if (grandchild > 0) {
        ::_exit(0);
      }
      if (grandchild == 0) {
        ::execv(executable.c_str(), rawArgv.data());
      }
      int error = errno;  // of the exec, or of the second fork
      ssize_t ignored = ::write(reportWrite.get(), &error, sizeof error);
      (void)ignored;
      ::_exit(127);
    }
    reportWrite.reset();
    int status = 0;
    pid_t waited = 0;
    do {
      waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    const int waitError = errno;

    int execError = 0;
    ssize_t got = 0;
    do {
      got = ::read(reportRead.get(), &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof execError)) {
      return Failure(execError);
    }
    if (waited < 0) {
      return Failure(waitError);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return Failure(ECHILD);
    }
    return {};
  }

 private:
  static ProcessStart Failure(int error) {
    return {ProcessStart::Outcome::kFailed, ErrorText(error)};
  }
  bool Refused(int error) {
    lastError_ = ErrorText(error);
    return false;
  }

  // Per thread, as errno is: the one system serves the window thread and the install's worker
  // at once (the worker makes and removes its staging folder while the window thread may make
  // the backup folder), and each must read the reason for its own refusal.
  static thread_local std::string lastError_;
};

thread_local std::string PosixSystem::lastError_;

}  // namespace

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

bool NamesSomethingElse(std::string_view name) {
  (void)name;
  return false;
}

System& NativeSystem() {
  static PosixSystem system;
  return system;
}

struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool failed = context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(const char* data, std::size_t size) {
  if (!state_->failed && size > 0) {
    state_->failed = EVP_DigestUpdate(state_->context, data, size) != 1;
  }
}

std::optional<Sha256::Digest> Sha256::Finish() {
  Digest digest{};
  unsigned int length = 0;
  if (state_->failed || EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 ||
      length != digest.size()) {
    state_->failed = true;
    return std::nullopt;
  }
  state_->failed = true;  // spent
  return digest;
}

std::int64_t CurrentProcessId() {
  return static_cast<std::int64_t>(::getpid());
}

std::int64_t System::FileTimeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string CurrentUserId() {
  return std::to_string(::geteuid());
}

bool IsPrivateFolder(const std::string& path) {
  struct stat info = {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

bool MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    ::chmod(path.c_str(), 0700);  // whatever the umask took away
  } else if (errno != EEXIST) {
    return false;
  }
  return IsPrivateFolder(path);
}

bool PeerIsThisUser(std::intptr_t descriptor) {
#if defined(__linux__)
  ucred peer = {};
  socklen_t size = sizeof peer;
  return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         size == sizeof peer && peer.uid == ::geteuid();
#else
  uid_t user = 0;
  gid_t group = 0;
  return ::getpeereid(static_cast<int>(descriptor), &user, &group) == 0 && user == ::geteuid();
#endif
}

}  // namespace vexim::platform
