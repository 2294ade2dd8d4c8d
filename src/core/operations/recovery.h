// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finishing, at the next start, the operations a run left unfinished: what their journals say,
// done only to the files that are still the ones the operation took or wrote.

#include <string>
#include <vector>

#include "core/platform/platform.h"

namespace vexim {

class MapFolders;

// What the start-up did about operations an earlier run left unfinished.
struct RecoveryReport {
  // In words, one line each: what was finished, and what could not be.
  std::vector<std::string> finished;
  std::vector<std::string> problems;
  bool Empty() const { return finished.empty() && problems.empty(); }
};

// Finishes every operation whose journal a run that has ended left behind (a journal still held
// belongs to a window at work, and is left to it): a move puts each map whole into the folder it
// was going to, or, where a name is taken there, back whole into the folder it came from; a
// delete deletes what is left of its maps; an install takes its maps whole into the target or
// back out of it, and removes its temporary folder; a move to the Trash sends what is left of
// each map in its folder after the rest; the way back from the Trash brings each map whole into
// its folder, or, where a name is taken there, whole into the Trash again. Only files that are
// still the ones the operation took or wrote are moved or deleted, known by the identity the
// journal recorded; any other file is left where it is, and named. A journal that cannot be
// read, or names a folder that is gone, is left alone and reported. Then removes the install
// folders of the program's own left in `mapFolders` without a journal (known by their name and
// the marker inside) where they hold nothing else.
RecoveryReport RecoverUnfinishedWork(platform::System& system,
                                     const std::vector<std::string>& mapFolders);

// The message that tells the user what the recovery did; empty when it did nothing.
std::string RecoveryText(const RecoveryReport& report);

// Before the first refresh: finishes the operations an earlier run was stopped in the middle
// of, from their journals, and tells the user what was done.
void RecoverInterruptedWork(MapFolders& folders);

}  // namespace vexim
