// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace vexim {

namespace platform {
class InputFile;
class System;
}  // namespace platform

inline constexpr double kProgramVersion = 1.1;
inline constexpr const char* kSettingsFileName = "Vexim.ini";
// The most characters a directory setting holds; the settings file and Setup keep to it.
inline constexpr std::size_t kMaxDirectoryLength = 255;

struct Settings {
  std::string gameDirectory;
  std::string backupDirectory;
  bool exitOnLaunch = false;
  bool stockLevelsListed = true;
  bool sortByFile = true;
};

// The built-in defaults: the game where the system has it unless the user says otherwise, its
// backup folder inside it.
Settings DefaultSettings(platform::System& system);

// Reads the seven lines of a settings file into `settings`. Each field is set from its line
// as it is read, so a file that fails part-way leaves the fields before the failure changed.
bool ReadSettings(platform::InputFile& file, Settings& settings);

// The file's text for `settings`: seven lines, each ended by CR LF.
std::string SaveSettings(const Settings& settings);

// The settings file's path for a working directory.
std::string SettingsPathFor(const std::string& workingDirectory);

// Finds the settings file in the working directory, reads it into `settings` and, when it is
// missing or invalid, writes it anew from `settings`. A file without any write bit, or one that
// is there but cannot be opened, is neither read nor touched. Gives the settings file path,
// fixed for the rest of the run.
std::string LoadSettings(platform::System& system, Settings& settings);

// Writes `settings` to `path` in one step. False when the file cannot be written (or is
// read-only, which is never overridden).
bool WriteSettingsFile(platform::System& system, const std::string& path, const Settings& settings);

}  // namespace vexim
