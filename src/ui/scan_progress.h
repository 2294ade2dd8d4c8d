// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How far a long refresh has got: how many of the maps' descriptors have been read. Shown over
// the bottom of the game list, as a small window of its own, so that it is drawn while the main
// window holds its old picture and no control of the main window moves for it.

#include <QFont>
#include <QSize>
#include <QWidget>
#include <cstddef>

class QProgressBar;

namespace vexim {

class ScanProgress final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 16;

  explicit ScanProgress(QWidget* parent);

  // Shows `read` of `total` over the bottom of `list`, inside its frame.
  void ShowOver(const QWidget& list, std::size_t read, std::size_t total);

  QString Text() const;
  // The font the text is drawn in: the window's, a size smaller, and smaller again where the
  // text would not fit the bar on one line.
  QFont TextFont() const;
  // The room the bar has for its text.
  QSize TextRoom() const;

 private:
  void FitText();

  QProgressBar* bar_;
  QFont baseFont_;
};

}  // namespace vexim
