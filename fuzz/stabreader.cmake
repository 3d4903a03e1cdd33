# The frame reader's length-prefix conversion and the synchronous decoder's
# feeding under libFuzzer, with the sample entry readers it builds its
# parameter header with. Seeds: corpus/stabreader_feed.
get_target_property(stabreader_bitstream_dir hlx_container_bitstream SOURCE_DIR)
get_target_property(stabreader_bitstream_sources hlx_container_bitstream SOURCES)
list(TRANSFORM stabreader_bitstream_sources PREPEND ${stabreader_bitstream_dir}/)
hlx_fuzz_target(stabreader_feed_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stabreader_feed.cpp ${CMAKE_SOURCE_DIR}/libs/stabreader/SyncDecoder.cpp
          ${stabreader_bitstream_sources})
hlx_fuzz_compile_in(stabreader_feed_fuzz hlx_container hlx_platform_dynlib hlx_platform_text Threads::Threads)

# The frame reader's source splitter under libFuzzer: arbitrary bytes opened
# as an MP4 and as a raw movie, the first frames' samples read and their
# acquisition items taken; the metadata core it loads by path is built with
# the same instrumentation. Seeds: corpus/stabreader_splitter.
get_target_property(stabreader_dir hlx_stabreader SOURCE_DIR)
hlx_fuzz_target(stabreader_splitter_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stabreader_splitter.cpp ${stabreader_dir}/SplitterForParamCreator.cpp)
hlx_fuzz_compile_in(stabreader_splitter_fuzz hlx_container hlx_klv hlx_mediainfo_records hlx_foundation
  PNXInformationManagerDLL PNXMXKManagerDLL hlx_platform_text)
target_compile_definitions(stabreader_splitter_fuzz PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
hlx_fuzz_load_outside(stabreader_splitter_fuzz ipTovinMXK)

# Writes the seed corpus (fuzz/corpus/stabreader_splitter).
add_executable(stabreader_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/stabreader_splitter.cpp)
target_compile_definitions(stabreader_fuzz_seeds PRIVATE HLX_STABREADER_WRITE_SEEDS)
target_link_libraries(stabreader_fuzz_seeds PRIVATE hlx_test_krx)
set_target_properties(stabreader_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)

# Writes seeds for corpus/stabreader_feed.
add_executable(stabreader_feed_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/stabreader_feed.cpp)
target_compile_definitions(stabreader_feed_fuzz_seeds PRIVATE HLX_STABREADER_FEED_WRITE_SEEDS)
target_link_libraries(stabreader_feed_fuzz_seeds PRIVATE hlx_test_boxes)
set_target_properties(stabreader_feed_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
