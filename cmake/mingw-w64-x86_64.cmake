# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which
# has std::thread and friends).
#
# TEVROK_WINDOWS_DEPS names the prefix of the Windows dependencies (Qt, libcurl, libsodium,
# brotli, cpp-httplib) that scripts/build-windows builds; the program's build finds them
# there. Qt's host tools (moc, rcc, uic) are Debian's own Qt of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(CMAKE_C_COMPILER NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES x86_64-w64-mingw32-windres)

# try_compile projects read this file again; they see the prefix only through this list.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEVROK_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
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
