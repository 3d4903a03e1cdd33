# The movie export's start over 200 fixture clips with side-cars (the
# manager faked), beside its peer: one information-manager read and one
# side-car parse per clip.
hlx_benchmark(exportui_video_start_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exportui_video_start.cpp
          ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp
  LIBS hlx_exportui_video hlx_shell_startup hlx_test_jpeg hlx_test_maker hlx_test_klv hlx_test_boxes
       hlx_mediainfo_tables PNXMXKManagerDLL)
target_compile_definitions(exportui_video_start_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
add_dependencies(exportui_video_start_bench ipTovinMXK)
