# Writes the corpus inputs that once made the readers' walks quadratic or
# long (see slow_seeds.cpp); run by hand: fuzz_slow_seeds fuzz/corpus
add_executable(fuzz_slow_seeds ${CMAKE_CURRENT_LIST_DIR}/slow_seeds.cpp)
target_link_libraries(fuzz_slow_seeds PRIVATE hlx_test_jpeg hlx_test_boxes)
set_target_properties(fuzz_slow_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
