# Qt 5.15 for the Windows 7 edition (32-bit): Core, Gui, Widgets, Sql (SQLite and ODBC
# drivers) and Test, with the windows, offscreen and minimal platform plugins and the windows
# vista style, as the Qt 6 recipe builds them; Qt 5.15 is the last Qt that runs on Windows 7.
# Qt 5 is configured with configure and qmake for the win32-g++ target. Its host tools (qmake,
# moc, rcc, uic) are built for this machine by the same build and installed in the part's bin/,
# where Qt's CMake files look for them. What the program does not use is left out to keep the
# build short: the network, xml, concurrent, printing, D-Bus and OpenGL modules, the other SQL
# drivers, JPEG. Debian's source leaves out the tablet library's headers (wintab), so tablet
# events are off.
part_sources=(qtbase-opensource-src=5.15.8+dfsg-11+deb12u3 sqlite3=3.40.1-2+deb12u2)
part_needs=()

part_build() {
  local qt="$src/qtbase-opensource-src-5.15.8+dfsg"

  sqlite_amalgamation "$src/sqlite3-3.40.1" "$qt/src/3rdparty/sqlite" || return 1

  # The compilers by their POSIX-threads names; the other binutils by the triple's prefix.
  mkdir -p "$work/build"
  (cd "$work/build" && "$qt/configure" -prefix "$neutral_prefix" \
    -xplatform win32-g++ -device-option CROSS_COMPILE="$triple-" \
    "QMAKE_CC=$triple-gcc-posix" "QMAKE_CXX=$triple-g++-posix" \
    "QMAKE_LINK=$triple-g++-posix" "QMAKE_LINK_C=$triple-gcc-posix" \
    "QMAKE_CFLAGS+=-ffile-prefix-map=$TEVROK_DEPS_BUILD_FOLDER/=" \
    "QMAKE_CXXFLAGS+=-ffile-prefix-map=$TEVROK_DEPS_BUILD_FOLDER/=" \
    -opensource -confirm-license -release -shared -nomake examples -nomake tests \
    -no-opengl -no-angle -no-direct2d -no-feature-vulkan -no-dbus -no-icu -no-openssl \
    -no-feature-tabletevent \
    -no-feature-network -no-feature-xml -no-feature-concurrent -no-feature-printer \
    -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz \
    -sql-sqlite -qt-sqlite -sql-odbc -no-sql-psql -no-sql-mysql -no-sql-oci -no-sql-ibase \
    -no-sql-db2 -no-sql-tds -no-sql-sqlite2) >"$work/configure.log" 2>&1 ||
    { tail -n 60 "$work/configure.log"; return 1; }
  make -C "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
    { grep -E -m 20 -B 2 -A 6 'error:|Error [0-9]|undefined reference' "$work/build.log"; return 1; }
  make -C "$work/build" install INSTALL_ROOT="$dest" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log"; return 1; }
}
