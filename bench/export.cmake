# A movie export through the export manager beside ffmpeg's bare decode,
# scale and libx264 at the same settings, and ffmpeg with its v360 filter.
if(TARGET export_harness)
  hlx_benchmark(export_movie_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_movie.cpp LIBS hlx_test_export_run HLXMP4Multiplexer HLXCodec)
  target_compile_definitions(export_movie_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
  add_dependencies(export_movie_bench export_harness)
endif()
