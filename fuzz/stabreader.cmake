# The frame reader's length-prefix conversion and the synchronous decoder's
# feeding under libFuzzer, with the sample entry readers it builds its
# parameter header with. Seeds: corpus/stabreader_feed.
get_target_property(stabreader_bitstream_dir hlx_container_bitstream SOURCE_DIR)
get_target_property(stabreader_bitstream_sources hlx_container_bitstream SOURCES)
list(TRANSFORM stabreader_bitstream_sources PREPEND ${stabreader_bitstream_dir}/)
hlx_fuzz_target(stabreader_feed_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stabreader_feed.cpp ${CMAKE_SOURCE_DIR}/libs/stabreader/SyncDecoder.cpp
          ${stabreader_bitstream_sources}
  LIBS hlx_container hlx_platform_dynlib hlx_platform_text Threads::Threads)
