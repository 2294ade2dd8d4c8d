// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/keyed_button.h"

#include <QKeySequence>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vexim {

void KeyedButton::SetKeyLetter(int index) {
  const QString label = text();
  if (index < 0 || index >= label.size()) {
    return;
  }
  keyLetter_ = index;
  // The mnemonic a '&' in the text would give, without the '&'.
  setShortcut(QKeySequence(QStringLiteral("Alt+") + label[index].toUpper()));
  update();
}

// Drawn as the style draws a button whose text marks the letter, so that the style decides, as
// for every other mnemonic, whether the line shows at once or only while Alt is held.
void KeyedButton::paintEvent(QPaintEvent* event) {
  if (keyLetter_ < 0 || keyLetter_ >= text().size()) {
    QPushButton::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = text().insert(keyLetter_, QLatin1Char('&'));
  painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace vexim
