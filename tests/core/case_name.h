// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Table-driven tests are named after each case's `what`, so that a failure says which case.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace vexim::testing {

// For INSTANTIATE_TEST_SUITE_P: the case's `what` with every byte but a letter or a digit
// turned into '_', as test names allow.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name;
    for (char ch : std::string_view(info.param.what)) {
      name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
    }
    return name;
  }
};

}  // namespace vexim::testing
