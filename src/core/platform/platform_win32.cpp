// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

// After windows.h, whose types they build on.
#include <bcrypt.h>
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/directory.h"
#include "core/platform/platform.h"
#include "core/text.h"

namespace vexim::platform {
namespace {

// ---- Names ------------------------------------------------------------------------------------
// The core keeps names and paths in the ANSI code page, as the settings file has them; the
// system's own calls take UTF-16. These two are the only places the one becomes the other.

std::wstring Wide(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

// A character the code page cannot spell becomes '?', which no file name can hold: such an entry
// is listed, and every later call on it fails. A "best fit" would be worse: it could spell the
// name of another entry, which a delete would then hit.
std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), INT32_MAX));
  const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                           0, nullptr, nullptr);
  if (length <= 0) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length,
                        nullptr, nullptr);
  return bytes;
}

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// ---- Paths ------------------------------------------------------------------------------------

std::wstring FullPath(const std::wstring& path) {
  DWORD size = MAX_PATH;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0) {
      return path;
    }
    if (length < size) {
      full.resize(length);
      return full;
    }
    size = length + 1;
  }
  return path;
}

// The form of a full path that the system takes literally: no length limit, and no name is read
// as a device (a map file may well be called con.lab) or loses a trailing dot or blank.
std::wstring Literal(const std::wstring& full) {
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    return full;
  }
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
    return L"\\\\?\\" + full;
  }
  return full;  // a form the system could not make full: left for it to judge
}

// `name` inside the folder whose literal path is `folder`.
std::wstring InFolder(std::wstring folder, std::wstring_view name) {
  if (folder.empty() || folder.back() != L'\\') {
    folder.push_back(L'\\');
  }
  folder.append(name);
  return folder;
}

// `path` for the system's calls: the folder part made full, the last part kept exactly as
// given, since it names one entry the way a listing gave it.
std::wstring SystemPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) {
    return {};
  }
  std::size_t cut = wide.size();
  while (cut > 0 && !IsSeparator(wide[cut - 1]) && !(cut == 2 && wide[1] == L':')) {
    --cut;
  }
  const std::wstring name = wide.substr(cut);
  if (name.empty() || name == L"." || name == L"..") {
    return Literal(FullPath(wide));
  }
  const std::wstring folder = cut == 0 ? std::wstring(L".") : wide.substr(0, cut);
  return InFolder(Literal(FullPath(folder)), name);
}

// ---- Files ------------------------------------------------------------------------------------

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    Reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  bool Close() {
    const bool closed = !valid() || ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    Close();
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

class Win32InputFile final : public InputFile {
 public:
  explicit Win32InputFile(Handle handle) : handle_(std::move(handle)) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(handle_.get(), buffer, ask, &got, nullptr)) {
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }

  bool SeekTo(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
      return false;
    }
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN) != 0;
  }

  std::optional<std::uint64_t> Size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_.get(), &size) || size.QuadPart < 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
  }

 private:
  Handle handle_;
};

bool WriteAll(HANDLE file, std::string_view data);
std::string SystemMessage(DWORD error, std::wstring_view insert);

// The system's words for an error code; empty for none.
std::string ErrorText(DWORD error) {
  return error == ERROR_SUCCESS ? std::string() : SystemMessage(error, L"");
}

class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(Handle handle) : handle_(std::move(handle)) {}
  bool Write(const char* data, std::size_t size) override {
    if (!handle_.valid()) {
      return Refused(ERROR_INVALID_HANDLE);
    }
    return WriteAll(handle_.get(), std::string_view(data, size)) || Refused(::GetLastError());
  }
  bool Sync() override {
    if (!handle_.valid()) {
      return Refused(ERROR_INVALID_HANDLE);
    }
    return ::FlushFileBuffers(handle_.get()) != 0 || Refused(::GetLastError());
  }
  bool Close() override {
    if (!handle_.valid()) {
      return Refused(ERROR_INVALID_HANDLE);
    }
    return handle_.Close() || Refused(::GetLastError());
  }
  std::string LastError() const override { return lastError_; }

 private:
  bool Refused(DWORD error) {
    lastError_ = ErrorText(error);
    return false;
  }

  Handle handle_;
  std::string lastError_;
};

// Held by a lock on one byte far past any end the file will have, so that the lock keeps no one
// from reading it; Windows lets go of it when the handle closes, and when the process ends.
class Win32HeldFile final : public HeldFile {
 public:
  explicit Win32HeldFile(Handle handle) : handle_(std::move(handle)) {}
  bool Write(const char* data, std::size_t size) override {
    LARGE_INTEGER end{};
    return (::SetFilePointerEx(handle_.get(), end, nullptr, FILE_END) != 0 &&
            WriteAll(handle_.get(), std::string_view(data, size))) ||
           Refused(::GetLastError());
  }
  bool Sync() override {
    return ::FlushFileBuffers(handle_.get()) != 0 || Refused(::GetLastError());
  }
  bool Empty() override {
    LARGE_INTEGER start{};
    return (::SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN) != 0 &&
            ::SetEndOfFile(handle_.get()) != 0 && ::FlushFileBuffers(handle_.get()) != 0) ||
           Refused(::GetLastError());
  }
  std::string LastError() const override { return lastError_; }

  static bool TakeHold(HANDLE handle) {
    OVERLAPPED at{};
    at.Offset = 0xfffffffe;
    at.OffsetHigh = 0x7fffffff;
    return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &at) != 0;
  }

 private:
  bool Refused(DWORD error) {
    lastError_ = ErrorText(error);
    return false;
  }

  Handle handle_;
  std::string lastError_;
};

// What a name inside a directory must not hold: a separator would reach past it, and a colon
// would name a stream inside a file or a drive.
constexpr std::string_view kNotInEntryName("\\/:\0", 4);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

ListedKind KindOfAttributes(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return ListedKind::kUnknown;  // a link, or something a file-system filter stands in for
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return ListedKind::kNeitherFileNorLink;
  }
  return ListedKind::kRegularFile;
}

// Opens only a regular file on a disk. A folder cannot be opened for reading anyway; whatever
// else answers to a path (a pipe, a console, a port) is refused before a byte is read, and an
// entry the listing did not vouch for is looked at before it is opened.
std::unique_ptr<InputFile> OpenRegular(const std::wstring& path,
                                       ListedKind listed = ListedKind::kUnknown) {
  if (path.empty() || listed == ListedKind::kNeitherFileNorLink) {
    return nullptr;
  }
  if (listed != ListedKind::kRegularFile) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      return nullptr;
    }
  }
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) {
    return nullptr;
  }
  return std::make_unique<Win32InputFile>(std::move(file));
}

// The attributes of what `path` names, a link followed to its target.
std::optional<DWORD> FollowedAttributes(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return attributes;
  }
  Handle target(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!target.valid() || !::GetFileInformationByHandle(target.get(), &info)) {
    return std::nullopt;
  }
  return info.dwFileAttributes;
}

// What tells one file or directory from every other: its volume and its index on it.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
  Handle entry(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!entry.valid() || !::GetFileInformationByHandle(entry.get(), &info)) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 3 && IsSeparator(path.back())) {
    path.pop_back();
  }
  return path;
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Where a link at `path` ends, in literal form; the path itself when it is no link. Nothing for
// a link whose target is missing.
std::optional<std::wstring> ResolveLink(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  Handle target(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target.valid()) {
    return std::nullopt;
  }
  std::wstring resolved(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        target.get(), resolved.data(), static_cast<DWORD>(resolved.size()), VOLUME_NAME_DOS);
    if (length == 0) {
      return std::nullopt;
    }
    if (length < resolved.size()) {
      resolved.resize(length);
      return resolved;
    }
    resolved.resize(length + 1);
  }
  return std::nullopt;
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(file, data.data(), ask, &wrote, nullptr)) {
      return false;
    }
    if (wrote == 0) {
      ::SetLastError(ERROR_DISK_FULL);  // nothing taken, and no word why: the disk is full
      return false;
    }
    data.remove_prefix(wrote);
  }
  return true;
}

// The system's words for an error, without the line break and full stop it ends them with.
std::string SystemMessage(DWORD error, std::wstring_view insert) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
  ::LocalFree(text);
  if (message.empty()) {
    message = L"error " + std::to_wstring(error);
  }
  for (std::size_t at; (at = message.find(L"%1")) != std::wstring::npos;) {
    message.replace(at, 2, insert);
  }
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return Narrow(message);
}

// ---- Listings ---------------------------------------------------------------------------------

class Win32Directory final : public SystemDirectory {
 public:
  explicit Win32Directory(std::wstring folder) : folder_(std::move(folder)) { Open(); }
  ~Win32Directory() override { CloseFind(); }

  // Whether the first look into the folder worked.
  bool opened() const { return !ListingFailed(); }

  std::wstring EntryPath(std::string_view name) const { return InFolder(folder_, Wide(name)); }

  void Rewind() override {
    CloseFind();
    Open();
  }

  std::unique_ptr<InputFile> OpenFile(const std::string& name) override {
    return OpenRegular(EntryPath(name));
  }

  std::unique_ptr<InputFile> OpenListedFile(const std::string& name, ListedKind kind) override {
    return OpenRegular(EntryPath(name), kind);
  }

  // An open reads nothing of the listing but its folder's path, which never changes.
  bool OpensConcurrently() const override { return true; }

  bool Contains(const std::string& name) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExW(EntryPath(name).c_str(), GetFileExInfoStandard, &data)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
           error != ERROR_INVALID_NAME;
  }

  std::optional<FileStamp> Stamp(const std::string& name) override {
    const std::wstring wide = EntryPath(name);
    Handle entry(::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.valid() || !::GetFileInformationByHandle(entry.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      return std::nullopt;
    }
    const auto wide64 = [](DWORD high, DWORD low) {
      return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    // The change time, where the file system keeps one (NTFS does; FAT leaves it 0).
    FILE_BASIC_INFO basic{};
    const std::int64_t changed =
        ::GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof basic)
            ? static_cast<std::int64_t>(basic.ChangeTime.QuadPart)
            : 0;
    return FileStamp{info.dwVolumeSerialNumber,
                     wide64(info.nFileIndexHigh, info.nFileIndexLow),
                     wide64(info.nFileSizeHigh, info.nFileSizeLow),
                     static_cast<std::int64_t>(wide64(info.ftLastWriteTime.dwHighDateTime,
                                                      info.ftLastWriteTime.dwLowDateTime)),
                     changed,
                     static_cast<std::int64_t>(wide64(info.ftCreationTime.dwHighDateTime,
                                                      info.ftCreationTime.dwLowDateTime))};
  }

  // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that is taken, and without
  // MOVEFILE_COPY_ALLOWED it never copies to another drive: a rename or nothing.
  bool MoveEntryTo(const std::string& name, Directory& target) override {
    auto* other = dynamic_cast<Win32Directory*>(&target);
    if (other == nullptr) {
      return Refused(ERROR_NOT_SAME_DEVICE);
    }
    return ::MoveFileExW(EntryPath(name).c_str(), other->EntryPath(name).c_str(), 0) != 0 ||
           Refused(::GetLastError());
  }

  bool MoveEntryAs(const std::string& name, Directory& target,
                   const std::string& newName) override {
    auto* other = dynamic_cast<Win32Directory*>(&target);
    if (other == nullptr) {
      return Refused(ERROR_NOT_SAME_DEVICE);
    }
    if (!IsPlainEntryName(newName, kNotInEntryName)) {
      return Refused(ERROR_INVALID_NAME);
    }
    return ::MoveFileExW(EntryPath(name).c_str(), other->EntryPath(newName).c_str(), 0) != 0 ||
           Refused(::GetLastError());
  }

  // The read-only mark is looked at here, not left to the system: not every system that runs
  // this program refuses to delete a marked file.
  bool DeleteEntry(const std::string& name) override {
    const std::wstring path = EntryPath(name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return Refused(::GetLastError());
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      return Refused(ERROR_ACCESS_DENIED);
    }
    return ::DeleteFileW(path.c_str()) != 0 || Refused(::GetLastError());
  }

  // CREATE_NEW fails on any entry of that name, and a link of that name is not followed.
  std::unique_ptr<OutputFile> CreateFile(const std::string& name) override {
    if (!IsPlainEntryName(name, kNotInEntryName)) {
      Refused(ERROR_INVALID_NAME);
      return nullptr;
    }
    Handle file(::CreateFileW(EntryPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
      Refused(::GetLastError());
      return nullptr;
    }
    return std::make_unique<Win32OutputFile>(std::move(file));
  }

  // The file is shared for renaming and removal, so that its holder can move it into place and
  // remove it while holding it. %LOCALAPPDATA% is the account's own already.
  std::unique_ptr<HeldFile> CreateHeldFile(const std::string& name) override {
    if (!IsPlainEntryName(name, kNotInEntryName)) {
      Refused(ERROR_INVALID_NAME);
      return nullptr;
    }
    Handle file(::CreateFileW(EntryPath(name).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                              nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
      Refused(::GetLastError());
      return nullptr;
    }
    if (!Win32HeldFile::TakeHold(file.get())) {
      Refused(::GetLastError());
      file.Close();
      ::DeleteFileW(EntryPath(name).c_str());
      return nullptr;
    }
    return std::make_unique<Win32HeldFile>(std::move(file));
  }

  std::unique_ptr<HeldFile> HoldFile(const std::string& name) override {
    const std::wstring path = EntryPath(name);
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
      file.Reset(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      Refused(file.valid() ? ERROR_INVALID_PARAMETER : ::GetLastError());
      return nullptr;
    }
    if (!Win32HeldFile::TakeHold(file.get())) {
      Refused(::GetLastError());
      return nullptr;
    }
    // The holder before may have removed it before letting go: then it is only waiting for the
    // last handle to close.
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard) ||
        standard.DeletePending) {
      Refused(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    return std::make_unique<Win32HeldFile>(std::move(file));
  }

  std::string LastError() const override { return lastError_; }

 protected:
  // A listing here does not tell where a file lies: the file id stays 0.
  Read ReadNext(ListedEntry& listed) override {
    if (!pending_) {
      if (find_ == INVALID_HANDLE_VALUE) {
        return Read::kEnd;
      }
      if (!::FindNextFileW(find_, &data_)) {
        const bool brokenOff = ::GetLastError() != ERROR_NO_MORE_FILES;
        CloseFind();
        return brokenOff ? Read::kBrokenOff : Read::kEnd;
      }
    }
    pending_ = false;
    listed.name = Narrow(data_.cFileName);
    listed.kind = KindOfAttributes(data_.dwFileAttributes);
    return Read::kEntry;
  }

 private:
  void Open() {
    SetListingFailed(false);
    pending_ = false;
    const std::wstring pattern = InFolder(folder_, L"*");
    find_ = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch,
                               nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find_ == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER) {
      find_ = ::FindFirstFileW(pattern.c_str(), &data_);  // a system without the larger fetch
    }
    if (find_ == INVALID_HANDLE_VALUE) {
      // A drive's root holds no "." and "..", so an empty one lists nothing at all.
      SetListingFailed(::GetLastError() != ERROR_FILE_NOT_FOUND);
      return;
    }
    pending_ = true;
  }
  void CloseFind() {
    if (find_ != INVALID_HANDLE_VALUE) {
      ::FindClose(find_);
      find_ = INVALID_HANDLE_VALUE;
    }
    pending_ = false;
  }

  bool Refused(DWORD error) {
    lastError_ = ErrorText(error);
    return false;
  }

  // Fixed when the folder is opened, so that every rewind lists the same folder wherever the
  // working directory has gone.
  std::wstring folder_;
  HANDLE find_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
  bool pending_ = false;  // data_ holds an entry not yet given out
  std::string lastError_;
};

// The drive letter a full path begins with, upper-cased; 0 for any other path.
wchar_t DriveLetter(const std::wstring& path) {
  std::wstring_view rest = path;
  if (rest.starts_with(L"\\\\?\\")) {
    rest.remove_prefix(4);
  }
  if (rest.size() >= 2 && rest[1] == L':' && IsAsciiLetter(rest[0])) {
    return AsciiUpper(rest[0]);
  }
  return 0;
}

std::wstring EnvironmentVariable(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

// ---- Writes in place ---------------------------------------------------------------------------
// One read of changes kept pending per folder, all of them signalling one event; each read is
// made again as soon as it has been taken, so that nothing written between two reads is lost.

class Win32WriteWatch final : public WriteWatch {
 public:
  // Opens and arms a watch on each folder that can be watched; false when none can.
  bool Watch(const std::vector<std::string>& folders) {
    event_.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event_.valid()) {
      return false;
    }
    for (const std::string& path : folders) {
      const std::wstring wide = Wide(path);
      if (wide.empty()) {
        continue;
      }
      const std::wstring folder = Literal(WithoutTrailingSeparator(FullPath(wide)));
      auto watched = std::make_unique<Folder>();
      // Shared for delete as well: the watch must never be what keeps the player from
      // renaming or removing the folder.
      watched->directory.Reset(
          ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
      if (watched->directory.valid() && Arm(*watched)) {
        folders_.push_back(std::move(watched));
      }
    }
    return !folders_.empty();
  }

  ~Win32WriteWatch() override {
    for (const auto& folder : folders_) {
      Disarm(*folder);
    }
  }

  std::intptr_t Handle() const override { return reinterpret_cast<std::intptr_t>(event_.get()); }

  std::vector<std::string> TakeWrittenFiles() override {
    std::vector<std::string> names;
    ::ResetEvent(event_.get());
    // Arming a read resets the shared event, which may hide a read of another folder that
    // ended meanwhile; a whole pass that found nothing ended leaves no such read unseen.
    for (int pass = 0;; ++pass) {
      if (pass == kMostPasses) {
        ::SetEvent(event_.get());  // still busy: the rest on the next call
        return names;
      }
      bool took = false;
      for (const auto& folder : folders_) {
        took = Take(*folder, names) || took;
      }
      if (!took) {
        return names;
      }
    }
  }

 private:
  // What a read may gather before the system reports that it lost count; the most a read over
  // the network can take.
  static constexpr DWORD kBufferBytes = 64 * 1024;
  static constexpr int kMostPasses = 16;

  struct Folder {
    platform::Handle directory;
    OVERLAPPED overlapped{};
    // DWORD-aligned, as the records the system writes there must be.
    std::unique_ptr<DWORD[]> buffer = std::make_unique<DWORD[]>(kBufferBytes / sizeof(DWORD));
    bool armed = false;
  };

  bool Arm(Folder& folder) {
    folder.overlapped = OVERLAPPED{};
    folder.overlapped.hEvent = event_.get();
    folder.armed =
        ::ReadDirectoryChangesW(folder.directory.get(), folder.buffer.get(), kBufferBytes, FALSE,
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE, nullptr,
                                &folder.overlapped, nullptr) != 0;
    return folder.armed;
  }

  // The folder's read, when it has ended: its names added to `names`, and the read made again.
  // Whether it had ended.
  bool Take(Folder& folder, std::vector<std::string>& names) {
    if (!folder.armed) {
      return false;
    }
    DWORD bytes = 0;
    if (::GetOverlappedResult(folder.directory.get(), &folder.overlapped, &bytes, FALSE)) {
      if (bytes == 0) {
        names.emplace_back();  // more than the buffer held: the system kept none of it
      } else {
        AddModified(reinterpret_cast<const char*>(folder.buffer.get()), bytes, names);
      }
    } else {
      const DWORD error = ::GetLastError();
      if (error == ERROR_IO_INCOMPLETE) {
        return false;
      }
      if (error != ERROR_NOTIFY_ENUM_DIR) {
        // The folder deleted, the volume gone: the folder watch tells of that, and the watches
        // are made afresh. A read made again could only end the same way, at once, for ever.
        folder.armed = false;
        return true;
      }
      names.emplace_back();
    }
    Arm(folder);
    return true;
  }

  static void AddModified(const char* records, DWORD bytes, std::vector<std::string>& names) {
    for (DWORD at = 0; at + offsetof(FILE_NOTIFY_INFORMATION, FileName) <= bytes;) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(records + at);
      const DWORD length = record->FileNameLength / sizeof(WCHAR);
      const DWORD end = at + offsetof(FILE_NOTIFY_INFORMATION, FileName) + length * sizeof(WCHAR);
      if (end > bytes) {
        return;
      }
      if (record->Action == FILE_ACTION_MODIFIED && length > 0) {
        names.push_back(Narrow(std::wstring_view(record->FileName, length)));
      }
      if (record->NextEntryOffset == 0) {
        return;
      }
      at += record->NextEntryOffset;
    }
  }

  // The system writes into the folder's buffer until its read has ended: the read is cancelled
  // and waited for before the buffer goes. The shared event cannot tell which read ended, so
  // the wait is on the read's own status.
  static void Disarm(Folder& folder) {
    if (!folder.armed) {
      return;
    }
    ::CancelIoEx(folder.directory.get(), &folder.overlapped);
    while (!HasOverlappedIoCompleted(&folder.overlapped)) {
      ::Sleep(1);
    }
    folder.armed = false;
  }

  platform::Handle event_;
  std::vector<std::unique_ptr<Folder>> folders_;
};

class Win32System final : public System {
 public:
  std::unique_ptr<Directory> OpenDirectory(const std::string& path) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
      return nullptr;
    }
    std::wstring folder = Literal(FullPath(wide));
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return nullptr;
    }
    auto directory = std::make_unique<Win32Directory>(std::move(folder));
    if (!directory->opened()) {
      return nullptr;
    }
    return directory;
  }

  std::unique_ptr<InputFile> OpenFile(const std::string& path) override {
    return OpenRegular(SystemPath(path));
  }

  std::optional<FileStatus> Status(const std::string& path) override {
    const std::wstring wide = SystemPath(path);
    std::optional<DWORD> attributes = wide.empty() ? std::nullopt : FollowedAttributes(wide);
    if (!attributes) {
      return std::nullopt;
    }
    const bool directory = (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool device = (*attributes & FILE_ATTRIBUTE_DEVICE) != 0;
    return FileStatus{!directory && !device, directory,
                      (*attributes & FILE_ATTRIBUTE_READONLY) == 0};
  }

  // A settings file linked into place is saved where it lives, as on other systems; a link whose
  // target is gone is left alone rather than replaced by a file.
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    const std::wstring given = SystemPath(path);
    if (given.empty()) {
      return false;
    }
    const std::optional<std::wstring> target = ResolveLink(given);
    if (!target) {
      return false;
    }
    DWORD kept = 0;  // the marks of the file replaced, carried over to its new contents
    const DWORD attributes = ::GetFileAttributesW(target->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
      }
      kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
      return false;
    }
    std::size_t cut = target->find_last_of(L'\\');
    if (cut == std::wstring::npos) {
      return false;
    }
    const std::wstring folder = target->substr(0, cut + 1);
    const std::wstring name = target->substr(cut + 1);
    std::wstring temp;
    Handle out;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
      temp = folder + L"." + name + L".new-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(attempt);
      out.Reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!out.valid() && ::GetLastError() != ERROR_FILE_EXISTS &&
          ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
    if (!out.valid()) {
      return false;
    }
    bool written = WriteAll(out.get(), contents) && ::FlushFileBuffers(out.get()) != 0;
    written = out.Close() && written;
    if (!written || !::MoveFileExW(temp.c_str(), target->c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ::DeleteFileW(temp.c_str());
      return false;
    }
    return true;
  }

  bool MakeDirectory(const std::string& path) override {
    const std::wstring wide = SystemPath(path);
    if (wide.empty()) {
      return Refused(ERROR_INVALID_NAME);
    }
    return ::CreateDirectoryW(wide.c_str(), nullptr) != 0 || Refused(::GetLastError());
  }

  bool RemoveEmptyDirectory(const std::string& path) override {
    const std::wstring wide = SystemPath(path);
    if (wide.empty()) {
      return Refused(ERROR_INVALID_NAME);
    }
    return ::RemoveDirectoryW(wide.c_str()) != 0 || Refused(::GetLastError());
  }

  std::string LastError() const override { return lastError_; }

  std::optional<std::uint64_t> FreeSpace(const std::string& path) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
      return std::nullopt;
    }
    const std::wstring folder = InFolder(Literal(FullPath(wide)), L"");
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(available.QuadPart);
  }

  // Moves are renames, and a rename cannot leave its drive. Two folders on one drive letter may
  // still lie on different volumes (one mounted into a folder of the other); the move then
  // fails and says so.
  bool SameFileSystem(const std::string& a, const std::string& b) override {
    const wchar_t driveA = DriveLetter(FullPath(Wide(a)));
    const wchar_t driveB = DriveLetter(FullPath(Wide(b)));
    return driveA == 0 || driveB == 0 || driveA == driveB;
  }

  std::unique_ptr<WriteWatch> WatchWrites(const std::vector<std::string>& folders) override {
    auto watch = std::make_unique<Win32WriteWatch>();
    if (!watch->Watch(folders)) {
      return nullptr;
    }
    return watch;
  }

  bool SameDirectory(const std::string& a, const std::string& b) override {
    const std::wstring fullA = FullPath(Wide(a));
    const std::wstring fullB = FullPath(Wide(b));
    const std::optional<FileIdentity> idA = IdentityOf(Literal(fullA));
    const std::optional<FileIdentity> idB = IdentityOf(Literal(fullB));
    if (idA || idB) {
      return idA && idB && *idA == *idB;
    }
    return SameNameIgnoringCase(WithoutTrailingSeparator(fullA), WithoutTrailingSeparator(fullB));
  }

  std::string CurrentDirectory() override {
    DWORD size = MAX_PATH;
    for (int attempt = 0; attempt < 4; ++attempt) {
      std::wstring buffer(size, L'\0');
      const DWORD length = ::GetCurrentDirectoryW(size, buffer.data());
      if (length == 0) {
        break;
      }
      if (length < size) {
        buffer.resize(length);
        return Narrow(buffer);
      }
      size = length + 1;
    }
    return ".";
  }

  // The system resolves what a plain join would get wrong: "\games" on the current drive,
  // "d:games" in drive d's own working directory.
  std::string AbsolutePath(const std::string& path) override {
    if (path.empty() || IsAbsolutePath(path)) {
      return path;
    }
    const std::wstring wide = Wide(path);
    const std::wstring full = FullPath(wide);
    if (wide.empty() || full == wide) {
      return JoinPath(CurrentDirectory(), path);
    }
    return Narrow(full);
  }

  bool ChangeDirectory(const std::string& path) override {
    const std::wstring wide = Wide(path);
    return !wide.empty() && ::SetCurrentDirectoryW(wide.c_str()) != 0;
  }

  std::string HomeDirectory() override {
    wchar_t profile[MAX_PATH] = {};
    if (SUCCEEDED(
            ::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile)) &&
        profile[0] != L'\0') {
      return Narrow(profile);
    }
    const std::wstring variable = EnvironmentVariable(L"USERPROFILE");
    return variable.empty() ? std::string("C:\\") : Narrow(variable);
  }

  std::string StateDirectory() override {
    const std::wstring local = EnvironmentVariable(L"LOCALAPPDATA");
    return local.empty() ? std::string() : JoinPath(Narrow(local), "Vexim");
  }

  std::string SetsDirectory() override {
    const std::wstring roaming = EnvironmentVariable(L"APPDATA");
    return roaming.empty() ? std::string() : JoinPath(JoinPath(Narrow(roaming), "Vexim"), "sets");
  }

  // A directory's entries are flushed through a handle to it opened for writing, which NTFS
  // allows with backup semantics.
  bool SyncDirectory(const std::string& path) override {
    const std::wstring wide = SystemPath(path);
    if (wide.empty()) {
      return Refused(ERROR_INVALID_NAME);
    }
    Handle directory(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!directory.valid()) {
      return Refused(::GetLastError());
    }
    return ::FlushFileBuffers(directory.get()) != 0 || Refused(::GetLastError());
  }

  // Windows syncs a whole volume only for an administrator: file by file.
  bool SyncFilesIn(const std::string& path) override {
    const std::wstring wide = SystemPath(path);
    if (wide.empty()) {
      return Refused(ERROR_INVALID_NAME);
    }
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
      return Refused(::GetLastError());
    }
    bool synced = true;
    DWORD error = ERROR_SUCCESS;
    do {
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          0) {
        continue;
      }
      Handle file(::CreateFileW((wide + L"\\" + found.cFileName).c_str(), GENERIC_WRITE, kShareAll,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (!file.valid() || ::FlushFileBuffers(file.get()) == 0) {
        synced = false;
        error = ::GetLastError();
      }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return synced || Refused(error);
  }

  std::string DefaultGameDirectory() override { return "c:\\program files\\taverick\\wyldrun"; }

  std::vector<std::string> PickableRoots() override {
    std::vector<std::string> roots;
    const DWORD drives = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
      if ((drives & (1u << letter)) == 0) {
        continue;
      }
      const std::wstring root = {static_cast<wchar_t>(L'A' + letter), L':', L'\\'};
      switch (::GetDriveTypeW(root.c_str())) {
        case DRIVE_FIXED:
        case DRIVE_REMOVABLE:
        case DRIVE_REMOTE:
        case DRIVE_RAMDISK:
          roots.push_back(Narrow(root));
          break;
        default:
          break;  // optical drives and the like: no place to keep a game's maps
      }
    }
    roots.push_back(HomeDirectory());
    return roots;
  }

  // The command line the game has always been given: its path in the short form, which holds
  // no blank, then each argument after one blank, nothing quoted. The program itself is named
  // apart from it, so that the file started is the one tested, whatever the line says.
  ProcessStart StartProcess(const std::string& program,
                            const std::vector<std::string>& arguments) override {
    // A folder typed with forward slashes still names the game in the system's own separators.
    std::wstring path = Wide(program);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    std::wstring commandLine = path;
    const DWORD shortLength = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (shortLength > 0) {
      std::wstring shortPath(shortLength, L'\0');
      const DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), shortLength);
      if (length > 0 && length < shortLength) {
        shortPath.resize(length);
        commandLine = shortPath;
      }
    }
    for (const std::string& argument : arguments) {
      commandLine += L' ';
      commandLine += Wide(argument);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (path.empty() || !::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                          0, nullptr, nullptr, &startup, &started)) {
      const DWORD error = path.empty() ? ERROR_FILE_NOT_FOUND : ::GetLastError();
      const std::size_t cut = path.find_last_of(L"\\/");
      const std::wstring file = cut == std::wstring::npos ? path : path.substr(cut + 1);
      return {ProcessStart::Outcome::kFailed, SystemMessage(error, file)};
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return {};
  }

 private:
  bool Refused(DWORD error) {
    lastError_ = ErrorText(error);
    return false;
  }

  // Per thread, as GetLastError is: the one system serves the window thread and the install's
  // worker at once, and each must read the reason for its own refusal.
  static thread_local std::string lastError_;
};

thread_local std::string Win32System::lastError_;

}  // namespace

bool IsAbsolutePath(std::string_view path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && IsAsciiLetter(path[0]) &&
                     (path[2] == '\\' || path[2] == '/');
  return drive || path.starts_with("\\\\");
}

bool NamesSomethingElse(std::string_view name) {
  // Windows would open the device instead of a file, or drop the dot or blank at the end and
  // land the file under another name.
  return IsWindowsDeviceName(name) || (!name.empty() && (name.back() == '.' || name.back() == ' '));
}

System& NativeSystem() {
  static Win32System system;
  return system;
}

namespace {

// The algorithm's provider is opened once for the run: opening it is the costly part, and a
// handle may serve every hash on every thread.
BCRYPT_ALG_HANDLE Sha256Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      return BCRYPT_ALG_HANDLE{nullptr};
    }
    return opened;
  }();
  return provider;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;
  State() {
    const BCRYPT_ALG_HANDLE provider = Sha256Provider();
    failed = provider == nullptr ||
             !BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
  }
  ~State() {
    if (hash != nullptr) {
      ::BCryptDestroyHash(hash);
    }
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(const char* data, std::size_t size) {
  // CNG takes at most a ULONG's worth at once.
  while (!state_->failed && size > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    state_->failed = !BCRYPT_SUCCESS(::BCryptHashData(
        state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)), piece, 0));
    data += piece;
    size -= piece;
  }
}

std::optional<Sha256::Digest> Sha256::Finish() {
  Digest digest{};
  if (state_->failed || !BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, digest.data(),
                                                           static_cast<ULONG>(digest.size()), 0))) {
    state_->failed = true;
    return std::nullopt;
  }
  state_->failed = true;  // spent
  return digest;
}

bool IsPrivateFolder(const std::string& path) {
  (void)path;
  return false;
}

bool MakePrivateFolder(const std::string& path) {
  (void)path;
  return false;
}

namespace {

// The account a process runs as, its security identifier's bytes; empty where the process's
// token cannot be read.
std::vector<unsigned char> AccountOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) {
    return {};
  }
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  const bool read =
      size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
  ::CloseHandle(token);
  if (!read) {
    return {};
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (!::IsValidSid(sid)) {
    return {};
  }
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return {bytes, bytes + ::GetLengthSid(sid)};
}

}  // namespace

// Pipe names are one namespace for the whole machine: another account may have made the name
// first, or connect to ours. The process at the other end of the pipe must run as this account.
bool PeerIsThisUser(std::intptr_t descriptor) {
  const auto pipe = reinterpret_cast<HANDLE>(descriptor);
  DWORD flags = 0;
  if (!::GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr)) {
    return false;
  }
  ULONG peer = 0;
  const BOOL known = (flags & PIPE_SERVER_END) != 0 ? ::GetNamedPipeClientProcessId(pipe, &peer)
                                                    : ::GetNamedPipeServerProcessId(pipe, &peer);
  if (!known) {
    return false;
  }
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer);
  if (process == nullptr) {
    return false;  // another account's process, which this one may not look into
  }
  const std::vector<unsigned char> theirs = AccountOf(process);
  ::CloseHandle(process);
  const std::vector<unsigned char> mine = AccountOf(::GetCurrentProcess());
  return !mine.empty() && theirs == mine;
}

namespace {

// COM for the calling thread while it lives, as the shell's objects need; a thread that has it
// already, in whatever model, keeps it as it is.
class ComForThisThread {
 public:
  ComForThisThread()
      : started_(SUCCEEDED(
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComForThisThread() {
    if (started_) {
      ::CoUninitialize();
    }
  }
  ComForThisThread(const ComForThisThread&) = delete;
  ComForThisThread& operator=(const ComForThisThread&) = delete;

 private:
  bool started_;
};

template <typename T>
void Release(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// The words for what the older shell call gives back. Its own codes, kept from its DOS days,
// overlap the system's error numbers and would be misread as them: those are named as a code.
std::string ShellOperationError(int code) {
  const bool ownCode = (code >= 0x71 && code <= 0x88) || code == 0xB7 || code == 0x402 ||
                       code == 0x10000 || code == 0x10074;
  if (!ownCode) {
    return ErrorText(static_cast<DWORD>(code));
  }
  char text[64];
  std::snprintf(text, sizeof text, "the shell refused it (code 0x%X)", static_cast<unsigned>(code));
  return text;
}

}  // namespace

bool ShellTakesItemsToRecycleBin(const std::string& path) {
  const ComForThisThread com;
  IFileOperation* operation = nullptr;
  IShellItem* item = nullptr;
  HRESULT result =
      ::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&operation));
  if (SUCCEEDED(result)) {
    const std::wstring full = FullPath(Wide(path));
    result = ::SHCreateItemFromParsingName(full.c_str(), nullptr, IID_PPV_ARGS(&item));
    if (SUCCEEDED(result)) {
      // Only queued: an operation let go before it is performed does nothing.
      result = operation->DeleteItem(item, nullptr);
    }
  }
  Release(item);
  Release(operation);
  return result != E_NOTIMPL && result != REGDB_E_CLASSNOTREG;
}

std::optional<std::string> MoveToRecycleBinByOlderCall(const std::string& path) {
  const std::wstring wide = Wide(path);
  // The older call reads * and ? as wildcards, and a character the code page lacks becomes '?':
  // such a name could take other files with it.
  if (wide.empty() || wide.find_first_of(L"*?") != std::wstring::npos) {
    return ErrorText(ERROR_INVALID_NAME);
  }
  // Nor does it take the literal form: a full path within the old length limit.
  const std::wstring full = FullPath(wide);
  if (full.size() >= MAX_PATH) {
    return ErrorText(ERROR_FILENAME_EXCED_RANGE);
  }
  const DWORD attributes = ::GetFileAttributesW(Literal(full).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return ErrorText(::GetLastError());
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return ErrorText(ERROR_ACCESS_DENIED);  // only a file goes this way, never a folder's tree
  }
  std::wstring from = full;
  from.push_back(L'\0');  // the list of paths ends in a second NUL
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // Without FOF_WANTNUKEWARNING a file the Recycle Bin cannot take would be deleted unasked.
  operation.fFlags =
      FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_NOERRORUI | FOF_SILENT;
  const int result = ::SHFileOperationW(&operation);
  if (operation.fAnyOperationsAborted) {
    return std::string("the Recycle Bin could not take it, and it was kept");
  }
  if (result != 0) {
    return ShellOperationError(result);
  }
  if (::GetFileAttributesW(Literal(full).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return std::string("the Recycle Bin did not take it");
  }
  return std::nullopt;
}

std::int64_t CurrentProcessId() {
  return static_cast<std::int64_t>(::GetCurrentProcessId());
}

std::int64_t System::FileTimeNow() {
  // The clock the file systems stamp files from, in 100-nanosecond ticks since 1601.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                   now.dwLowDateTime);
}

std::string CurrentUserId() {
  const std::wstring name = EnvironmentVariable(L"USERNAME");
  if (name.empty()) {
    return {};
  }
  const int size = static_cast<int>(std::min<std::size_t>(name.size(), INT32_MAX));
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, name.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace vexim::platform
