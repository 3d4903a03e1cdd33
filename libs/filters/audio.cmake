# The audio filters' shared base and the MP4 parser's audio decoder over
# the codec library's AAC decoder.
target_sources(hlx_tvrflts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TVRAudioTransformFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AACDecoder.cpp)
target_link_libraries(hlx_tvrflts PUBLIC hlx_codec_objects)

if(HALVISTA_TESTS)
  # The decoder after the MP4 parser in graphs, with a recording renderer:
  # streaming threads, seeks and flushes, so these run again under
  # ThreadSanitizer too.
  hlx_test(tvrflts_audio_tests LABEL "TVRFlts;tsan"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/audio/AacDecoderTest.cpp
    LIBS hlx_tvrflts hlx_test_movies hlx_test_recording hlx_platform_dshow)
  add_dependencies(tvrflts_audio_tests ipTovinMXK)

  # The same graphs ending in the PulseAudio renderer, against a private
  # server of the test's own (the audio layer's test helper), recorded from
  # its null sink's monitor.
  pkg_check_modules(HLX_TVRFLTS_PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
  hlx_test(tvrflts_audio_pulse_tests LABEL TVRFlts
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/audio/AacPulseTest.cpp
            ${CMAKE_SOURCE_DIR}/platform/audio/tests/PrivatePulseServer.cpp
    LIBS hlx_tvrflts hlx_test_movies hlx_platform_audio hlx_platform_dshow hlx_platform_fs
         PkgConfig::HLX_TVRFLTS_PULSE_SIMPLE)
  add_dependencies(tvrflts_audio_pulse_tests ipTovinMXK)
endif()
