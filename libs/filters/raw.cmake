# The raw movie's source side: the raw stream manager over the container
# front end, the raw parser filter with its video, audio and timecode pins,
# and the raw audio filter on the audio filters' shared base.
target_sources(hlx_tvrflts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CRawStreamManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRawParserOutputPin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRawAudioOutputPin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRawParseFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRawAudioFilter.cpp)

if(HALVISTA_TESTS)
  # The stream manager on KRX clips of the fixture writer, with the raw-SDK
  # stand-in loaded from the binaries' folder.
  hlx_test(tvrflts_raw_tests LABEL TVRFlts
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/raw/RawStreamManagerTest.cpp
    LIBS hlx_tvrflts hlx_test_krx hlx_test_movies hlx_platform_dynlib)
  add_dependencies(tvrflts_raw_tests KrxSdk ipTovinMXK)

  # The raw parser and the raw audio filter in graphs: streaming threads,
  # seeks, flushes and quality messages, so these run again under
  # ThreadSanitizer too.
  hlx_test(tvrflts_raw_graph_tests LABEL "TVRFlts;tsan"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/raw/RawParserGraphTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/raw/RawAudioTest.cpp
    LIBS hlx_tvrflts hlx_test_krx hlx_test_movies hlx_test_recording hlx_platform_dshow hlx_platform_dynlib)
  add_dependencies(tvrflts_raw_graph_tests KrxSdk ipTovinMXK)
endif()
