# Qt 6 for Windows: Core, Gui, Widgets, Sql (SQLite and ODBC drivers) and Test, with the
# windows, offscreen and minimal platform plugins and the windows vista style. What the
# program does not use is left out to keep the build short. The host tools (moc, rcc, uic)
# are Debian's own Qt of the same version, through QT_HOST_PATH. Direct2D stays on: the windows
# platform plugin's DirectWrite font database is built only with it.
part_sources=(qt6-base=6.4.2+dfsg-10 sqlite3=3.40.1-2+deb12u2)
part_needs=()
part_key_extra="host Qt $(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null)"

part_build() {
  local qt="$src/qt6-base-6.4.2+dfsg"

  sqlite_amalgamation "$src/sqlite3-3.40.1" "$qt/src/3rdparty/sqlite" || return 1

  cmake -S "$qt" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$neutral_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DBUILD_WITH_PCH=ON \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_icu=OFF \
    -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF -DFEATURE_sql_odbc=ON \
    -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_oci=OFF \
    -DFEATURE_sql_ibase=OFF -DFEATURE_sql_db2=OFF \
    -DFEATURE_style_fusion=ON -DFEATURE_style_windows=ON -DFEATURE_style_windowsvista=ON \
    >"$work/configure.log" 2>&1 || { tail -n 60 "$work/configure.log"; return 1; }
  cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
    { grep -E -m 20 -A 4 '^FAILED|error:|undefined reference' "$work/build.log"; return 1; }
  DESTDIR="$dest" cmake --install "$work/build" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log"; return 1; }
}
