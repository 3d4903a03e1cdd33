# The information manager (movie and still managers, maker-tag queries,
# time code, common metadata) on arbitrary files, with the manager and
# everything it links compiled in, and the metadata core it loads by path
# built with the same instrumentation. Seeds: corpus/mediainfo_manager.
hlx_fuzz_target(mediainfo_manager_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/mediainfo_manager.cpp)
hlx_fuzz_compile_in(mediainfo_manager_fuzz hlx_mediainfo_manager)
target_compile_definitions(mediainfo_manager_fuzz PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
hlx_fuzz_load_outside(mediainfo_manager_fuzz ipTovinMXK)

# Writes the seed corpus (fuzz/corpus/mediainfo_manager).
add_executable(mediainfo_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/mediainfo_manager.cpp
  ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp)
target_compile_definitions(mediainfo_fuzz_seeds PRIVATE HLX_MEDIAINFO_WRITE_SEEDS)
target_link_libraries(mediainfo_fuzz_seeds PRIVATE hlx_test_movies hlx_test_maker hlx_test_klv hlx_test_jpeg
  hlx_test_boxes hlx_mediainfo_tables)
set_target_properties(mediainfo_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
