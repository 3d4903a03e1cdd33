# The readers of the maker's boxes under libFuzzer, compiled with the
# container parser's own sources so that both carry coverage.
if(TARGET hlx_container_maker)
  get_target_property(maker_dir hlx_container_maker SOURCE_DIR)
  get_target_property(maker_sources hlx_container_maker SOURCES)
  list(TRANSFORM maker_sources PREPEND ${maker_dir}/)
  get_target_property(maker_container_dir hlx_container SOURCE_DIR)
  get_target_property(maker_container_sources hlx_container SOURCES)
  list(TRANSFORM maker_container_sources PREPEND ${maker_container_dir}/)
  hlx_fuzz_target(container_maker_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/container_maker.cpp ${maker_sources} ${maker_container_sources}
    LIBS hlx_platform_text)

  # Seeds: every kind of box the readers know, written by the fixture writers.
  add_executable(container_maker_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/container_maker_seeds.cpp)
  target_link_libraries(container_maker_fuzz_seeds PRIVATE hlx_test_maker hlx_test_jpeg hlx_test_boxes)
  set_target_properties(container_maker_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
