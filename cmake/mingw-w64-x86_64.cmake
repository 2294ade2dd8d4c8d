# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the -posix compilers: the core
# uses std::thread, which the win32-threads ones lack). Programs built here run through wine,
# so that CTest and the test discovery can start them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXIM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXIM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXIM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXIM_MINGW_TRIPLET}-windres)

# Libraries and packages come from the MinGW tree and from the prefixes the build is given,
# never from the Linux system; programs (wine among them) from the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${VEXIM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config would otherwise offer the Linux system's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VEXIM_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Everything linked in, the C++ and thread libraries too, so that wine (or a bare Windows)
# needs no DLL beside the program but the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(VEXIM_WINE NAMES wine wine64)
if(VEXIM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXIM_WINE})
endif()
