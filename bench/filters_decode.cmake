# The playback filters' decode (parser and movie decoder filter) beside
# ffmpeg with the same thread count, and the LUT filter's conversion on one
# worker beside single-threaded libswscale.
if(TARGET hlx_tvrflts)
  pkg_check_modules(FILTERS_DECODE_BENCH_SWS REQUIRED IMPORTED_TARGET libswscale libavutil)
  hlx_benchmark(filters_decode_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/filters_decode.cpp
    LIBS hlx_tvrflts hlx_test_movies hlx_platform_fs PkgConfig::FILTERS_DECODE_BENCH_SWS)
  add_dependencies(filters_decode_bench mc_dec_avc mc_dec_hevc ipTovinMXK)
  # The decoder filter loads the decoder libraries from beside the program only.
  foreach(codec avc hevc)
    add_custom_command(TARGET filters_decode_bench POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${HLX_BIN_DIR}/libmc_dec_${codec}.so
              $<TARGET_FILE_DIR:filters_decode_bench>/libmc_dec_${codec}.so)
  endforeach()
endif()
