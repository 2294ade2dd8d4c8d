// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A push button with an underlined letter that Alt and the letter press, while its text stays
// exactly as it is: what the program and a screen reader read of it has no '&' in it.

#include <QPushButton>

namespace vexim {

class KeyedButton final : public QPushButton {
  Q_OBJECT

 public:
  explicit KeyedButton(QWidget* parent = nullptr) : QPushButton(parent) {}

  // Underlines the letter at `index` of the text and makes Alt with that letter press the
  // button.
  void SetKeyLetter(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int keyLetter_ = -1;
};

}  // namespace vexim
