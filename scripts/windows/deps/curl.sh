# libcurl with Schannel: Windows' own TLS and certificate store. No CA file or folder is
# compiled in (curl would otherwise bake in a path of the build machine); zlib from Debian's
# MinGW package and brotli decode compressed answers. Only the library is built: Debian's
# patches change curl's autotools files, not its CMake build.
part_sources=(curl=7.88.1-10+deb12u15)
part_needs=(brotli)

part_build() {
  cmake_part "$src/curl-7.88.1" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_ZLIB=ON -DCURL_BROTLI=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}
