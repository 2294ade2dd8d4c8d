// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The player's notes on maps as the windows see them: the library file opened once for the run,
// what it holds kept in memory by map key (with what Find compares already folded), and every
// change the player makes written through it as one step of the history, so that Ctrl+Z takes
// it back. Where the library cannot be had, the maps work as ever and only the notes are
// missing: `Available` says so and `UnavailableReason` why.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/notes/map_notes.h"

namespace vexim {

class Library;
class NotesDatabase;

// A map's notes with what the lists need of them ready: the tags as text and, for Find, the
// tags and the note folded as names are.
struct RowNotes {
  MapNotes notes;
  QStringList tags;
  QStringList foldedTags;
  QString foldedNote;
};

class PlayerNotes final : public QObject {
  Q_OBJECT

 public:
  explicit PlayerNotes(Library& library, QObject* parent = nullptr);
  ~PlayerNotes() override;

  // Opens the library file at `path` and reads it. Tells through `told` what the player should
  // hear once: a damaged file put aside, or why there are no notes this run.
  void Open(const std::string& path);
  bool Available() const { return database_ != nullptr; }
  const QString& UnavailableReason() const { return unavailable_; }

  // A map's notes by its key; nothing for a map the library does not know. What it gives
  // stays valid while Generation() stays the same.
  const RowNotes* Find(const std::string& key) const;
  // Counts every change to the notes kept in memory, from 1.
  std::uint64_t Generation() const { return generation_; }
  // A map's notes, empty ones for a map the library does not know.
  MapNotes NotesOf(const std::string& key) const;

  // The player's changes, each one step for Ctrl+Z. False where the library could not take it;
  // then nothing changed and `failed` said why.
  bool SetFavourite(const std::vector<std::string>& keys, bool favourite);
  bool ChangeTags(const std::vector<std::string>& keys, const QStringList& add,
                  const QStringList& remove);
  bool SetNote(const std::string& key, const QString& note);
  bool SetNote(const std::vector<std::string>& keys, const QString& note);
  // Adds the tags and stars a map set carries to the player's maps, each map's own, as one
  // step; takes nothing away.
  bool AddNotesFromSet(const std::vector<std::pair<std::string, MapNotes>>& maps);

  // What the program notes by itself; none of it is a step of the history.
  // Maps in the listed folders that the library has never seen came now, as far as it can
  // tell: at the oldest modification time of their files. Lists in the date order are sorted
  // again where it noted any.
  void NoteListedMaps();
  void NoteInstalled(const std::vector<std::string>& keys);
  void NotePlayed(const std::string& key);
  // Where the file's maps are known by content, their fingerprints; a map new to the library
  // whose content it knows under another key takes that key's notes.
  void NoteContents(const std::vector<std::pair<std::string, std::string>>& keysAndContents);
  // Reads the library again where another window wrote to it.
  void Reread();

  // The order chosen in View that the library keeps: true for "newest first by date added".
  bool OrderByAdded() const { return orderByAdded_; }
  void SetOrderByAdded(bool byAdded);

  // For the step of the history: gives each map exactly these notes.
  bool Restore(const std::vector<std::pair<std::string, MapNotes>>& maps);

 signals:
  // The notes of some maps changed, from this window or another: the lists show them again.
  void notesChanged();
  // Something the player should read, once: the library was damaged and started afresh, or a
  // change could not be written.
  void told(const QString& message);

 private:
  class Edit;

  // Writes one change through `write`, then records it as a step named `name` with the notes
  // of `keys` as they were and as they are now.
  template <typename Write>
  bool Change(const std::vector<std::string>& keys, const std::string& name, Write write);
  void ReadAll();
  void Keep(const std::string& key, MapNotes notes);

  Library& library_;
  std::unique_ptr<NotesDatabase> database_;
  QString unavailable_;
  std::unordered_map<std::string, RowNotes> notes_;
  std::uint64_t generation_ = 1;
  bool orderByAdded_ = false;
  // Shared with the steps of the history, which may outlive this window's notes at the end of
  // the run: they do nothing once it is gone.
  std::shared_ptr<PlayerNotes*> self_;
};

// What a step on `count` maps is called: "Tags of 12 Maps".
std::string NotesStepName(const char* what, std::size_t count);

}  // namespace vexim
