// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The core holds names as bytes; these turn them into text for the windows.

#include <QByteArray>
#include <QString>
#include <string_view>

namespace vexim {

// Level names come from descriptors of the Windows-1252 era: UTF-8 where the bytes are valid
// UTF-8, else Latin-1, so that every byte still shows as some letter.
QString DecodeLevelName(std::string_view bytes);

// File and directory names and paths, in the encoding the platform declares for them.
QString DecodeFileName(std::string_view bytes);
QByteArray EncodeFileName(const QString& text);

// Why `path` cannot be kept as a directory setting, or an empty text when it can. The settings
// hold at most kMaxDirectoryLength bytes of a directory, and their file cannot keep a line
// break, a zero byte or the Ctrl-Z that ends its text. `subject` names the directory in the
// message ("The backup directory").
QString DirectoryPathProblem(const QString& subject, const QByteArray& path);

}  // namespace vexim
