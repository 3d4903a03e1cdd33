# Reading a 24-megapixel Adobe RGB still, with and without matching to sRGB,
# through the JPEG library over the core and colour library stand-ins.
hlx_benchmark(jpeg_read_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_read.cpp
  LIBS PNXJPEGDLL PNXMXKManagerDLL hlx_test_jpeg)
target_compile_definitions(jpeg_read_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
add_dependencies(jpeg_read_bench ipTovinMXK Klr32P)
