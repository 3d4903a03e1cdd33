# The MP4 parser filter's byte helpers on arbitrary samples: start-code
# conversion with every NAL length size, the PCM interleave and the decoder
# configuration lookup. Seeds: corpus/filters_mp4bytes.
hlx_fuzz_target(filters_mp4bytes_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../libs/filters/tests/Mp4SampleBytesFuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../libs/filters/Mp4SampleBytes.cpp)

# The playback filters' source side on arbitrary MP4 and raw files: the
# filters' container front end, both stream managers, both parser filters'
# loads and the raw companion, with what they link compiled in; the raw SDK
# and the metadata core, which they load by path, are built with the same
# instrumentation (hlx_fuzz_load_outside). Seeds: corpus/filters_sources.
set(filters_source_side CmtLock.cpp TVRFltsTrace.cpp FrameKind.cpp CMediaSampleQueue.cpp RawFramePayload.cpp
  KRXStatic.cpp CDeliverThread.cpp VppParserUtil.cpp MeasureReport.cpp Mp4SampleBytes.cpp MP4StreamManager.cpp
  ParserSourceFilter.cpp TVRParserOutputPin.cpp TVRParseFilter.cpp CRawStreamManager.cpp CRawParserOutputPin.cpp
  CRawAudioOutputPin.cpp CRawParseFilter.cpp)
list(TRANSFORM filters_source_side PREPEND ${CMAKE_SOURCE_DIR}/libs/filters/)
hlx_fuzz_target(filters_sources_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/filters_sources.cpp ${filters_source_side})
hlx_fuzz_compile_in(filters_sources_fuzz hlx_container hlx_container_bitstream hlx_container_maker
  PNXInformationManagerDLL hlx_mediainfo_records hlx_platform_dshow hlx_platform_com hlx_platform_dynlib
  hlx_platform_debug hlx_platform_text hlx_platform_sysinfo hlx_foundation hlx_krxsdk_table hlx_media_objects
  Threads::Threads)
target_compile_definitions(filters_sources_fuzz PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
hlx_fuzz_load_outside(filters_sources_fuzz KrxSdk cudart64_110 iomp5md qrxdec ipTovinMXK)

# Writes the seed corpus (fuzz/corpus/filters_sources).
add_executable(filters_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/filters_sources.cpp)
target_compile_definitions(filters_fuzz_seeds PRIVATE HLX_FILTERS_WRITE_SEEDS)
target_link_libraries(filters_fuzz_seeds PRIVATE hlx_test_krx)
set_target_properties(filters_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
