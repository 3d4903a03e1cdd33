# Keypoint parameter texts under libFuzzer: the loader, the value readers,
# the grid and the section blocks are compiled into the target so that the
# sanitizers and the coverage see them. Seeds: corpus/kpmatch_params.
hlx_fuzz_target(kpmatch_params_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kpmatch_params.cpp ${HLX_KPMATCH_READER_SOURCES}
  LIBS yaml-cpp)
