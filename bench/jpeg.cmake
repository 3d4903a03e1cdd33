# Reading a 24-megapixel Adobe RGB still, with and without matching to sRGB,
# and saving one, through the JPEG library over the core and colour library
# stand-ins; beside them libjpeg-turbo's own decode and encode of the same
# pixels, and that encode with its bytes put in place as a file the way a
# save puts its file in place.
pkg_check_modules(JPEG_BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
hlx_benchmark(jpeg_read_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_read.cpp
  LIBS PNXJPEGDLL PNXMXKManagerDLL hlx_test_jpeg hlx_platform_fs PkgConfig::JPEG_BENCH_TURBOJPEG)
target_compile_definitions(jpeg_read_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
add_dependencies(jpeg_read_bench ipTovinMXK Klr32P)
