# cpp-httplib for the tests' loopback servers, used as a single header (Debian's package
# splits it into a header and a Linux shared library). Plain HTTP with gzip and brotli, as the
# tests' servers answer; no OpenSSL for Windows here.
part_sources=(cpp-httplib=0.11.4+ds-1+deb12u1)
part_needs=(brotli)

part_build() {
  cmake_part "$src/cpp-httplib-0.11.4+ds" -DHTTPLIB_COMPILE=OFF \
    -DHTTPLIB_USE_OPENSSL_IF_AVAILABLE=OFF -DHTTPLIB_REQUIRE_ZLIB=ON -DHTTPLIB_REQUIRE_BROTLI=ON
  # The program's build finds it with pkg-config, under the name Debian gives it.
  mkdir -p "$dest$neutral_prefix/lib/pkgconfig"
  cat >"$dest$neutral_prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$neutral_prefix
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP server and client library (single header)
Version: 0.11.4
Requires: zlib, libbrotlicommon, libbrotlidec, libbrotlienc
Libs: -lws2_32
Cflags: -I\${includedir} -DCPPHTTPLIB_ZLIB_SUPPORT -DCPPHTTPLIB_BROTLI_SUPPORT
PC
}
