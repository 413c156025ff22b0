# Cross-compiles the Windows dependencies with Debian's MinGW-w64, POSIX-threads flavour, for
# the target triple in the environment variable TEVROK_DEPS_TRIPLE (x86_64-w64-mingw32 for the
# 64-bit edition, i686-w64-mingw32 for the Windows 7 one).
# The parts a dependency builds on (brotli for curl, say) are found through the folders listed
# in the environment variable TEVROK_DEPS_FIND_ROOT; the environment, unlike a -D setting,
# reaches CMake's try_compile projects too.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED ENV{TEVROK_DEPS_TRIPLE})
  message(FATAL_ERROR "TEVROK_DEPS_TRIPLE names no target triple (scripts/build-windows sets it)")
endif()
set(tevrok_triple "$ENV{TEVROK_DEPS_TRIPLE}")
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${tevrok_triple}")

set(CMAKE_C_COMPILER ${tevrok_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tevrok_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tevrok_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tevrok_triple})
if(DEFINED ENV{TEVROK_DEPS_FIND_ROOT})
  string(REPLACE ":" ";" tevrok_deps_find_root "$ENV{TEVROK_DEPS_FIND_ROOT}")
  list(PREPEND CMAKE_FIND_ROOT_PATH ${tevrok_deps_find_root})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Source file names compiled in (assert's and Qt's __FILE__) name the source as it lies in the
# temporary build folder TEVROK_DEPS_BUILD_FOLDER, relative to it, never a folder of the machine.
if(DEFINED ENV{TEVROK_DEPS_BUILD_FOLDER})
  set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=$ENV{TEVROK_DEPS_BUILD_FOLDER}/=")
  set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=$ENV{TEVROK_DEPS_BUILD_FOLDER}/=")
endif()
