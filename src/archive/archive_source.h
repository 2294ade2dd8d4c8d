// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The entries of a downloaded archive, read with libarchive: zip, 7z, rar, tar and the other
// formats it reads, under any compression it reads, and a single compressed file as an archive
// of that one file. An archive is told by its content; its name is only a hint.

#include <memory>
#include <string>
#include <string_view>

#include "core/install/entry_source.h"
#include "core/platform/platform.h"

namespace vexim {

// The archive at `path`, opened afresh for each reading. Nothing is read before the first
// Reopen.
std::unique_ptr<EntrySource> OpenArchive(platform::System& system, std::string path);

// An archive held in memory, which must outlive the source; `name` is what messages call it.
std::unique_ptr<EntrySource> OpenArchiveBytes(std::string_view bytes, std::string name);

// Whether a file given to install from is read as an archive rather than as a file of a map: by
// its content, whatever its name; and under an archive's name also when its content is none, so
// that a broken download is refused with its reason instead of passing for a file of no map.
bool ReadsAsArchive(platform::System& system, const std::string& path);

// What data that starts with `head` is, as the install tells archives among an archive's entries;
// `whole` when `head` is all of it.
EntryContent TellContent(std::string_view head, bool whole);

}  // namespace vexim
