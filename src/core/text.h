// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one ASCII case fold. Keys, extensions and drive letters are compared in it: a to z and A
// to Z change case, every other byte stays as it is, whatever the locale says, so that a map's
// key is the same on every machine and no byte of a name in another encoding is ever changed.

#include <string>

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

}  // namespace vexim
