// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding maps by what the user types: every word, in any order, ignoring letter case and
// accents, in a map's level name or in its file name.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace vexim {

// A text as the filter compares it: accents taken off (the compatibility decomposition without
// its combining marks, so that "é" is "e" and "ﬁ" is "fi") and the letter case folded.
QString FoldForFilter(QStringView text);

// A descriptor's file name without its extension: the name every file of the map shares.
QStringView BaseNameOf(QStringView fileName);

// The words the user typed, folded once.
class FilterWords {
 public:
  FilterWords() = default;
  explicit FilterWords(QStringView typed);

  // No words: every map is shown.
  bool IsEmpty() const { return words_.isEmpty(); }
  // Whether a map is shown, from its folded level name and its folded file base name: one of
  // them holds every word.
  bool Matches(QStringView foldedName, QStringView foldedFile) const;

  bool operator==(const FilterWords& other) const = default;

 private:
  bool AllIn(QStringView folded) const;

  QStringList words_;
};

}  // namespace vexim
