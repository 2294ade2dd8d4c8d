// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <ctime>

namespace vexim {

namespace {

// Streams a zip through libarchive into an output file that the caller owns. MakeZipWriter creates
// and opens the writer; after that each member takes one BeginFile and its WriteData calls, and a
// single Finish ends the zip. libarchive passes the encoded bytes back through the static Write
// callback, which forwards them to the output. A failing step goes through Failed, which leaves
// the text that LastError returns.
class ZipWriter final : public ArchiveWriter {
 public:
  explicit ZipWriter(platform::OutputFile& output) : output_(output) {}
  ~ZipWriter() override {
    if (archive_ != nullptr) {
      // An archive not finished is only dropped: nothing more goes into the output.
      if (!finished_) {
        // Freeing an archive that is still open closes it first, which would write the zip's
        // central directory; marking it failed prevents that.
        archive_write_fail(archive_);
      }
      archive_write_free(archive_);
    }
    if (header_ != nullptr) {
      archive_entry_free(header_);
    }
  }
  // libarchive holds `this` as callback data and the two handles are freed here, so a copy would
  // free them twice.
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  bool Open() {
    archive_ = archive_write_new();
    header_ = archive_entry_new();
    if (archive_ == nullptr || header_ == nullptr) {
      error_ = "out of memory";
      return false;
    }
    // No padding after the zip's end, which a zip reader would take for damage.
    if (archive_write_set_format_zip(archive_) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(archive_, 1) != ARCHIVE_OK ||
        archive_write_open(archive_, this, nullptr, &ZipWriter::Write, nullptr) != ARCHIVE_OK) {
      return Failed();
    }
    return true;
  }

  bool BeginFile(const std::string& name, std::uint64_t size) override {
    // One entry object serves all members, so the previous member's fields are cleared first.
    archive_entry_clear(header_);
    // The name's bytes as they are on disk, as the install reads them back.
    archive_entry_copy_pathname(header_, name.c_str());
    archive_entry_set_filetype(header_, AE_IFREG);
    archive_entry_set_perm(header_, 0644);
    archive_entry_set_size(header_, static_cast<la_int64_t>(size));
    archive_entry_set_mtime(header_, std::time(nullptr), 0);
    // A warning still counts as success; only codes below ARCHIVE_WARN reach Failed, which returns
    // false.
    return archive_write_header(archive_, header_) >= ARCHIVE_WARN || Failed();
  }

  bool WriteData(const char* data, std::size_t size) override {
    while (size > 0) {
      // libarchive may take less than offered: of 10 bytes it might take 4, and the next round
      // offers the other 6. Zero counts as failure, or the loop would never end.
      const la_ssize_t written = archive_write_data(archive_, data, size);
      if (written <= 0) {
        return Failed();
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  bool Finish() override {
    // Closing writes the central directory, so the output can still refuse bytes here.
    if (archive_write_close(archive_) != ARCHIVE_OK) {
      return Failed();
    }
    finished_ = true;
    return true;
  }

  std::string LastError() const override { return error_; }

 private:
  static la_ssize_t Write(struct archive* archive, void* data, const void* buffer, size_t length) {
    auto* self = static_cast<ZipWriter*>(data);
    if (!self->output_.Write(static_cast<const char*>(buffer), length)) {
      // Kept apart from libarchive's own error, so that Failed can prefer it.
      self->outputError_ = self->output_.LastError();
      archive_set_error(archive, EIO, "the zip could not be written");
      return -1;
    }
    return static_cast<la_ssize_t>(length);
  }

  // Notes why the last call failed: the system's words where the output refused, else
  // libarchive's.
  bool Failed() {
    if (!outputError_.empty()) {
      error_ = outputError_;
    } else {
      const char* text = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
      error_ = text != nullptr ? text : "";
    }
    return false;
  }

  platform::OutputFile& output_;
  struct archive* archive_ = nullptr;
  struct archive_entry* header_ = nullptr;
  bool finished_ = false;
  std::string outputError_;
  std::string error_;
};

}  // namespace

std::unique_ptr<ArchiveWriter> MakeZipWriter(platform::OutputFile& output) {
  auto writer = std::make_unique<ZipWriter>(output);
  if (!writer->Open()) {
    return nullptr;
  }
  return writer;
}

MapSetExported ExportMapSetAsZip(Library& library, const MapSet& set, const std::string& zipPath,
                                 const ExportProgressFn& progress) {
  return ExportMapSetWithMaps(library, set, zipPath, &MakeZipWriter, progress);
}

}  // namespace vexim
