# Analysis by the information manager of 200 small clips of each kind (MP4
# around an ffmpeg-encoded stream, raw movie, still): milliseconds per clip
# and how many times one analysis opens the clip's file.
hlx_benchmark(mediainfo_analyze_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mediainfo_analyze.cpp
          ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp
  LIBS hlx_mediainfo_manager hlx_test_jpeg hlx_test_maker hlx_test_klv hlx_test_boxes ${CMAKE_DL_LIBS})
target_compile_definitions(mediainfo_analyze_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
# The file-open counter below replaces open() for the dlopened metadata core
# too, so the program exports it.
target_link_options(mediainfo_analyze_bench PRIVATE -rdynamic)
add_dependencies(mediainfo_analyze_bench ipTovinMXK)
