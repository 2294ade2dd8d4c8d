// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one ASCII case fold. Keys, extensions and drive letters are compared in it: a to z and A
// to Z change case, every other byte stays as it is, whatever the locale says, so that a map's
// key is the same on every machine and no byte of a name in another encoding is ever changed.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace vexim {

template <typename Char>
constexpr bool IsAsciiLetter(Char c) {
  return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}

template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - (Char('a') - Char('A'))) : c;
}

template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + (Char('a') - Char('A'))) : c;
}

// Upper-cases a to z and leaves every other byte as it is.
inline std::string& UpperCaseInPlace(std::string& text) {
  for (char& c : text) {
    c = AsciiUpper(c);
  }
  return text;
}

// Lower-cases A to Z and leaves every other byte as it is.
inline std::string& LowerCaseInPlace(std::string& text) {
  for (char& c : text) {
    c = AsciiLower(c);
  }
  return text;
}

// The part of a file name Windows looks at for a device: up to the first dot, without the
// blanks that end it, upper-cased.
inline std::string DeviceStem(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') {
    stem.pop_back();
  }
  return UpperCaseInPlace(stem);
}

// Whether Windows keeps `name` for a device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9,
// LPT1 to LPT9, and COM and LPT with a superscript 1, 2 or 3), in any letter case and whatever
// extension follows: a file of that name cannot be made there. A name is bytes: the superscripts
// count in UTF-8 (C2 B9, C2 B2, C2 B3), as a set's name and a POSIX system's names hold them,
// and as the single bytes B9, B2 and B3 of Windows' ANSI code page (1252 and most others that
// have them), as names reach the core there. Where the code page makes other letters of those
// bytes (1250's "ą", "˛", "ł") such a name is refused too, though Windows would take it: the
// name alone does not tell its code page, and a file left out harms nothing.
inline bool IsWindowsDeviceName(std::string_view name) {
  const std::string stem = DeviceStem(name);
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
    return true;
  }
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) {
    return false;
  }
  const std::string_view number = std::string_view(stem).substr(3);
  static constexpr std::array<std::string_view, 6> kSuperscripts = {
      "\xC2\xB9", "\xC2\xB2", "\xC2\xB3", "\xB9", "\xB2", "\xB3"};
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
         std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}

}  // namespace vexim
