#pragma once

// What the fuzz targets share beside the test doubles: a check that stops the run loudly.

#include <cstdio>
#include <cstdlib>

namespace vexim::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace vexim::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::vexim::fuzz::Fail(#condition, __FILE__, __LINE__))
