// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player_notes.h"

#include <unordered_set>
#include <utility>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/refresh.h"
#include "core/notes/map_dates.h"
#include "core/operations/history.h"
#include "core/operations/library.h"
#include "core/operations/record.h"
#include "notes/notes_database.h"
#include "ui/map_filter.h"

namespace vexim {

namespace {

// Keeps the player's notes on maps in memory, by map key, over a database that holds them for
// good. A change by the player goes through Change: it writes to the database, reads everything
// back into notes_ and records an Edit with the notes before and after, which the history later
// applies through Restore. Dates and contents are noted without a history step. Open must succeed
// before anything can be written; until then database_ is null and the writing methods do nothing,
// save that the list order is still kept in memory.
constexpr char kOrderSetting[] = "list order";
constexpr char kOrderByAdded[] = "added";

std::vector<std::string> Utf8(const QStringList& texts) {
  std::vector<std::string> bytes;
  bytes.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& text : texts) {
    bytes.push_back(text.toStdString());
  }
  return bytes;
}

}  // namespace

// Gives the history's wording: "Tags" with 3 keys becomes "Tags of 3 Maps", and "Note" with one
// key "Note of 1 Map".
std::string NotesStepName(const char* what, std::size_t count) {
  return std::string(what) + " of " +
         (count == 1 ? std::string("1 Map") : std::to_string(count) + " Maps");
}

// One change of the player's notes in the history: the maps' notes before and after it.
class PlayerNotes::Edit final : public NotesEdit {
 public:
  using Keyed = std::vector<std::pair<std::string, MapNotes>>;

  Edit(std::shared_ptr<PlayerNotes*> notes, std::string name, Keyed before, Keyed after)
      : notes_(std::move(notes)),
        name_(std::move(name)),
        before_(std::move(before)),
        after_(std::move(after)) {}

  std::string Name() const override { return name_; }
  // Puts back one of the two states, `before_` on undo and `after_` on redo. It returns false when
  // the notes object is gone or the database refuses.
  bool Apply(bool undoing) override {
    PlayerNotes* notes = *notes_;
    return notes != nullptr && notes->Restore(undoing ? before_ : after_);
  }

 private:
  // Shared with PlayerNotes, whose destructor sets the inner pointer to null. A step in the
  // history may therefore outlive the notes.
  std::shared_ptr<PlayerNotes*> notes_;
  std::string name_;
  Keyed before_;
  Keyed after_;
};

PlayerNotes::PlayerNotes(Library& library, QObject* parent)
    : QObject(parent), library_(library), self_(std::make_shared<PlayerNotes*>(this)) {
  unavailable_ = tr("The notes on maps have not been opened.");
}

PlayerNotes::~PlayerNotes() {
  *self_ = nullptr;
}

// On failure database_ stays null and the reason is kept in unavailable_; the program goes on
// without notes. A damaged file that was replaced counts as success, but the player is told where
// the old one is.
void PlayerNotes::Open(const std::string& path) {
  NotesDatabase::Opening opening;
  database_ = NotesDatabase::Open(library_.system, path, opening);
  if (database_ == nullptr) {
    unavailable_ = QString::fromStdString(opening.message);
    emit told(tr("Your notes on maps (favourites, tags, notes) are not available in this run. "
                 "Everything else works as ever.\n\n%1")
                  .arg(unavailable_));
    return;
  }
  unavailable_.clear();
  if (opening.outcome == NotesDatabase::Opening::Outcome::kStartedAfresh) {
    emit told(tr("The file that kept your notes on maps was damaged. It is kept as %1, and "
                 "Vexim starts a new one.")
                  .arg(QString::fromStdString(opening.movedTo)));
  }
  // Any other stored value, such as the "setup" that SetOrderByAdded writes, means the list is not
  // ordered by date.
  orderByAdded_ = database_->Setting(kOrderSetting) == std::string(kOrderByAdded);
  ReadAll();
}

// Needs an open database; each caller checks that first. When the read fails, the notes already in
// memory stay and no change is signalled.
void PlayerNotes::ReadAll() {
  std::optional<NotesDatabase::Notes> all = database_->ReadAll();
  if (!all) {
    emit told(tr("Cannot read your notes on maps: %1")
                  .arg(QString::fromStdString(database_->LastError())));
    return;
  }
  // Counted here as well as in Keep, so that a read which finds no notes at all still moves the
  // generation on. With three maps it rises by four.
  ++generation_;
  notes_.clear();
  notes_.reserve(all->size());
  for (auto& [key, notes] : *all) {
    Keep(key, std::move(notes));
  }
  emit notesChanged();
}

// Replaces the whole row of one map and stores its tags and note folded for the filter, so a
// search need not fold them again. foldedTags keeps the order of tags, entry for entry.
void PlayerNotes::Keep(const std::string& key, MapNotes notes) {
  ++generation_;
  RowNotes& row = notes_[key];
  row.tags.clear();
  row.foldedTags.clear();
  for (const std::string& tag : notes.tags) {
    row.tags.push_back(QString::fromStdString(tag));
    row.foldedTags.push_back(FoldForFilter(row.tags.back()));
  }
  row.foldedNote = FoldForFilter(QString::fromStdString(notes.note));
  // Moved last, since the lines above still read the tags and the note from it.
  row.notes = std::move(notes);
}

// The pointer is good until the next ReadAll, which clears the map it leads into.
const RowNotes* PlayerNotes::Find(const std::string& key) const {
  const auto found = notes_.find(key);
  return found == notes_.end() ? nullptr : &found->second;
}

MapNotes PlayerNotes::NotesOf(const std::string& key) const {
  const RowNotes* row = Find(key);
  return row == nullptr ? MapNotes{} : row->notes;
}

// The one path for changes the player can undo. `write` runs at once, inside this call, so the
// callers' lambdas may capture by reference. It returns false, with no step recorded, when there
// is no database, no key or the write fails.
template <typename Write>
bool PlayerNotes::Change(const std::vector<std::string>& keys, const std::string& name,
                         Write write) {
  if (database_ == nullptr || keys.empty()) {
    return false;
  }
  // Taken before the write, because ReadAll below replaces what memory holds. A map without notes
  // gets an empty entry, so an undo can bring it back to having none.
  Edit::Keyed before;
  before.reserve(keys.size());
  for (const std::string& key : keys) {
    before.emplace_back(key, NotesOf(key));
  }
  if (!write(*database_)) {
    emit told(tr("Cannot keep the change to your notes: %1")
                  .arg(QString::fromStdString(database_->LastError())));
    return false;
  }
  // What the change made of each map, read back as the library now holds it (another window
  // may have added to it in between).
  ReadAll();
  Edit::Keyed after;
  after.reserve(keys.size());
  for (const std::string& key : keys) {
    after.emplace_back(key, NotesOf(key));
  }
  Step step;
  step.kind = StepKind::kNotes;
  // The edit gets self_ rather than a plain pointer, which could dangle in the history.
  step.notes = std::make_shared<Edit>(self_, name, std::move(before), std::move(after));
  library_.history.Record(std::move(step));
  TellUndoable(library_);
  return true;
}

bool PlayerNotes::SetFavourite(const std::vector<std::string>& keys, bool favourite) {
  return Change(keys, NotesStepName("Favourite", keys.size()), [&](NotesDatabase& database) {
    return database.SetFavourite(keys, favourite);
  });
}

bool PlayerNotes::ChangeTags(const std::vector<std::string>& keys, const QStringList& add,
                             const QStringList& remove) {
  const std::vector<std::string> added = Utf8(add);
  const std::vector<std::string> removed = Utf8(remove);
  return Change(keys, NotesStepName("Tags", keys.size()), [&](NotesDatabase& database) {
    return database.ChangeTags(keys, added, removed);
  });
}

bool PlayerNotes::SetNote(const std::string& key, const QString& note) {
  return SetNote(std::vector<std::string>{key}, note);
}

bool PlayerNotes::SetNote(const std::vector<std::string>& keys, const QString& note) {
  const std::string text = note.toStdString();
  return Change(keys, NotesStepName("Note", keys.size()),
                [&](NotesDatabase& database) { return database.SetNote(keys, text); });
}

// Change wants the keys by themselves, so they are drawn from the pairs; the notes reach the
// database through the lambda.
bool PlayerNotes::AddNotesFromSet(const std::vector<std::pair<std::string, MapNotes>>& maps) {
  std::vector<std::string> keys;
  keys.reserve(maps.size());
  for (const auto& [key, notes] : maps) {
    keys.push_back(key);
  }
  return Change(keys, NotesStepName("Tags and Favourites", keys.size()),
                [&](NotesDatabase& database) { return database.AddNotes(maps); });
}

// Serves Edit::Apply. It goes round Change on purpose: undoing must not record a new step of its
// own.
bool PlayerNotes::Restore(const std::vector<std::pair<std::string, MapNotes>>& maps) {
  if (database_ == nullptr) {
    return false;
  }
  if (!database_->Restore(maps)) {
    emit told(tr("Cannot take back the change to your notes: %1")
                  .arg(QString::fromStdString(database_->LastError())));
    return false;
  }
  ReadAll();
  return true;
}

// Gives a first date to each listed map that has no row in notes_ yet, leaving out those with the
// stock marker. The date is the oldest modification time found for the map's key, or the present
// time where none is found.
void PlayerNotes::NoteListedMaps() {
  if (database_ == nullptr) {
    return;
  }
  std::vector<std::pair<std::string, std::int64_t>> seen;
  const std::int64_t now = UnixSecondsNow();
  for (const MapSide side : {GameSide, BackupSide}) {
    const SideCatalogue& listed = library_.Side(side);
    // A set, so a key listed several times on one side is looked up and noted once.
    std::unordered_set<MapKey> fresh;
    for (const MapKey& key : listed.keys) {
      if (!HasStockMarker(key) && !notes_.contains(key)) {
        fresh.insert(key);
      }
    }
    if (fresh.empty()) {
      continue;
    }
    std::unordered_map<MapKey, std::int64_t> oldest;
    if (std::unique_ptr<platform::Directory> folder =
            library_.system.OpenDirectory(listed.directory)) {
      // If the folder cannot be opened this stays empty, and the maps of that side all get the
      // present time.
      oldest = OldestModified(*folder, fresh);
    }
    for (const MapKey& key : fresh) {
      const auto found = oldest.find(key);
      seen.emplace_back(key, found != oldest.end() ? found->second : now);
    }
  }
  if (seen.empty()) {
    return;
  }
  if (!database_->NoteFirstSeen(seen)) {
    return;  // noted at the next refresh; nothing the player needs to hear
  }
  for (const auto& [key, added] : seen) {
    MapNotes notes = NotesOf(key);
    // Zero stands for no date yet. A map new on both sides comes up twice in `seen`, the game
    // folder first, and a date set by the first pair is not replaced by the second.
    if (notes.added == 0) {
      notes.added = added;
    }
    Keep(key, std::move(notes));
  }
  // The listing that found them sorted them as maps of no known date, last: by date they go
  // where they now belong.
  if (library_.addedOf) {
    for (const MapSide side : {GameSide, BackupSide}) {
      SortSide(library_, side, library_.Side(side).keys.size());
    }
  }
  // Sent once, after the rows are updated and sorted, rather than for each map.
  emit notesChanged();
}

// The maps of one installation share a single time. A failed write passes without a message and
// leaves memory as it was.
void PlayerNotes::NoteInstalled(const std::vector<std::string>& keys) {
  if (database_ != nullptr && !keys.empty() &&
      database_->NoteInstalled(keys, UnixSecondsNow())) {
    ReadAll();
  }
}

void PlayerNotes::NotePlayed(const std::string& key) {
  if (database_ != nullptr && database_->NotePlayed(key, UnixSecondsNow())) {
    ReadAll();
  }
}

// Lets notes follow a map whose file name has changed. If the content of "b" is already known
// under "a", and "b" has no notes of the player's own, those of "a" are carried to "b".
void PlayerNotes::NoteContents(
    const std::vector<std::pair<std::string, std::string>>& keysAndContents) {
  if (database_ == nullptr || keysAndContents.empty()) {
    return;
  }
  std::vector<std::pair<std::string, std::string>> hashed;
  for (const auto& [key, content] : keysAndContents) {
    if (content.empty()) {
      continue;  // not hashed: nothing to know the map by
    }
    hashed.emplace_back(key, content);
    // Notes the player gave this map are never overwritten by carried ones; its content is still
    // recorded below.
    if (NotesOf(key).HasPlayersOwn()) {
      continue;
    }
    // Asked before NoteContent stores this batch, so the answer rests on contents noted earlier.
    const std::optional<std::string> known = database_->KeyOfContent(content);
    if (known && *known != key) {
      database_->CarryNotes(*known, key);
    }
  }
  database_->NoteContent(hashed);
  ReadAll();
}

// Reads again only when the database reports a change from elsewhere, which spares a full rebuild
// and a notesChanged signal otherwise.
void PlayerNotes::Reread() {
  if (database_ != nullptr && database_->ChangedElsewhere()) {
    ReadAll();
  }
}

void PlayerNotes::SetOrderByAdded(bool byAdded) {
  // Set first and regardless of the database, so the choice holds for this run even where it
  // cannot be saved.
  orderByAdded_ = byAdded;
  if (database_ != nullptr) {
    database_->SetSetting(kOrderSetting, byAdded ? kOrderByAdded : "setup");
  }
}

}  // namespace vexim
