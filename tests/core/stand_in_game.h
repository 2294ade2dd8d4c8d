// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the game, so that starting it can be checked: kavro.exe, which writes down the
// working directory it was started in and its arguments, and on Windows its whole command line.

#include <string>

namespace vexim::testing {

// Puts the stand-in into `folder` as kavro.exe. When started, it writes its record to the file
// "started" in the folder that holds `folder`: the working directory on the first line, then
// each argument in brackets on a line of its own. On Windows it also writes its command line,
// as the system gave it, to "started-command-line" there.
void InstallStandInGame(const std::string& folder);

// The record the stand-in in `folder` writes, once it is there (it starts detached, so it is
// waited for, for a few seconds at most); the record is then removed. Empty when none came.
std::string TakeStandInRecord(const std::string& folder);

// The folder that holds `folder`, where the stand-in in `folder` writes its record.
std::string RecordFolder(const std::string& folder);

}  // namespace vexim::testing
