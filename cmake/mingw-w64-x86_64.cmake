# The x64 edition's toolchain (64-bit Windows 10 1809 and later, Qt 6).
set(TEVROK_WINDOWS_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
