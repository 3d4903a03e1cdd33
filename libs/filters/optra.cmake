# The Optra filter with its apply thread and its pixel pass (an SSSE3
# kernel chosen at run time beside the scalar one), and the two timecode
# renderers.
target_sources(hlx_tvrflts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OptraPixelCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptraPixelCopySSSE3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TVROptraApplyThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TVROptraFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TVRTimecodeRenderer.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/OptraPixelCopySSSE3.cpp PROPERTIES COMPILE_OPTIONS "-mssse3")

if(HALVISTA_TESTS)
  # The pixel pass, the timecode conversion and the renderers on samples of
  # the tests' own.
  hlx_test(tvrflts_optra_unit_tests LABEL TVRFlts
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/optra/PixelCopyTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/optra/TimecodeTest.cpp
    LIBS hlx_tvrflts hlx_test_recording hlx_platform_dshow)

  # The Optra filter over a fake transform in graphs of the tests' own:
  # apply, deliver and streaming threads meet and the transform is replaced
  # during playback, so these run again under ThreadSanitizer.
  hlx_test(tvrflts_optra_thread_tests LABEL "TVRFlts;tsan"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/optra/OptraFilterTest.cpp
    LIBS hlx_tvrflts hlx_test_recording hlx_platform_dshow)

  # The Optra filter behind the LUT filter and behind the raw developer on
  # fixture clips, judged against the transform library's own conversion,
  # and the timecode renderers played from clips. The metadata core reads
  # the lens still through its property plug-ins beside it.
  # The comparison of every output frame with the library's conversion
  # spends a fifth of its time in the test's own loops over the frames: it
  # keeps the build's level.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/optra/OptraGraphTest.cpp PROPERTIES HLX_BUILD_LEVEL ON)
  hlx_test(tvrflts_optra_graph_tests LABEL TVRFlts
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/optra/OptraGraphTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/optra/TimecodeGraphTest.cpp
            ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp
    LIBS hlx_tvrflts hlx_test_movies hlx_test_krx hlx_test_recording hlx_platform_dshow hlx_platform_dynlib
         hlx_platform_fs hlx_test_jpeg hlx_test_maker hlx_test_klv hlx_test_boxes hlx_mediainfo_tables PNXJPEGDLL)
  add_dependencies(tvrflts_optra_graph_tests mc_dec_avc mc_dec_hevc ipTovinMXK KrxSdk HLXAutoCalib Klr32P
    sharedprops propformat)
  foreach(codec avc hevc)
    add_custom_command(TARGET tvrflts_optra_graph_tests POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${HLX_BIN_DIR}/libmc_dec_${codec}.so
              $<TARGET_FILE_DIR:tvrflts_optra_graph_tests>/libmc_dec_${codec}.so)
  endforeach()
endif()
