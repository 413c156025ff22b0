# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake or
# cmake/mingw-w64-i686.cmake) against the Windows dependencies that scripts/build-windows builds
# into a prefix of their own: Qt, libcurl, libsodium, brotli and, for the tests, cpp-httplib.
# Two editions: x64 (Qt 6, 64-bit Windows 10 1809 and later) and win7 (Qt 5.15, 32-bit, Windows 7
# SP1 and later on 32- and 64-bit Windows).
set(TEVROK_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows dependencies (scripts/build-windows builds it)")
if(NOT IS_DIRECTORY "${TEVROK_WINDOWS_DEPS}")
  message(FATAL_ERROR "TEVROK_WINDOWS_DEPS must name the prefix of the Windows dependencies, not \"${TEVROK_WINDOWS_DEPS}\"")
endif()
set(TEVROK_WINDOWS_EDITION x64 CACHE STRING "The Windows edition: x64 (Qt 6, Windows 10 1809+) or win7 (Qt 5.15, Windows 7 SP1+, 32-bit)")
set_property(CACHE TEVROK_WINDOWS_EDITION PROPERTY STRINGS x64 win7)
# How the programs' version information, the about box and the installer name each edition.
set(TEVROK_EDITION_LABEL_x64 "64 位版")
set(TEVROK_EDITION_LABEL_win7 "Windows 7 版")
if(TEVROK_WINDOWS_EDITION STREQUAL "x64")
  set(tevrok_edition_triple x86_64-w64-mingw32)
  # The oldest Windows the edition runs on: Windows 10 (Qt 6's floor is its version 1809).
  set(tevrok_windows_floor 0x0A00)
  set(TEVROK_WINE_ARCH win64)
  set(TEVROK_WINE_VERSION "")
elseif(TEVROK_WINDOWS_EDITION STREQUAL "win7")
  set(tevrok_edition_triple i686-w64-mingw32)
  set(tevrok_windows_floor 0x0601)
  set(TEVROK_WINE_ARCH win32)
  set(TEVROK_WINE_VERSION win7)
  # Its online update takes the builds of its own edition from the update location.
  set(TEVROK_UPDATE_FILE Tevrok-win7.exe)
else()
  message(FATAL_ERROR "TEVROK_WINDOWS_EDITION must be x64 or win7, not \"${TEVROK_WINDOWS_EDITION}\"")
endif()
set(TEVROK_EDITION_LABEL "${TEVROK_EDITION_LABEL_${TEVROK_WINDOWS_EDITION}}")
if(NOT TEVROK_WINDOWS_TRIPLE STREQUAL tevrok_edition_triple)
  message(FATAL_ERROR "The ${TEVROK_WINDOWS_EDITION} edition is built for ${tevrok_edition_triple}; "
                      "this toolchain builds for \"${TEVROK_WINDOWS_TRIPLE}\"")
endif()
# The toolchain file adds the prefix to the search paths and names the host tools.
# pkg-config answers for the Windows libraries only, never the machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${TEVROK_WINDOWS_DEPS}/lib/pkgconfig:/usr/${TEVROK_WINDOWS_TRIPLE}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# _WIN32_WINNT keeps the Windows headers to what the edition's oldest Windows has. UNICODE makes
# the plain Win32 names the "W" functions.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=${tevrok_windows_floor} WIN32_LEAN_AND_MEAN NOMINMAX)

# The MinGW runtime DLLs the programs need beside them (and Wine on its path for the tests).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE tevrok_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE tevrok_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(tevrok_gcc_runtime ${tevrok_libstdcxx} DIRECTORY)
get_filename_component(tevrok_pthread_runtime ${tevrok_winpthread} DIRECTORY)
if(NOT EXISTS ${tevrok_libstdcxx} OR NOT EXISTS ${tevrok_winpthread})
  message(FATAL_ERROR "The MinGW runtime DLLs are not where the compiler says: ${tevrok_libstdcxx} ${tevrok_winpthread}")
endif()
set(TEVROK_WINDOWS_RUNTIME_FOLDERS ${TEVROK_WINDOWS_DEPS}/bin ${tevrok_gcc_runtime} ${tevrok_pthread_runtime})

# Test programs run under Wine, in one Wine prefix per CTest run, through wine-run.
set(TEVROK_WINEPATH)
foreach(runtime_folder ${TEVROK_WINDOWS_RUNTIME_FOLDERS})
  string(REPLACE "/" "\\" windows_folder "Z:${runtime_folder}")
  list(APPEND TEVROK_WINEPATH "${windows_folder}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TEVROK_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TEVROK_WINE_RUN})

# Wine takes its code page from the Unix locale, and needs that locale to exist for its file
# names, so a zh_CN.UTF-8 locale is compiled into the build folder (LOCPATH) instead of into
# the system.
find_program(TEVROK_LOCALEDEF localedef)
if(TEVROK_LOCALEDEF AND EXISTS /usr/share/i18n/locales/zh_CN)
  set(tevrok_locale ${CMAKE_BINARY_DIR}/locale/zh_CN.UTF-8)
  add_custom_command(OUTPUT ${tevrok_locale}/LC_CTYPE
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale
    # localedef may exit non-zero over warnings about the locale's sources; the locale is
    # made when its LC_CTYPE is there.
    COMMAND sh -c "\"$0\" -i zh_CN -f UTF-8 \"$1\" || test -f \"$1/LC_CTYPE\"" ${TEVROK_LOCALEDEF} ${tevrok_locale}
    VERBATIM)
  add_custom_target(tevrok_wine_locale ALL DEPENDS ${tevrok_locale}/LC_CTYPE)
endif()
