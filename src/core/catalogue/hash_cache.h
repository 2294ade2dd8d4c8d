// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The SHA-256 of map files, kept for the run and between runs. A file is known again by its
// stamp (the same file, size and time of its last change of contents) and by its change time
// where the system keeps one, which the usual tools cannot set back: a hash read back for a
// stamp is the hash of those very bytes, so that the second look at a set reads no map file at
// all. A file rewritten with its old modification time put back (touch -r, rsync -t) has another
// change time, and is read again; so is one the program itself renamed, as a switch does.
//
// A file system keeps times only so finely (FAT to 2 s, ext3 to 1 s): a file rewritten within
// the same tick as the hash was taken keeps its stamp. So a hash is kept only for a file whose
// times lie clearly before the moment its read began; one changed just before is hashed again
// at the next look, by which time its stamp has settled.
//
// The cache lives in the state folder, in one file replaced as a whole; a file that is damaged,
// cut short or from another version is ignored, and the hashes are taken again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/platform/platform.h"

namespace vexim {

using Sha256Digest = platform::Sha256::Digest;

// Told how far hashing has come, in bytes of the bytes it will read in all; gives false to
// stop it. May be empty.
using HashProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Map files are hashed in pieces of this size: large enough that the reads cost little beside
// the hashing.
inline constexpr std::size_t kHashReadPiece = std::size_t{1} << 20;

// Whether a file still has the stamp it had, and its change time too: nothing has touched it
// since, not even a rename.
inline bool Untouched(const platform::FileStamp& before, const platform::FileStamp& now) {
  return before == now && before.changed == now.changed;
}

class HashCache {
 public:
  // The most hashes kept between runs; the ones used longest ago go first. At 72 bytes each the
  // file stays under 4.8 MB.
  static constexpr std::size_t kKept = 65536;
  // The file's name in the state folder.
  static constexpr const char* kFileName = "hashes";

  // The hash of the file with this stamp, where one was taken. The cache of the last run is read
  // first, once.
  std::optional<Sha256Digest> Find(platform::System& system, const platform::FileStamp& stamp);
  // Keeps the hash of the file with this stamp, read from `readFrom` on (System::FileTimeNow
  // taken before the file was opened); not where the stamp is too close to that moment to tell
  // a later change from the bytes that were read.
  void Add(const platform::FileStamp& stamp, const Sha256Digest& digest, std::int64_t readFrom);
  // The same for the quick hash of a file's ends (the search for duplicates takes it to tell
  // files of one size apart before it reads them whole). Kept for the run only: it is cheap to
  // take again, and the file between runs holds whole hashes alone.
  std::optional<Sha256Digest> FindQuick(const platform::FileStamp& stamp);
  void AddQuick(const platform::FileStamp& stamp, const Sha256Digest& digest,
                std::int64_t readFrom);
  // Writes the cache into the state folder where it holds hashes it has not written yet.
  void Save(platform::System& system);
  // Forgets every hash, of this run and of the last ones: the next look reads every file.
  void Forget(platform::System& system);

  std::size_t Size() const { return entries_.size(); }

 private:
  struct StampHash {
    std::size_t operator()(const platform::FileStamp& stamp) const;
  };
  struct StampEqual {
    bool operator()(const platform::FileStamp& a, const platform::FileStamp& b) const {
      return Untouched(a, b);
    }
  };
  struct Entry {
    Sha256Digest digest;
    std::uint64_t used;  // when it was last found or added; larger is later
  };

  void Load(platform::System& system);

  std::unordered_map<platform::FileStamp, Entry, StampHash, StampEqual> entries_;
  std::unordered_map<platform::FileStamp, Sha256Digest, StampHash, StampEqual> quick_;
  std::uint64_t clock_ = 0;
  bool loaded_ = false;
  bool changed_ = false;
};

// Reads the file `name` of `folder` whole through SHA-256. Nothing where it cannot be read, or
// where it is not Untouched since `stamp` after the read: it changed while it was read. `done`
// counts the bytes read, for `progress`, which may stop the read (then nothing too, and `stopped`
// is set).
std::optional<Sha256Digest> HashFile(platform::Directory& folder, const std::string& name,
                                     const platform::FileStamp& stamp, std::vector<char>& buffer,
                                     std::uint64_t& done, std::uint64_t total,
                                     const HashProgress& progress, bool& stopped);

}  // namespace vexim
