// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "library_fixture.h"

namespace vexim::testing {
namespace {

// Checks the text that goes with each error code, and that a raised error reaches the user
// interface with its code and its owner. The first test calls ErrorMessage directly; the second
// goes through RaiseError and reads back what the user interface recorded.
TEST(ErrorMessageTest, TextsStandAsTheyAre) {
  // Codes 0 to 8 have a text of their own; 9, 255 and the largest unsigned value must all give the
  // general one.
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {0, "Can't find directory."},
      {1, "Can't find file."},
      {2, "Can't move map - may aready exist there."},
      {3, "Can't delete one or more files of the map"},
      {4, "Can't delete or move TVK's maps"},
      {5, "Can't find \"kavro.exe\" within your Wyldrun directory"},
      {6, "Backup must be on the same drive as the Wyldrun directory"},
      {7, "Could not create backup directory"},
      {8, "Can't find the map.  Please use the refresh button"},
      {9, "An unknown error occured"},
      {255, "An unknown error occured"},
      {static_cast<unsigned>(-1), "An unknown error occured"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(ErrorMessage(static_cast<ErrorCode>(code)), text) << code;
  }
}

class RaiseErrorTest : public LibraryTest {};

TEST_F(RaiseErrorTest, OwnerTravelsWithTheMessage) {
  RaiseError(library, ErrorOwner::kSetup, ErrorCode::kOtherDrive);
  RaiseError(library, ErrorOwner::kNone, ErrorCode::kCannotMakeBackup);
  // Errors are listed in the order raised, each as numbers: kOtherDrive is 6 and kSetup 3.
  EXPECT_EQ(userInterface.Errors(),
            (std::vector<std::string>{"error 6 owner 3", "error 7 owner 0"}));
}

}  // namespace
}  // namespace vexim::testing
