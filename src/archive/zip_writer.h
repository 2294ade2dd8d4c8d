// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Zip archives written with libarchive, for a map set given to friends with its maps.

#include <memory>
#include <string>

#include "core/platform/platform.h"
#include "core/sets/map_set_export.h"

namespace vexim {

// A writer of a zip whose bytes go into `output`, which outlives it: each member deflated,
// streamed in pieces, under its name's bytes as they are.
std::unique_ptr<ArchiveWriter> MakeZipWriter(platform::OutputFile& output);

// ExportMapSetWithMaps into a zip.
MapSetExported ExportMapSetAsZip(Library& library, const MapSet& set, const std::string& zipPath,
                                 const ExportProgressFn& progress = {});

}  // namespace vexim
