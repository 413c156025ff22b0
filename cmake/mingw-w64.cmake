# Cross-compiles for Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which has
# std::thread and friends), for the target triple TEVROK_WINDOWS_TRIPLE that the edition's
# toolchain file (mingw-w64-x86_64.cmake, mingw-w64-i686.cmake) sets before it includes this one.
#
# TEVROK_WINDOWS_DEPS names the prefix of the Windows dependencies (Qt, libcurl, libsodium,
# brotli, cpp-httplib) that scripts/build-windows builds; the program's build finds them
# there. Qt 6's host tools (moc, rcc, uic) are Debian's own Qt of the same version; Qt 5's are
# built with it, into the prefix.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${TEVROK_WINDOWS_TRIPLE}")

find_program(CMAKE_C_COMPILER NAMES ${TEVROK_WINDOWS_TRIPLE}-gcc-posix ${TEVROK_WINDOWS_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TEVROK_WINDOWS_TRIPLE}-g++-posix ${TEVROK_WINDOWS_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TEVROK_WINDOWS_TRIPLE}-windres)

# try_compile projects read this file again; they see the prefix only through this list.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEVROK_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${TEVROK_WINDOWS_TRIPLE})
if(TEVROK_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TEVROK_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${TEVROK_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
  execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE tevrok_host_multiarch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(QT_HOST_PATH_CMAKE_DIR ${QT_HOST_PATH}/lib/${tevrok_host_multiarch}/cmake)
endif()
