# The raw-movie exporters: one raw clip's chain of the kit's raw tasks into
# one of the sinks, in the movie exporters' library.
target_sources(hlx_export_movie PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/VRRAWMovieExporter.cpp)
target_link_libraries(hlx_export_movie PUBLIC hlx_moviekit_raw hlx_platform_text)

if(HALVISTA_TESTS)
  # The driver and the exporters' runs write and export the raw fixture clip
  # and load the raw-movie SDK stand-in.
  target_sources(hlx_test_export_run PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/raw/RawExportClips.cpp)
  target_link_libraries(hlx_test_export_run PUBLIC hlx_test_krx)
  add_dependencies(export_harness KrxSdk)
  file(GLOB export_raw_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/raw/*Test.cpp)
  if(export_raw_tests)
    hlx_test(export_raw_tests LABEL export SOURCES ${export_raw_tests} LIBS hlx_test_export_run)
    add_dependencies(export_raw_tests KrxSdk ipTovinMXK mc_dec_avc mc_dec_hevc export_harness)
  endif()
endif()
