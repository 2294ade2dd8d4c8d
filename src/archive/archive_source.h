#pragma once

// The entries of a downloaded archive, read with libarchive: zip, 7z, rar, tar and the other
// formats it reads, under any compression it reads.

#include <memory>
#include <string>
#include <string_view>

#include "entry_source.h"
#include "platform/platform.h"

namespace vexim {

// The archive at `path`, opened afresh for each reading. Nothing is read before the first
// Reopen.
std::unique_ptr<EntrySource> OpenArchive(platform::System& system, std::string path);

// An archive held in memory, which must outlive the source; `name` is what messages call it.
std::unique_ptr<EntrySource> OpenArchiveBytes(std::string_view bytes, std::string name);

}  // namespace vexim
