// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the player did to the map folders in this run, step by step, so that each step can be
// taken back and done again. A step remembers every file it left, as it left it (a file in the
// Trash too); a step whose files someone else has moved, changed or replaced since is refused,
// and nothing moves.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/map_side.h"
#include "core/platform/platform.h"

namespace vexim {

// The maps a move took across, each with its files as named on disk, in the order moved.
struct MovedMaps {
  std::vector<std::pair<MapKey, std::vector<std::string>>> maps;
  // The identity of each map's files, in the same order, as they were when the move took them
  // (a rename keeps it); nothing for a file that could not be looked at.
  std::vector<std::vector<std::optional<platform::FileStamp>>> stamps;
  // Whether an error stopped the move before its last map.
  bool stopped = false;
};

// One file of a map that is in the Trash.
struct TrashedMapFile {
  std::string name;               // its name in the map's folder
  platform::TrashedFile trashed;  // where the Trash keeps it, and its stamp as it went
};

// A map that went to the Trash whole: what it takes to give it back.
struct TrashedMap {
  MapKey key;
  std::string levelName;              // as its row showed it, in bytes
  std::string folder;                 // the folder it left, in full
  std::vector<TrashedMapFile> files;  // in the order they went, the descriptor last
};

// A change to what the player keeps on maps beside their files (a star, tags, a note), which
// lives outside the map folders: it knows how to take itself back and do itself again.
class NotesEdit {
 public:
  virtual ~NotesEdit() = default;
  // "Tags of 12 Maps": the step in the words of "Undo …".
  virtual std::string Name() const = 0;
  // Takes the change back (`undoing`) or makes it again; false where it could not be written,
  // and then nothing changed.
  virtual bool Apply(bool undoing) = 0;
};

// A move took maps from one side to the other; a move to the Trash took them from one side
// into the Trash; an install put new maps into one side; a switch to a map set moved maps both
// ways at once; a notes step changed the player's notes on maps and moved no file; a shelf step
// put maps of one side onto the versions shelf, or took them from it into a side. A step of
// parts is one thing the player did that took several of those (maps of both folders sent to
// the Trash at once): it is taken back and done again as one.
enum class StepKind { kMove, kTrash, kInstall, kMapSet, kNotes, kShelf, kParts };

struct StepFile {
  std::string name;  // as named on disk
  // Where the step left it, in a map folder or in the Trash.
  platform::FileStamp stamp;
  // Where the Trash keeps it, while it is there.
  platform::TrashedFile trashed;
};

struct StepMap {
  MapKey key;
  std::vector<StepFile> files;
  std::string levelName;  // as its row showed it (bytes); what a map back from the Trash shows
};

// A player's version of a map that an install parked to make room for another version of it:
// moved whole into the other map folder, or onto the versions shelf. A map set's map that came
// from the shelf is kept the same way, `side` being where it came to.
struct ParkedVersion {
  StepMap map;              // its files where they are now, with the identity each has there
  MapSide side = GameSide;  // the side it left (or came to from the shelf)
  bool onShelf = false;
  // Where it is parked: the other side's folder, or its own folder on the shelf.
  std::string folder;
  // A switch's: it came from the shelf into `side`, rather than going onto it.
  bool cameFromShelf = false;
};

// One step the player took. A move took its maps from side `from` (its folder then: `fromFolder`)
// to the other side (`toFolder`). A move to the Trash took them from side `from`, an install
// put them into it; `toFolder` is not used for these. A switch to a map set is two moves in one
// step: `maps` went out of the game folder (`from`, always the game side) and `cameIn` came into
// it. A step of parts keeps them in `parts`, in the order they were done; each is a move, a
// move to the Trash, an install or a shelf step, and the step's own maps are empty. A shelf
// step keeps its maps in `parked`: each went onto the shelf from its side, or came from the
// shelf into it (`cameFromShelf`); `fromFolder` is the folder of that side then.
struct Step {
  StepKind kind = StepKind::kMove;
  MapSide from = GameSide;
  std::string fromFolder;
  std::string toFolder;
  std::vector<StepMap> maps;
  std::vector<StepMap> cameIn;
  std::string setName;               // a switch's set
  std::shared_ptr<NotesEdit> notes;  // a notes step's change
  std::vector<Step> parts;           // a step of parts' own steps
  // An install's: the player's versions it parked before it put the other versions in. A
  // switch's: the set's maps that came into the game folder from the versions shelf. A shelf
  // step's: its maps.
  std::vector<ParkedVersion> parked{};
};

// "Move of 12 Maps": the step in the words of the row menu's "Undo …". A step of parts of one
// kind is named as that kind, its parts' maps counted together.
std::string StepName(const Step& step);

// Whether the step holds nothing that could be taken back.
bool EmptyStep(const Step& step);

// The steps of this run: those done, the last one first to be taken back, and those taken back,
// the last one first to be done again. A new step forgets what was taken back.
class History {
 public:
  // How many steps are kept; the oldest go first.
  static constexpr std::size_t kKept = 100;

  void Record(Step step);
  const Step* NextUndo() const { return done_.empty() ? nullptr : &done_.back(); }
  const Step* NextRedo() const { return undone_.empty() ? nullptr : &undone_.back(); }

  // Used by Undo and Redo: the step comes off one list, and what of it was carried out goes on
  // the other, the rest stays where it was.
  Step TakeUndo();
  Step TakeRedo();
  void PushUndone(Step step) { Push(undone_, std::move(step)); }
  void PushDone(Step step) { Push(done_, std::move(step)); }

 private:
  static void Push(std::vector<Step>& steps, Step step);

  std::vector<Step> done_;
  std::vector<Step> undone_;
};

// Reads the stamp of each named file of a map in `folder`; files that cannot be read keep an
// empty stamp, which no file matches later.
StepMap StampedMap(platform::Directory& folder, MapKey key, const std::vector<std::string>& names);

// A map's files with the identities a move took them by: the map at `index` of `moved`.
StepMap StampedAsMoved(const MovedMaps& moved, std::size_t index);

}  // namespace vexim
