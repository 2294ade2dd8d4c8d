// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/scan_progress.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vexim {

ScanProgress::ScanProgress(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint), bar_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("ScanProgress"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);
  bar_->setObjectName(QStringLiteral("ScanProgressBar"));
  // The bar's value alone is a bare number: the name says what is being counted.
  bar_->setAccessibleName(QStringLiteral("Reading maps"));
  bar_->setTextVisible(true);
  bar_->setAlignment(Qt::AlignCenter);
  baseFont_ = font();
  baseFont_.setPointSizeF(std::max<qreal>(6, baseFont_.pointSizeF() - 1));
  bar_->setFont(baseFont_);
  bar_->setMinimumSize(0, 0);
  setFixedHeight(kHeight);
}

void ScanProgress::ShowOver(const QWidget& list, std::size_t read, std::size_t total) {
  // A progress bar counts in int; past that the figures are scaled and the text says the truth.
  const int scale = total > 1'000'000'000 ? 1000 : 1;
  bar_->setRange(0, static_cast<int>(total / static_cast<std::size_t>(scale)));
  bar_->setValue(static_cast<int>(std::min(read, total) / static_cast<std::size_t>(scale)));
  bar_->setFormat(QStringLiteral("Reading maps: %1 of %2")
                      .arg(QLocale().toString(static_cast<qulonglong>(std::min(read, total))),
                           QLocale().toString(static_cast<qulonglong>(total))));
  const auto* frame = qobject_cast<const QFrame*>(&list);
  const int border = frame != nullptr ? frame->frameWidth() : 0;
  const QPoint bottomLeft = list.mapToGlobal(QPoint(border, list.height() - border - kHeight));
  move(bottomLeft);
  setFixedWidth(list.width() - 2 * border);
  FitText();
  if (!isVisible()) {
    show();
  }
  raise();
}

QString ScanProgress::Text() const {
  return bar_->text();
}

QFont ScanProgress::TextFont() const {
  return bar_->font();
}

QSize ScanProgress::TextRoom() const {
  // The style draws the text inside the bar's frame; two pixels a side covers the styles' own.
  constexpr int kFrame = 2;
  return {width() - 2 * kFrame, kHeight - 2 * kFrame};
}

// Measured as the rows measure their names: a count of ten digits, a wide font or a large one
// still shows on one line, whole, inside the bar.
void ScanProgress::FitText() {
  constexpr int kSmallestPixelSize = 6;
  const QString text = Text();
  const QSize room = TextRoom();
  QFont sized = baseFont_;
  int pixelSize = QFontInfo(sized).pixelSize();
  for (;;) {
    const QFontMetrics metrics(sized);
    if ((metrics.horizontalAdvance(text) <= room.width() && metrics.height() <= room.height()) ||
        pixelSize <= kSmallestPixelSize) {
      break;
    }
    --pixelSize;
    sized.setPixelSize(pixelSize);
  }
  if (sized != bar_->font()) {
    bar_->setFont(sized);
  }
}

}  // namespace vexim
