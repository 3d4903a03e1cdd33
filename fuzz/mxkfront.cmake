# The metadata front end's stereo lens calibration read from maker notes,
# with the front end's sources and what they link compiled in, and the
# metadata core it loads by path built with the same instrumentation.
# Seeds: corpus/mxkfront_lens.
hlx_fuzz_target(mxkfront_lens_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/mxkfront_lens.cpp)
hlx_fuzz_compile_in(mxkfront_lens_fuzz PNXMXKManagerDLL hlx_mxkfront_lens)
target_compile_definitions(mxkfront_lens_fuzz PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
hlx_fuzz_load_outside(mxkfront_lens_fuzz ipTovinMXK)

# Writes the seed corpus (fuzz/corpus/mxkfront_lens).
add_executable(mxkfront_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/mxkfront_lens.cpp)
target_compile_definitions(mxkfront_fuzz_seeds PRIVATE HLX_MXKFRONT_WRITE_SEEDS)
target_link_libraries(mxkfront_fuzz_seeds PRIVATE hlx_test_jpeg)
set_target_properties(mxkfront_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
