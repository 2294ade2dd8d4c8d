// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text_decoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include "core/catalogue/settings.h"
#include "core/platform/platform.h"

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

QString DirectoryPathProblem(const QString& subject, const QByteArray& path) {
  if (static_cast<std::size_t>(path.size()) > kMaxDirectoryLength) {
    return QStringLiteral(
               "%1 is too long: its path takes %2 bytes, and a directory setting holds at most "
               "%3. Please choose a directory with a shorter path.")
        .arg(subject, QString::number(path.size()), QString::number(kMaxDirectoryLength));
  }
  // Each directory is one line of the settings file, which drops carriage returns and ends at
  // Ctrl-Z when it is read back.
  for (const char c : path) {
    if (c == '\n' || c == '\r' || c == '\0' || c == '\x1A') {
      return QStringLiteral(
                 "%1 holds a line break or another control character that the settings file "
                 "cannot keep. Please choose another directory.")
          .arg(subject);
    }
  }
  return {};
}

}  // namespace vexim
