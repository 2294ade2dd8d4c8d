// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A map set given to friends with its maps: one zip that holds, at its top level, every file of
// each of the set's maps found here with the set's content, by its name on disk, and the set's
// own file NAME.vexset beside them. The install opens such a zip like any download, puts the
// maps in and offers the set.
//
// A map is taken from the game folder or else the backup folder only where its files are the
// set's, by name, size and SHA-256 (through the hash cache); any other map of the set's name is
// left out and said so, since a friend would otherwise get another map under the set's name.
// The zip is written beside the target under a name of its own and put in place by a rename that
// never replaces anything: a file already at the target is never touched, and a failure or a
// cancel leaves no zip and no part of one behind.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/platform.h"
#include "core/sets/map_set.h"

namespace vexim {

class Library;

// Writes an archive of plain files, streamed: no member is held whole. The core only declares
// it; the zip is libarchive's (archive/zip_writer.h), outside the core, as the reading of
// archives is.
class ArchiveWriter {
 public:
  virtual ~ArchiveWriter() = default;
  // Starts a member: a regular file of `size` bytes, `name` at the archive's top level.
  virtual bool BeginFile(const std::string& name, std::uint64_t size) = 0;
  // The current member's next bytes.
  virtual bool WriteData(const char* data, std::size_t size) = 0;
  // Ends the archive: everything is handed to the output once this has said true.
  virtual bool Finish() = 0;
  // Why the last call failed, in the writer's or the system's words; empty where none were given.
  virtual std::string LastError() const = 0;
};

// Makes a writer whose bytes go into `output`, which outlives it.
using ArchiveWriterFactory =
    std::function<std::unique_ptr<ArchiveWriter>(platform::OutputFile& output)>;

// The steps of an export, in the order they run: the maps' files are compared with the set
// (hashed where the cache does not know them), then read again into the zip.
enum class ExportPhase { kChecking, kWriting };

// Told how far the export has come, in bytes of the bytes the phase will read; gives false to
// cancel. May be empty.
using ExportProgressFn =
    std::function<bool(ExportPhase phase, std::uint64_t done, std::uint64_t total)>;

struct MapSetExported {
  enum class Outcome {
    kWritten,
    kExists,  // a file of the zip's name is there: nothing was written, so the window can ask
    kFailed,
    kCancelled,
  };
  Outcome outcome = Outcome::kFailed;
  // The zip, as it was asked for.
  std::string path;
  // The level names of the maps in the zip, in the set's order.
  std::vector<std::string> written;
  // The set's maps left out, by the set's level names, in the set's order ...
  std::vector<std::string> leftOut;
  // ... and of those, the ones that are here by the set's name but with other content (or with
  // a file that could not be read): a friend would have got another map under the set's name.
  std::vector<std::string> otherContent;
  // Why nothing was written, in the player's words.
  std::string message;
};

// The name the set's own file has in the zip: NAME.vexset, or "Map Set.vexset" where the set's
// name cannot name a file.
std::string MapSetFileNameInZip(const MapSet& set);

// Writes the zip at `zipPath`: the set's maps found here with its content, and the set's file.
// The maps' files are read through the library's folder handles. Never replaces a file.
MapSetExported ExportMapSetWithMaps(Library& library, const MapSet& set, const std::string& zipPath,
                                    const ArchiveWriterFactory& makeWriter,
                                    const ExportProgressFn& progress = {});

}  // namespace vexim
