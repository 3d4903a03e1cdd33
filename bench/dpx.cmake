# DPX exporter: frame files of 10 and 16 bits written to /dev/shm, beside a
# memcpy of the same pixel bytes. The 8K frames run only with
# HLX_DPX_BENCH_FULL=1.
hlx_benchmark(dpx_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dpx_write.cpp
  LIBS HLXDPXExporter hlx_media_objects PNXMXKManagerDLL hlx_test_jpeg hlx_test_boxes)
target_compile_definitions(dpx_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
add_dependencies(dpx_bench ipTovinMXK)
