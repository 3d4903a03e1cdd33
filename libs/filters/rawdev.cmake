# The raw movie's development side: the raw decompress filter with its
# decode thread over the raw-movie SDK, and the raw developer filter with
# its development step and apply thread.
target_sources(hlx_tvrflts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CRawDecompressor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRawDecodeThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRawDecompressFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRawDevelop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRawDevelopFilter.cpp)
# The developer asks the transform library for a clip's lens block.
target_link_libraries(hlx_tvrflts PUBLIC HLXOptraDLL)

if(HALVISTA_TESTS)
  # The filters in graphs behind the raw parser on KRX clips, with the
  # stand-in SDK (scripted failures in front of it) loaded from the binaries'
  # folder, and the decode and apply threads on samples of the tests' own:
  # threads meet here, so these run again under ThreadSanitizer.
  hlx_test(tvrflts_rawdev_tests LABEL "TVRFlts;tsan"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rawdev/RawDevGraphTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/rawdev/RawDecodeThreadTest.cpp
    LIBS hlx_tvrflts hlx_test_krx hlx_test_movies hlx_platform_dshow hlx_platform_dynlib hlx_moviekit)
  add_dependencies(tvrflts_rawdev_tests KrxSdk ipTovinMXK)

  # The development step over a recording SDK table, the parameters and the
  # display mapping.
  hlx_test(tvrflts_rawdevelop_tests LABEL TVRFlts
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rawdev/RawDevelopTest.cpp
    LIBS hlx_tvrflts hlx_moviekit)
endif()
