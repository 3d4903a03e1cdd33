# The movie decoder and LUT filters: the wrappers over the outside decoder
# libraries, the decode thread, the decoder filter, and the LUT filter with
# its apply thread over the program's YCbCr-to-RGB converter.
target_sources(hlx_tvrflts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CMCDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterNotifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDecodeThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMovieDecodeFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLUTApplyThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TVRLUTFilter.cpp)
target_link_libraries(hlx_tvrflts PUBLIC hlx_moviekit_decode hlx_moviekit_pixels)

if(HALVISTA_TESTS)
  # The decode thread over a scripted decoder library, in a graph; threads
  # meet here, so these run again under ThreadSanitizer.
  hlx_test(tvrflts_decoder_thread_tests LABEL "TVRFlts;tsan"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/decoder/DecodeThreadTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/decoder/LutReconnectTest.cpp
    LIBS hlx_tvrflts hlx_test_recording hlx_platform_dshow)
endif()

if(HALVISTA_TESTS)
  # The filters in graphs behind the MP4 parser, with the decoder stand-in.
  # The filters load the decoder libraries from the program's own folder
  # only, so the test program finds them beside itself. The graph's parser,
  # decode, LUT and deliver threads (and the decoder library's own) meet
  # here, stopped, seeked and unloaded: these run again under
  # ThreadSanitizer.
  hlx_test(tvrflts_decoder_tests LABEL "TVRFlts;tsan"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/decoder/DecoderGraphTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/decoder/FilterTypesTest.cpp
    LIBS hlx_tvrflts hlx_test_movies hlx_test_recording hlx_platform_dshow)
  add_dependencies(tvrflts_decoder_tests mc_dec_avc mc_dec_hevc ipTovinMXK)
  if(TARGET tvrflts_decoder_tests AND HALVISTA_SANITIZE STREQUAL "thread")
    target_sources(tvrflts_decoder_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/decoder/TsanOutsideLibraries.cpp)
  endif()
  foreach(codec avc hevc)
    add_custom_command(TARGET tvrflts_decoder_tests POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${HLX_BIN_DIR}/libmc_dec_${codec}.so
              $<TARGET_FILE_DIR:tvrflts_decoder_tests>/libmc_dec_${codec}.so)
  endforeach()
endif()
