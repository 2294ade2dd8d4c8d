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

}  // namespace vexim
