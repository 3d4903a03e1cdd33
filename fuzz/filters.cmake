# The MP4 parser filter's byte helpers on arbitrary samples: start-code
# conversion with every NAL length size, the PCM interleave and the decoder
# configuration lookup. Seeds: corpus/filters_mp4bytes.
hlx_fuzz_target(filters_mp4bytes_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../libs/filters/tests/Mp4SampleBytesFuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../libs/filters/Mp4SampleBytes.cpp)
