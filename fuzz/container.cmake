# The container parser under libFuzzer. The parser's sources are compiled
# into the target so that they carry the fuzzer's coverage instrumentation.
get_target_property(container_dir hlx_container SOURCE_DIR)
get_target_property(container_sources hlx_container SOURCES)
list(TRANSFORM container_sources PREPEND ${container_dir}/)
# The stream-info front end reaches the maker's readers, so they come along.
get_target_property(container_maker_dir hlx_container_maker SOURCE_DIR)
get_target_property(container_maker_sources hlx_container_maker SOURCES)
list(TRANSFORM container_maker_sources PREPEND ${container_maker_dir}/)
hlx_fuzz_target(container_movie_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/container_movie.cpp ${container_sources} ${container_maker_sources}
  LIBS hlx_platform_text)

# Writes the seed corpus: movies built by the fixture writer.
add_executable(container_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/container_seeds.cpp)
target_link_libraries(container_fuzz_seeds PRIVATE hlx_test_boxes)
set_target_properties(container_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
