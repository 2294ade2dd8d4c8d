// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive_source.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/install/map_install.h"
#include "core/text.h"

namespace vexim {

namespace {

// What libarchive is handed at a time; with the entry buffer of the install, all the data an
// install holds at once, whatever the archive's size.
constexpr std::size_t kBlockSize = 64 * 1024;

// Bytes in memory as a file that can be read out of order.
class MemoryBytes final : public platform::InputFile {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - position_);
    if (n > 0) {
      std::memcpy(buffer, bytes_.data() + position_, n);
    }
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  bool SeekTo(std::uint64_t offset) override {
    if (offset > bytes_.size()) {
      return false;
    }
    position_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::optional<std::uint64_t> Size() override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Every format libarchive reads but three: mtree, a listing whose entries name files on this
// machine that libarchive would read in their stead; and raw and empty, which take anything
// for an archive: they are added where they make sense, after these.
void EnableFormats(struct archive* archive) {
  archive_read_support_format_7zip(archive);
  archive_read_support_format_ar(archive);
  archive_read_support_format_cab(archive);
  archive_read_support_format_cpio(archive);
  archive_read_support_format_iso9660(archive);
  archive_read_support_format_lha(archive);
  archive_read_support_format_rar(archive);
  archive_read_support_format_rar5(archive);
  archive_read_support_format_tar(archive);
  archive_read_support_format_warc(archive);
  archive_read_support_format_xar(archive);
  archive_read_support_format_zip(archive);
}

// After every other format, so that each takes only what none of the others took: empty, an
// archive of no entries; and raw, any data as one nameless entry, which is only a compressed
// file's way in (a text or a picture is raw data too, and no archive).
void EnableCatchAllFormats(struct archive* archive) {
  archive_read_support_format_empty(archive);
  archive_read_support_format_raw(archive);
}

int BaseFormat(struct archive* archive) {
  return archive_format(archive) & ARCHIVE_FORMAT_BASE_MASK;
}

// Whether data is compressed: libarchive counts the reading of the data itself as a filter.
bool Compressed(struct archive* archive) {
  return archive_filter_count(archive) > 1;
}

std::string_view OwnName(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The name of the one file a compressed file holds, as a player expects it: "map.rcm.bz2" holds
// "map.rcm", "maps.tgz" holds "maps.tar"; a name that says no compression is kept whole.
std::string NameOfCompressedFile(std::string_view archiveName) {
  static constexpr std::array<std::string_view, 12> kCompressions = {
      "bz2", "grz", "gz", "lrz", "lz", "lz4", "lzma", "lzo", "uu", "xz", "z", "zst"};
  static constexpr std::array<std::string_view, 7> kCompressedTars = {"taz", "tbz", "tbz2", "tgz",
                                                                      "tlz", "txz", "tzst"};
  const std::string_view name = OwnName(archiveName);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return std::string(name);
  }
  std::string extension(name.substr(dot + 1));
  LowerCaseInPlace(extension);
  if (std::find(kCompressions.begin(), kCompressions.end(), extension) != kCompressions.end()) {
    return std::string(name.substr(0, dot));
  }
  if (std::find(kCompressedTars.begin(), kCompressedTars.end(), extension) !=
      kCompressedTars.end()) {
    return std::string(name.substr(0, dot)) + ".tar";
  }
  return std::string(name);
}

// The first bytes of some data, handed to libarchive as all there is to read, or as the start of
// more: a read past them stops the reading and is noted.
struct Head {
  std::string_view bytes;
  bool whole = false;
  bool given = false;
  bool readPast = false;

  static la_ssize_t Read(struct archive* archive, void* data, const void** block) {
    auto* self = static_cast<Head*>(data);
    if (!self->given) {
      self->given = true;
      *block = self->bytes.data();
      return static_cast<la_ssize_t>(self->bytes.size());
    }
    if (self->whole) {
      return 0;
    }
    self->readPast = true;
    archive_set_error(archive, ECANCELED, "only the first bytes are looked at");
    return ARCHIVE_FATAL;
  }
};

// Formats whose signature is long enough that a first entry which cannot be read from the first
// bytes alone (its header lies further on, or is damaged) still makes an archive. A tar, a cpio or
// an lha is told by a checksum or two bytes of a header, which a map's binary file can match.
bool HasStrongSignature(int format) {
  switch (format) {
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_AR:
    case ARCHIVE_FORMAT_CAB:
    case ARCHIVE_FORMAT_ISO9660:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
    case ARCHIVE_FORMAT_WARC:
    case ARCHIVE_FORMAT_XAR:
    case ARCHIVE_FORMAT_ZIP:
      return true;
    default:
      return false;
  }
}

EntryKind KindOf(struct archive_entry* header) {
  if (archive_entry_hardlink(header) != nullptr) {
    return EntryKind::kHardLink;
  }
  switch (archive_entry_filetype(header)) {
    case AE_IFREG:
    case 0:  // a format that does not say: its data is written as a plain file, as any other
      return EntryKind::kFile;
    case AE_IFDIR:
      return EntryKind::kFolder;
    case AE_IFLNK:
      return EntryKind::kSymbolicLink;
    default:
      return EntryKind::kSpecial;
  }
}

bool Mentions(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

using Opener = std::function<std::unique_ptr<platform::InputFile>()>;

class LibArchiveReader final : public ArchiveReader {
 public:
  EntryContent Tell(std::string_view head, bool whole) const override {
    return TellContent(head, whole);
  }
  std::unique_ptr<EntrySource> Open(std::unique_ptr<platform::InputFile> data,
                                    std::string name) const override;
};

const LibArchiveReader kReader;

class ArchiveSource final : public EntrySource {
 public:
  // `seekable`: whether the file may be read out of order where it can be; an archive inside
  // another is read once from its start to its end.
  ArchiveSource(std::string name, Opener opener, bool seekable)
      : name_(std::move(name)),
        opener_(std::move(opener)),
        seekable_(seekable),
        block_(kBlockSize) {}
  ~ArchiveSource() override { Close(); }
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  const std::string& Name() const override { return name_; }

  bool Reopen() override {
    Close();
    failure_.reset();
    readFailed_ = false;
    position_ = 0;
    filePosition_ = 0;
    blockStart_ = 0;
    blockLength_ = 0;
    furthest_ = 0;
    file_ = opener_();
    if (!file_) {
      failure_ = SourceFailure{SourceFailureKind::kCannotOpen, {}};
      return false;
    }
    size_ = file_->Size();
    archive_ = archive_read_new();
    if (archive_ == nullptr) {
      failure_ = SourceFailure{SourceFailureKind::kCannotOpen, "out of memory"};
      return false;
    }
    archive_read_support_filter_all(archive_);
    EnableFormats(archive_);
    EnableCatchAllFormats(archive_);
    archive_read_set_callback_data(archive_, this);
    archive_read_set_read_callback(archive_, &ArchiveSource::ReadBlock);
    // A zip is read from its central directory, and a 7z from its header at the end, where the
    // file can be read out of order.
    if (seekable_ && size_ && file_->SeekTo(0)) {
      archive_read_set_seek_callback(archive_, &ArchiveSource::Seek);
    }
    if (archive_read_open1(archive_) != ARCHIVE_OK) {
      failure_ = Classify(true);
      Close();
      return false;
    }
    // Only the first header tells which format took the data: raw takes anything, and is an
    // archive only where a compression was undone to get there.
    first_ = nullptr;
    firstStatus_ = archive_read_next_header(archive_, &first_);
    pending_ = true;
    compressedFile_ = BaseFormat(archive_) == ARCHIVE_FORMAT_RAW;
    if (compressedFile_ && !Compressed(archive_)) {
      failure_ = SourceFailure{SourceFailureKind::kUnknownFormat, "no archive of a known format"};
      Close();
      return false;
    }
    return true;
  }

  bool Next(SourceEntry& entry) override {
    if (archive_ == nullptr || failure_) {
      return false;
    }
    struct archive_entry* header = nullptr;
    int status = ARCHIVE_OK;
    if (pending_) {
      pending_ = false;
      header = first_;
      status = firstStatus_;
    } else {
      status = archive_read_next_header(archive_, &header);
    }
    if (status == ARCHIVE_EOF) {
      return false;
    }
    if (status < ARCHIVE_WARN) {
      failure_ = Classify(false);
      return false;
    }
    // The path's bytes as the archive holds them: a name that is not valid in the system's
    // encoding is kept as it is, as the rest of the program keeps names.
    const char* path = archive_entry_pathname(header);
    if (path == nullptr) {
      path = archive_entry_pathname_utf8(header);
    }
    entry.path = path != nullptr ? path : "";
    if (compressedFile_) {
      entry.path = NameOfCompressedFile(name_);
    }
    entry.kind = KindOf(header);
    entry.encrypted = archive_entry_is_encrypted(header) != 0;
    entry.declaredSize.reset();
    if (archive_entry_size_is_set(header) && archive_entry_size(header) >= 0) {
      entry.declaredSize = static_cast<std::uint64_t>(archive_entry_size(header));
    }
    return true;
  }

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    if (archive_ == nullptr || failure_) {
      return -1;
    }
    const la_ssize_t got = archive_read_data(archive_, buffer, size);
    if (got < 0) {
      failure_ = Classify(false);
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }

  std::uint64_t PackedBytesRead() const override { return furthest_; }
  std::optional<std::uint64_t> PackedSize() const override { return size_; }
  std::optional<SourceFailure> Failure() const override { return failure_; }
  const ArchiveReader* Archives() const override { return &kReader; }

 private:
  void Close() {
    if (archive_ != nullptr) {
      archive_read_free(archive_);
      archive_ = nullptr;
    }
    file_.reset();
  }

  SourceFailure Classify(bool opening) const {
    const char* text = archive_error_string(archive_);
    std::string detail = text != nullptr ? text : "";
    if (readFailed_) {
      return {SourceFailureKind::kCannotOpen, std::move(detail)};
    }
    // Which entries are encrypted can only be asked once a format has taken the archive.
    if ((!opening && archive_read_has_encrypted_entries(archive_) > 0) ||
        Mentions(detail, "assphrase") || Mentions(detail, "ncrypt")) {
      return {SourceFailureKind::kEncrypted, std::move(detail)};
    }
    // libarchive tells a format it does not know by EILSEQ; a known compression that breaks off
    // before the archive inside could be told also fails the opening, and is damage.
    if (opening && archive_errno(archive_) == EILSEQ) {
      return {SourceFailureKind::kUnknownFormat, std::move(detail)};
    }
    return {SourceFailureKind::kDamaged, std::move(detail)};
  }

  // Hands libarchive the file from the position it asked for. A zip is read entry by entry from
  // its central directory, each entry a seek back to a local header that the block just read
  // still holds: that part of the block is handed out again instead of being read afresh.
  static la_ssize_t ReadBlock(struct archive* archive, void* data, const void** block) {
    auto* self = static_cast<ArchiveSource*>(data);
    const std::uint64_t blockEnd = self->blockStart_ + self->blockLength_;
    if (self->position_ < self->blockStart_ || self->position_ >= blockEnd) {
      if (self->position_ != self->filePosition_ && !self->file_->SeekTo(self->position_)) {
        archive_set_error(archive, EINVAL, "a seek outside the file");
        return ARCHIVE_FATAL;
      }
      const std::ptrdiff_t got = self->file_->Read(self->block_.data(), self->block_.size());
      if (got < 0) {
        self->readFailed_ = true;
        archive_set_error(archive, EIO, "the file could not be read");
        return ARCHIVE_FATAL;
      }
      self->blockStart_ = self->position_;
      self->blockLength_ = static_cast<std::uint64_t>(got);
      self->filePosition_ = self->blockStart_ + self->blockLength_;
    }
    const std::uint64_t offset = self->position_ - self->blockStart_;
    *block = self->block_.data() + offset;
    self->position_ = self->blockStart_ + self->blockLength_;
    self->furthest_ = std::max(self->furthest_, self->position_);
    return static_cast<la_ssize_t>(self->blockLength_ - offset);
  }

  // Only notes where the next read starts; the read looks at the file when it must.
  static la_int64_t Seek(struct archive* archive, void* data, la_int64_t offset, int whence) {
    auto* self = static_cast<ArchiveSource*>(data);
    const auto size = static_cast<la_int64_t>(self->size_.value_or(0));
    la_int64_t base = 0;
    if (whence == SEEK_CUR) {
      base = static_cast<la_int64_t>(self->position_);
    } else if (whence == SEEK_END) {
      base = size;
    }
    if ((offset < 0 && base < -offset) || (offset > 0 && offset > size - base)) {
      archive_set_error(archive, EINVAL, "a seek outside the file");
      return ARCHIVE_FATAL;
    }
    self->position_ = static_cast<std::uint64_t>(base + offset);
    return base + offset;
  }

  std::string name_;
  Opener opener_;
  bool seekable_ = true;
  std::vector<char> block_;
  std::unique_ptr<platform::InputFile> file_;
  struct archive* archive_ = nullptr;
  std::optional<std::uint64_t> size_;
  std::uint64_t position_ = 0;      // where libarchive reads next
  std::uint64_t filePosition_ = 0;  // where the file's own read position is
  std::uint64_t blockStart_ = 0;    // the file offset of the block's first byte
  std::uint64_t blockLength_ = 0;
  std::uint64_t furthest_ = 0;
  bool readFailed_ = false;
  // The first header, read by Reopen and handed out by the first Next.
  struct archive_entry* first_ = nullptr;
  int firstStatus_ = ARCHIVE_OK;
  bool pending_ = false;
  bool compressedFile_ = false;  // a single compressed file, its one entry named after it
  std::optional<SourceFailure> failure_;
};

std::unique_ptr<EntrySource> LibArchiveReader::Open(std::unique_ptr<platform::InputFile> data,
                                                    std::string name) const {
  // The data can be read once only: a second opening finds nothing.
  auto held = std::make_shared<std::unique_ptr<platform::InputFile>>(std::move(data));
  Opener opener = [held]() { return std::move(*held); };
  return std::make_unique<ArchiveSource>(std::move(name), std::move(opener), false);
}

}  // namespace

EntryContent TellContent(std::string_view head, bool whole) {
  if (head.empty()) {
    return EntryContent::kPlain;
  }
  struct archive* archive = archive_read_new();
  if (archive == nullptr) {
    return EntryContent::kPlain;
  }
  archive_read_support_filter_all(archive);
  EnableFormats(archive);
  EnableCatchAllFormats(archive);
  Head reading{head, whole};
  EntryContent content = EntryContent::kPlain;
  if (archive_read_open(archive, &reading, nullptr, &Head::Read, nullptr) != ARCHIVE_OK) {
    // Only a compression needs more than the first bytes to get any data out (bzip2 and lz4
    // work in blocks of up to megabytes): whatever it holds, a compressed file is an archive.
    if (reading.readPast) {
      content = EntryContent::kArchive;
    }
  } else {
    struct archive_entry* header = nullptr;
    const int status = archive_read_next_header(archive, &header);
    const int format = BaseFormat(archive);
    if (Compressed(archive)) {
      content = EntryContent::kArchive;
    } else if (format == ARCHIVE_FORMAT_7ZIP) {
      content = EntryContent::kArchiveReadOutOfOrder;
    } else if (format == 0 || format == ARCHIVE_FORMAT_RAW || format == ARCHIVE_FORMAT_EMPTY) {
      content = EntryContent::kPlain;
    } else if (status == ARCHIVE_EOF) {
      // A tar of no entries is also what a file that starts with zeros reads as.
      content = format == ARCHIVE_FORMAT_TAR ? EntryContent::kPlain : EntryContent::kArchive;
    } else if (status >= ARCHIVE_WARN || HasStrongSignature(format)) {
      content = EntryContent::kArchive;
    }
  }
  archive_read_free(archive);
  return content;
}

bool ReadsAsArchive(platform::System& system, const std::string& path) {
  if (IsArchiveName(path)) {
    return true;
  }
  auto file = system.OpenFile(path);
  if (!file) {
    return false;
  }
  std::string head(ArchiveReader::kHeadSize, '\0');
  std::size_t got = 0;
  std::ptrdiff_t n = 0;
  while (got < head.size() && (n = file->Read(head.data() + got, head.size() - got)) > 0) {
    got += static_cast<std::size_t>(n);
  }
  if (n < 0) {
    return false;
  }
  head.resize(got);
  return TellContent(head, got < ArchiveReader::kHeadSize) != EntryContent::kPlain;
}

std::unique_ptr<EntrySource> OpenArchive(platform::System& system, std::string path) {
  Opener opener = [&system, path]() { return system.OpenFile(path); };
  return std::make_unique<ArchiveSource>(std::move(path), std::move(opener), true);
}

std::unique_ptr<EntrySource> OpenArchiveBytes(std::string_view bytes, std::string name) {
  Opener opener = [bytes]() { return std::make_unique<MemoryBytes>(bytes); };
  return std::make_unique<ArchiveSource>(std::move(name), std::move(opener), true);
}

}  // namespace vexim
