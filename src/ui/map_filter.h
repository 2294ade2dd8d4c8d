// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding maps by what the user types: every word, in any order, ignoring letter case and
// accents, in a map's level name or in its file name; and beside the words, terms on the
// player's notes (tag:lan, fav, note:ctf, played:never, added:<30d…: core/notes/notes_query.h).

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "core/notes/notes_query.h"

namespace vexim {

struct RowNotes;

// A text as the filter compares it: accents taken off (the compatibility decomposition without
// its combining marks, so that "é" is "e" and "ﬁ" is "fi") and the letter case folded.
QString FoldForFilter(QStringView text);

// A descriptor's file name without its extension: the name every file of the map shares.
QStringView BaseNameOf(QStringView fileName);

// The words the user typed, and the terms on the notes, folded once. Ages are measured from
// `now` (seconds since 1970), the moment the filter was typed.
class FilterWords {
 public:
  FilterWords() = default;
  explicit FilterWords(QStringView typed, std::int64_t now = 0);

  // Nothing to look for: every map is shown.
  bool IsEmpty() const { return words_.isEmpty() && !UsesNotes(); }
  // Whether a term looks at the player's notes, so that a change to them can change what is
  // shown.
  bool UsesNotes() const { return query_.UsesNotes(); }
  // Whether a map is shown, from its folded level name and its folded file base name (one of
  // them holds every word) and its notes, none where it has none (it meets every term on them).
  bool Matches(QStringView foldedName, QStringView foldedFile,
               const RowNotes* notes = nullptr) const;

  bool operator==(const FilterWords& other) const = default;

 private:
  bool AllIn(QStringView folded) const;
  bool NotesMatch(const RowNotes* notes) const;

  QStringList words_;
  // The terms on the notes, with the tags and the note's words folded as names are.
  NotesQuery query_;
  QStringList tags_;
  QStringList withoutTags_;
  QStringList noteWords_;
  std::int64_t now_ = 0;
};

// What Find's field tells in its tooltip: the terms it understands.
QString FilterTermsHelp();

}  // namespace vexim
