# The JPEG still library and the thumbnail utility's ".THM" files under
# libFuzzer, with the still library, the metadata front end and the utility
# compiled in (the drawing layer and Qt, which only hold the pixels, are
# linked as they are); the metadata core and the colour-management library,
# loaded by path, are built with the same instrumentation. Seeds:
# corpus/jpeg_still.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
hlx_fuzz_target(jpeg_still_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_still.cpp ${CMAKE_SOURCE_DIR}/app/clips/VRClipThumbnailUtility.cpp)
hlx_fuzz_compile_in(jpeg_still_fuzz PNXJPEGDLL)
target_link_libraries(jpeg_still_fuzz PRIVATE hlx_clips hlx_ui hlx_platform_ui Qt6::Widgets)
target_compile_definitions(jpeg_still_fuzz PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
hlx_fuzz_load_outside(jpeg_still_fuzz ipTovinMXK Klr32P)
add_dependencies(jpeg_still_fuzz klr_profiles)

# Writes the seed corpus (fuzz/corpus/jpeg_still).
add_executable(jpeg_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/jpeg_still.cpp)
target_compile_definitions(jpeg_fuzz_seeds PRIVATE HLX_JPEG_WRITE_SEEDS)
target_link_libraries(jpeg_fuzz_seeds PRIVATE hlx_test_jpeg)
set_target_properties(jpeg_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
