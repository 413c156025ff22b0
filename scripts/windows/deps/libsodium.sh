# libsodium, for checking the signature of a downloaded update. Debian's source carries no
# generated configure script, hence autoreconf.
part_sources=(libsodium=1.0.18-1+deb12u1)
part_needs=()
part_key_extra="$(autoreconf --version | sed -n 1p); $(automake --version | sed -n 1p); $(libtoolize --version | sed -n 1p)"

part_build() {
  local s="$src/libsodium-1.0.18"
  (cd "$s" && autoreconf -fi) >"$work/autoreconf.log" 2>&1 || { tail -n 30 "$work/autoreconf.log"; return 1; }
  mkdir -p "$work/build"
  (cd "$work/build" && "$s/configure" --host="$triple" --prefix="$neutral_prefix" \
    --enable-shared --disable-static \
    CC="$triple-gcc-posix" CFLAGS="-O2 -ffile-prefix-map=$TEVROK_DEPS_BUILD_FOLDER/=") >"$work/configure.log" 2>&1 ||
    { tail -n 30 "$work/configure.log"; return 1; }
  make -C "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log"; return 1; }
  make -C "$work/build" install DESTDIR="$dest" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log"; return 1; }
}
