# The win7 edition's toolchain (32-bit, Windows 7 SP1 and later, Qt 5.15).
set(TEVROK_WINDOWS_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
