// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"

#include <array>

namespace vexim {

// Turns an error number into its text by position: kNoFile is 1 and gives the second entry, so the
// table must keep the order of ErrorCode. The value is unsigned, so one comparison sends every
// number from 9 up to the fallback.
std::string_view ErrorMessage(ErrorCode code) {
  // The texts are the program's own, spelling included.
  static constexpr std::array<std::string_view, 9> kMessages = {
      "Can't find directory.",
      "Can't find file.",
      "Can't move map - may aready exist there.",
      "Can't delete one or more files of the map",
      "Can't delete or move TVK's maps",
      "Can't find \"kavro.exe\" within your Wyldrun directory",
      "Backup must be on the same drive as the Wyldrun directory",
      "Could not create backup directory",
      "Can't find the map.  Please use the refresh button",
  };
  if (const auto index = static_cast<unsigned>(code); index < kMessages.size()) {
    return kMessages[index];
  }
  return "An unknown error occured";
}

}  // namespace vexim
