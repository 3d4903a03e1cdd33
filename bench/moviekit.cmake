# The movie kit's hand-over cost: a null chain beside a bare two-thread hand-off.
hlx_benchmark(moviekit_chain_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/moviekit_chain.cpp LIBS hlx_moviekit)
# The decode road beside libavcodec decoding the same packets.
pkg_check_modules(MOVIEKIT_DECODE_BENCH_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
hlx_benchmark(moviekit_decode_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/moviekit_decode.cpp
  LIBS hlx_moviekit_decode hlx_test_movies hlx_platform_fs PkgConfig::MOVIEKIT_DECODE_BENCH_AV)
target_compile_definitions(moviekit_decode_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
add_dependencies(moviekit_decode_bench mc_dec_avc mc_dec_hevc)
# The pixel converter's NV12 and X210 conversions to RGB48 beside
# libswscale with the same thread count.
pkg_check_modules(MOVIEKIT_CONVERT_BENCH_SWS REQUIRED IMPORTED_TARGET libswscale libavutil)
hlx_benchmark(moviekit_convert_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/moviekit_convert.cpp
  LIBS hlx_moviekit_pixels PkgConfig::MOVIEKIT_CONVERT_BENCH_SWS)
# The transform task's step beside a bare ConvertImage of the same frame.
hlx_benchmark(moviekit_transform_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/moviekit_transform.cpp
  ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp
  LIBS hlx_moviekit_transform hlx_test_jpeg hlx_test_maker hlx_test_klv hlx_test_boxes hlx_mediainfo_tables
       PNXMXKManagerDLL)
target_compile_definitions(moviekit_transform_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
add_dependencies(moviekit_transform_bench ipTovinMXK)
