// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_decoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include "platform/platform.h"

namespace vexim {

QString DecodeLevelName(std::string_view bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return view.isValidUtf8() ? QString::fromUtf8(view) : QString::fromLatin1(view);
}

// Qt's own file-name coding is the locale's on POSIX systems and UTF-8 on Windows, where the
// system's 8-bit names are in the ANSI code page instead.
QString DecodeFileName(std::string_view bytes) {
  const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if constexpr (platform::kNameEncoding == platform::NameEncoding::kAnsiCodePage) {
    return QString::fromLocal8Bit(raw);
  }
  return QFile::decodeName(raw);
}

QByteArray EncodeFileName(const QString& text) {
  if constexpr (platform::kNameEncoding == platform::NameEncoding::kAnsiCodePage) {
    return text.toLocal8Bit();
  }
  return QFile::encodeName(text);
}

}  // namespace vexim
