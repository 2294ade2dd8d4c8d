// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the maps an install puts in come from: the entries of a downloaded archive, or files
// the user gave one by one. The install reads a source twice, once to plan and once to write,
// and never holds more of an entry's data than one buffer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/platform.h"

namespace vexim {

class ArchiveReader;

enum class EntryKind {
  kFile,
  kFolder,
  kSymbolicLink,
  kHardLink,
  kSpecial,  // a device, a FIFO or a socket
};

// One entry's header.
struct SourceEntry {
  // The entry's path as the source holds it: bytes, any separators, possibly hostile.
  std::string path;
  EntryKind kind = EntryKind::kFile;
  bool encrypted = false;
  // The size its header claims; only ever a reason to refuse early, never to trust.
  std::optional<std::uint64_t> declaredSize;
};

enum class SourceFailureKind {
  kCannotOpen,     // the archive or a given file cannot be read at all
  kUnknownFormat,  // not an archive of a format that can be read
  kEncrypted,      // its data is protected by a password
  kDamaged,        // truncated, corrupt, or a check of its data failed
};

struct SourceFailure {
  SourceFailureKind kind = SourceFailureKind::kDamaged;
  // What failed, in the reader's own words, or the path that could not be read.
  std::string detail;
};

class EntrySource {
 public:
  virtual ~EntrySource() = default;

  // What the entries come from, for the user: the archive's path; empty for files given one
  // by one.
  virtual const std::string& Name() const = 0;
  // Starts again before the first entry. False when the source cannot be read from its start;
  // Failure() tells why.
  virtual bool Reopen() = 0;
  // The next entry's header. False at the end, and on a failure, which Failure() then holds.
  virtual bool Next(SourceEntry& entry) = 0;
  // The current entry's data: the number of bytes read, 0 at its end, -1 on a failure.
  virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;
  // The furthest point of the packed source read so far. Entries read twice (as overlapping
  // entries of a crafted zip are) do not add to it, so unpacked bytes beyond a ratio of it
  // betray an archive bomb.
  virtual std::uint64_t PackedBytesRead() const = 0;
  // The packed source's whole size, where known; for progress.
  virtual std::optional<std::uint64_t> PackedSize() const = 0;
  virtual std::optional<SourceFailure> Failure() const = 0;
  // Reads the archives among the source's entries as archives in their turn, where the source is
  // itself an archive (a pack of zips); null where its entries are taken as they are.
  virtual const ArchiveReader* Archives() const { return nullptr; }
};

// What an entry's first bytes say it is.
enum class EntryContent {
  kPlain,    // no archive: a map's file, a readme, a picture
  kArchive,  // an archive that can be read from its start to its end
  // An archive that is read out of order (a 7z keeps its listing at its end), which an entry of
  // another archive cannot be without unpacking it all first.
  kArchiveReadOutOfOrder,
};

// Tells archives by their content and opens them: the archive reader, outside the core.
class ArchiveReader {
 public:
  // How many of an entry's first bytes are looked at.
  static constexpr std::size_t kHeadSize = 64 * 1024;

  virtual ~ArchiveReader() = default;
  // What data that starts with `head` is; `whole` when `head` is all of it.
  virtual EntryContent Tell(std::string_view head, bool whole) const = 0;
  // The archive that `data` holds, read once from its start to its end. `name` is what messages
  // call it; a single compressed file in it is named after it ("map.rcm.gz" holds "map.rcm").
  virtual std::unique_ptr<EntrySource> Open(std::unique_ptr<platform::InputFile> data,
                                            std::string name) const = 0;
};

}  // namespace vexim
