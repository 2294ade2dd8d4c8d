# SPDX-License-Identifier: GPL-3.0-or-later
# Settings every target of the project shares: language level, warnings, sanitizers.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(VEXIM_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(VEXIM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(vexim_common INTERFACE)
if(MSVC)
  target_compile_options(vexim_common INTERFACE /W4 /permissive- /utf-8)
  if(VEXIM_WARNINGS_AS_ERRORS)
    target_compile_options(vexim_common INTERFACE /WX)
  endif()
else()
  target_compile_options(vexim_common INTERFACE -Wall -Wextra -Wpedantic)
  if(VEXIM_WARNINGS_AS_ERRORS)
    target_compile_options(vexim_common INTERFACE -Werror)
  endif()
endif()
if(VEXIM_SANITIZE AND MSVC)
  target_compile_options(vexim_common INTERFACE /fsanitize=address)
elseif(VEXIM_SANITIZE)
  target_compile_options(vexim_common INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vexim_common INTERFACE -fsanitize=address,undefined)
endif()
