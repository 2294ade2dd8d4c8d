// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names are bytes, and the program's JSON files hold text: a name that is valid UTF-8 is
// written as it is, any other as its bytes in hex.

#include <optional>
#include <string>
#include <string_view>

namespace vexim {

// Whether `bytes` is UTF-8 as the JSON writer takes it: every sequence complete and in its
// shortest form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view bytes);

// The bytes as lowercase hex digits, two for each.
std::string Hex(std::string_view bytes);
// The bytes that `text` (lowercase hex digits, two for each) stands for; nothing when it is not
// such a text.
std::optional<std::string> FromHex(std::string_view text);

}  // namespace vexim
