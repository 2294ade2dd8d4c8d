# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling shared libraries for 64-bit Windows with Debian's MinGW-w64 -posix compilers:
# the toolchain that Qt and libarchive are built with for the Windows program. Unlike the core's
# toolchain it links nothing statically, as Qt's DLLs and the program must share one C++ runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXIM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXIM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXIM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXIM_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEXIM_MINGW_TRIPLET} ${VEXIM_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VEXIM_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(VEXIM_WINE NAMES wine wine64)
if(VEXIM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXIM_WINE})
endif()
