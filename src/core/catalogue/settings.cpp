// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/settings.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "core/catalogue/text_reader.h"
#include "core/platform/platform.h"

namespace vexim {

namespace {

constexpr std::string_view kMagicLine = "VEXIM";
constexpr std::string_view kVersionKeyword = "VERSION";
constexpr std::string_view kVersionLine = "VERSION 1.1";
constexpr std::string_view kLineBreak = "\r\n";
// Only the first characters of a line other than a directory carry meaning; whatever stands
// beyond this many is read past.
constexpr std::size_t kLineKeep = 255;

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number at the start of `text` after white space, as strtod reads it but in every
// locale; 0 when the text does not begin with one.
double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Beyond what a double holds: tiny when its exponent is negative, else huge.
    std::string_view digits(text.data() + i, static_cast<std::size_t>(end - (text.data() + i)));
    bool tiny =
        digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos;
    value = tiny ? 0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

// The text as a C string would hold it: a zero byte ends it.
std::string UpToZero(std::string text) {
  std::size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    text.resize(zero);
  }
  return text;
}

// Sets a directory field from its line. A line longer than a directory setting may be makes
// the file invalid and leaves the field as it was, rather than keep a cut-off path.
bool ReadDirectoryLine(TextReader& reader, std::string& field) {
  TextReader::Line line;
  if (!reader.ReadLine(line, kMaxDirectoryLength)) {
    return false;
  }
  if (line.truncated) {
    return false;
  }
  field = UpToZero(std::move(line.text));
  return line.lineFeed;
}

// Reads a flag line; `last` is the one line allowed to end without a line break.
bool ReadFlagLine(TextReader& reader, bool& flag, bool last) {
  TextReader::Line line;
  if (!reader.ReadLine(line, kLineKeep)) {
    return last;
  }
  flag = !line.text.empty() && line.text.front() == '1';
  return last || line.lineFeed;
}

void AppendLine(std::string& out, std::string_view text) {
  out.append(text);
  out.append(kLineBreak);
}

}  // namespace

Settings DefaultSettings(platform::System& system) {
  Settings settings;
  settings.gameDirectory = system.DefaultGameDirectory();
  settings.backupDirectory = settings.gameDirectory + platform::kPathSeparator + "backup";
  return settings;
}

bool ReadSettings(platform::InputFile& file, Settings& settings) {
  TextReader reader(file);
  TextReader::Line line;

  if (!reader.ReadLine(line, kLineKeep) || line.text != kMagicLine || !line.lineFeed) {
    return false;
  }
  if (!reader.ReadLine(line, kLineKeep) || !line.text.starts_with(kVersionKeyword) ||
      !line.lineFeed) {
    return false;
  }
  if (LeadingNumber(std::string_view(line.text).substr(kVersionKeyword.size())) > kProgramVersion) {
    return false;
  }
  return ReadDirectoryLine(reader, settings.gameDirectory) &&
         ReadDirectoryLine(reader, settings.backupDirectory) &&
         ReadFlagLine(reader, settings.exitOnLaunch, false) &&
         ReadFlagLine(reader, settings.stockLevelsListed, false) &&
         ReadFlagLine(reader, settings.sortByFile, true);
}

std::string SaveSettings(const Settings& settings) {
  std::string out;
  AppendLine(out, kMagicLine);
  AppendLine(out, kVersionLine);
  AppendLine(out, settings.gameDirectory);
  AppendLine(out, settings.backupDirectory);
  AppendLine(out, std::string(settings.exitOnLaunch ? "1" : "0") + "  bEXIT_ON_LAUNCH");
  AppendLine(out, std::string(settings.stockLevelsListed ? "1" : "0") + "  bTVK_IN_LIST");
  AppendLine(out, std::string(settings.sortByFile ? "1" : "0") + "  bSORT_BY_FILE");
  return out;
}

std::string SettingsPathFor(const std::string& workingDirectory) {
  return workingDirectory + platform::kPathSeparator + kSettingsFileName;
}

bool WriteSettingsFile(platform::System& system, const std::string& path,
                       const Settings& settings) {
  return system.ReplaceFile(path, SaveSettings(settings));
}

std::string LoadSettings(platform::System& system, Settings& settings) {
  std::string path = SettingsPathFor(system.CurrentDirectory());
  auto status = system.Status(path);
  if (status && status->isRegular && !status->writable) {
    return path;  // read-only: neither read nor rewritten, the defaults stay
  }
  if (status && status->isRegular) {
    auto file = system.OpenFile(path);
    if (!file) {
      return path;  // there but out of reach just now: the user's file is kept, the defaults stay
    }
    if (ReadSettings(*file, settings)) {
      return path;
    }
  }
  WriteSettingsFile(system, path, settings);
  return path;
}

}  // namespace vexim
