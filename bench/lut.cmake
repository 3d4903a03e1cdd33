# Conversion speed of PNXLUTUtil on 8K frames, whole and sliced over workers,
# beside libswscale's conversion of the same frames and a plain copy of the
# same input and output bytes.
pkg_check_modules(LUT_BENCH_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
hlx_benchmark(lut_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lut_convert.cpp
  LIBS hlx_lut_objects hlx_foundation PkgConfig::LUT_BENCH_SWSCALE)
