// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/map_filter.h"

#include <QChar>
#include <algorithm>

namespace vexim {

QString FoldForFilter(QStringView text) {
  // Plain ASCII, most names, has nothing to decompose and no marks: only its case to fold.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  if (ascii) {
    return text.toString().toCaseFolded();
  }
  QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
  decomposed.removeIf([](QChar c) { return c.isMark(); });
  return decomposed.toCaseFolded();
}

QStringView BaseNameOf(QStringView fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? fileName : fileName.left(dot);
}

FilterWords::FilterWords(QStringView typed) {
  // Folded first and split after, so that a word that was only marks leaves nothing behind.
  const QString folded = FoldForFilter(typed);
  words_ = folded.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool FilterWords::AllIn(QStringView folded) const {
  for (const QString& word : words_) {
    if (!folded.contains(word)) {
      return false;
    }
  }
  return true;
}

bool FilterWords::Matches(QStringView foldedName, QStringView foldedFile) const {
  return AllIn(foldedName) || AllIn(foldedFile);
}

}  // namespace vexim
