// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The steps every operation on the selected maps shares (a move, a delete, a move to the Trash
// and the way back from it): the rows it works on, each map's entries on disk, the rows it
// takes off or adds, the busy window, the stop on an error and the journal it writes first.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/errors.h"
#include "core/map_side.h"
#include "core/operations/journal.h"

namespace vexim {

class Library;

using EntryGroups = std::unordered_map<MapKey, std::vector<std::string>>;
// The identity of each file of a group, in the group's order; nothing for an entry that is no
// regular file (or a link to one) when it is looked at.
using EntryStamps = std::unordered_map<MapKey, std::vector<std::optional<platform::FileStamp>>>;

// The selected rows of a side that the catalogue lists, in ascending order.
std::vector<std::size_t> SelectedRows(Library& library, MapSide side);

// The side a delete works on and its selected rows: the game side's selection first, else the
// backup side's; nothing when neither has one.
std::optional<std::pair<MapSide, std::vector<std::size_t>>> SelectionOfOneSide(Library& library);

// Lists the directory afresh, once for the whole operation, and gathers the entries of each
// wanted map in listing order. A directory that can no longer be listed, or whose listing broke
// off, gives empty groups: a map seen only in part must not be moved or deleted in part.
EntryGroups GroupEntries(platform::Directory& directory, const std::vector<MapKey>& keys,
                         const std::vector<std::size_t>& rows);

// "the game folder" or "the backup folder", for the messages.
std::string FolderName(MapSide side);

// Takes the handled rows (in the order handled, bottom-up) off the side, in the catalogue's
// lists and in the window's, in one step each. Gives their keys and names in that order.
void TakeRows(Library& library, MapSide side, const std::vector<std::size_t>& handled,
              std::vector<MapKey>* takenKeys, std::vector<std::string>* takenNames);

// Appends rows to the end of a side, in the catalogue's lists and in the window's; `files`
// gives each row's descriptor as named on disk.
void AppendRows(Library& library, MapSide side, const std::vector<MapKey>& keys,
                const std::vector<std::string>& names, const std::vector<std::string>& files);

// Moves the handled rows from one side to the end of the other, bottom-up order kept; `files`
// gives each handled row's descriptor as named on disk.
void TransferRows(Library& library, MapSide from, const std::vector<std::size_t>& handled,
                  const std::vector<std::string>& files);

// Ends an operation on an error that stops it. What was done so far is shown as a finished
// operation shows it, the side that received rows in order and the counts and warning true,
// since players keep to the game's limit by them; then the message. The window stays disabled
// until the user has read it.
void StopWith(Library& library, std::optional<MapSide> receiving, ErrorCode code,
              const std::string& detail = {});

// The descriptor among a map's entries; empty when it has gone meanwhile.
std::string DescriptorAmong(const std::vector<std::string>& entries);

// The rows, ascending, whose keys are among `wanted`: one pass over tens of thousands of keys,
// most of them passed over on one bit.
std::vector<std::size_t> RowsOfKeys(const std::vector<MapKey>& keys,
                                    const std::unordered_set<MapKey>& wanted);

// Marks again the rows of these maps, which an operation left in place after ordering the side.
void MarkRowsOf(Library& library, MapSide side, const std::vector<MapKey>& mapKeys);

// The identity of every file of the groups as `folder` holds it now, one look at each: what the
// operation's journal and its step in the history remember of the files it takes.
EntryStamps StampEntries(platform::Directory& folder, const EntryGroups& groups);

// The operation's journal: every selected map that is still there, with its files and their
// identities, before the first of them is touched.
std::unique_ptr<Journal> BeginJournal(Library& library, JournalOperation operation,
                                      const std::string& from, const std::string& to,
                                      const EntryGroups& groups, const EntryStamps& stamps);
// The one journal of a switch: the maps of `out` go from `from` into `to`, those of `back` the
// other way.
std::unique_ptr<Journal> BeginSwitchJournal(Library& library, const std::string& from,
                                            const std::string& to, const EntryGroups& out,
                                            const EntryStamps& outStamps, const EntryGroups& back,
                                            const EntryStamps& backStamps);

void BeginBusy(Library& library);
void EndBusy(Library& library);

}  // namespace vexim
