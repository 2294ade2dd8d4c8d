// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/map_filter.h"

#include <QChar>
#include <algorithm>

#include "core/notes/map_dates.h"
#include "ui/player_notes.h"

namespace vexim {

// Decides whether a map passes the text typed into the filter. The constructor parses that text
// once and keeps its words and note terms folded; Matches then runs AllIn on the two names and,
// when a term looks at notes, NotesMatch on the map's notes. Folding is not repeated there, so
// callers must pass names already put through FoldForFilter.
QString FoldForFilter(QStringView text) {
  // Plain ASCII, most names, has nothing to decompose and no marks: only its case to fold.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  if (ascii) {
    return text.toString().toCaseFolded();
  }
  QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
  // This has to follow the decomposition: a precomposed "é" is one letter, not a mark, until it is
  // split.
  decomposed.removeIf([](QChar c) { return c.isMark(); });
  return decomposed.toCaseFolded();
}

// Cuts at the last dot only, so "a.b.txt" gives "a.b". The result is a view into the caller's text
// and must not outlive it.
QStringView BaseNameOf(QStringView fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? fileName : fileName.left(dot);
}

namespace {

// Each text folded; one that folds to nothing (only marks) leaves nothing behind.
QStringList FoldEach(const std::vector<std::string>& texts) {
  QStringList folded;
  for (const std::string& text : texts) {
    QString one = FoldForFilter(QString::fromStdString(text)).simplified();
    if (!one.isEmpty()) {
      folded.append(std::move(one));
    }
  }
  return folded;
}

}  // namespace

FilterWords::FilterWords(QStringView typed, std::int64_t now)
    : query_(ParseNotesQuery(typed.toString().toStdString())) {
  words_ = FoldEach(query_.words);
  tags_ = FoldEach(query_.tags);
  withoutTags_ = FoldEach(query_.withoutTags);
  noteWords_ = FoldEach(query_.noteWords);
  // The moment counts only for the terms on ages, so that the same words typed again are the
  // same filter.
  if (!query_.ages.empty()) {
    // A `now` of 0, the default, means the current clock.
    now_ = now != 0 ? now : UnixSecondsNow();
  }
}

// With no words this is true, so a filter made of note terms alone lets every name through.
bool FilterWords::AllIn(QStringView folded) const {
  for (const QString& word : words_) {
    if (!folded.contains(word)) {
      return false;
    }
  }
  return true;
}

bool FilterWords::Matches(QStringView foldedName, QStringView foldedFile,
                          const RowNotes* notes) const {
  // One text must hold all the words: two words split between level name and file name do not
  // match.
  return (AllIn(foldedName) || AllIn(foldedFile)) && (!UsesNotes() || NotesMatch(notes));
}

bool FilterWords::NotesMatch(const RowNotes* row) const {
  static const RowNotes kNone;
  // A map without notes is judged as one with empty notes, so it fails a wanted tag but passes an
  // excluded one.
  const RowNotes& notes = row != nullptr ? *row : kNone;
  if (query_.favourite != 0 && notes.notes.favourite != (query_.favourite > 0)) {
    return false;
  }
  for (const QString& tag : tags_) {
    if (!notes.foldedTags.contains(tag)) {
      return false;
    }
  }
  for (const QString& tag : withoutTags_) {
    if (notes.foldedTags.contains(tag)) {
      return false;
    }
  }
  for (const QString& word : noteWords_) {
    if (!notes.foldedNote.contains(word)) {
      return false;
    }
  }
  if (query_.playedNever && notes.notes.timesPlayed != 0) {
    return false;
  }
  // With age.seconds at 3600, a date exactly 3600 seconds before now_ passes if `within` is set
  // and fails otherwise; one second older reverses both.
  for (const NotesQuery::Age& age : query_.ages) {
    const std::int64_t when =
        age.of == NotesQuery::Age::Of::kAdded ? notes.notes.added : notes.notes.lastPlayed;
    // A date not known (never played) is neither recent nor old.
    if (when == 0 || (age.within ? now_ - when > age.seconds : now_ - when <= age.seconds)) {
      return false;
    }
  }
  return true;
}

// Fixed text, not derived from the parser: a change to the terms must be repeated here.
QString FilterTermsHelp() {
  return QStringLiteral(
      "Shows the maps whose level name or file name holds every word typed.\n"
      "Beside the words, in any combination:\n"
      "  tag:NAME    maps with that tag (tag:\"two words\")\n"
      "  -tag:NAME   maps without it\n"
      "  fav         favourites (-fav: the others)\n"
      "  note:WORD   maps whose note holds the word\n"
      "  played:never  maps never started from Map Info\n"
      "  added:<30d  maps that came in the last 30 days (h, d, w, m, y; > for older)\n"
      "  played:<2w  maps last played within two weeks");
}

}  // namespace vexim
