# RGB24 to NV12 of one 4096 x 2048 frame: our converter on one thread per
# path and on a pool of eight workers, beside single-threaded libswscale.
pkg_check_modules(MP4MUX_CONVERT_BENCH_SWS REQUIRED IMPORTED_TARGET libswscale libavutil)
hlx_benchmark(mp4mux_convert_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/mp4mux_convert.cpp
  LIBS hlx_mp4mux_convert PkgConfig::MP4MUX_CONVERT_BENCH_SWS)
