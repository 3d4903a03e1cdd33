# Keypoint parameter texts under libFuzzer: the loader, the value readers,
# the grid, the section blocks and the detector are compiled into the target
# so that the sanitizers and the coverage see them. Seeds:
# corpus/kpmatch_params.
find_package(yaml-cpp REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
hlx_fuzz_target(kpmatch_params_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kpmatch_params.cpp ${HLX_KPMATCH_READER_SOURCES}
          ${HLX_KPMATCH_DETECTOR_SOURCES}
  LIBS yaml-cpp OpenMP::OpenMP_CXX hlx_platform_debug hlx_platform_sysinfo)

# The whole engine under a parameter text of arbitrary bytes, on small
# frames. Seeds: corpus/kpmatch_engine.
hlx_fuzz_target(kpmatch_engine_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kpmatch_engine.cpp ${HLX_KPMATCH_READER_SOURCES}
          ${HLX_KPMATCH_DETECTOR_SOURCES} ${HLX_KPMATCH_ENGINE_SOURCES}
  LIBS yaml-cpp OpenMP::OpenMP_CXX hlx_platform_debug hlx_platform_sysinfo)
