# Brotli: libcurl decodes "br" answers with it, and the tests encode them.
part_sources=(brotli=1.0.9-2)
part_needs=()

part_build() {
  cmake_part "$src/brotli-1.0.9" -DBUILD_TESTING=OFF -DBROTLI_BUNDLED_MODE=OFF
}
