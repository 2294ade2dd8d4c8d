// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The state the program keeps for the whole run: created once by the start-up, afresh by
// every test. The map folders as the catalogue knows them, and what the operations keep
// beside them.

#include "core/catalogue/hash_cache.h"
#include "core/catalogue/map_folders.h"
#include "core/operations/history.h"
#include "core/operations/journal.h"
#include "core/platform/platform.h"

namespace vexim {

class UserInterface;

class Library : public MapFolders {
 public:
  Library(platform::System& system, UserInterface& userInterface)
      : MapFolders(system, userInterface) {}

  // What the player did in this run, to be taken back.
  History history;
  // The SHA-256 of the map files looked at for map sets and for duplicates, kept between runs.
  HashCache hashes;
  // Finishes the journals of the moves and deletes; the program has it work in the background.
  // The last member, so that it is done with them before anything else goes.
  JournalFinisher journalFinisher;
};

}  // namespace vexim
