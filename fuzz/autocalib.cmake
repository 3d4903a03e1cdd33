# The calibration's parameter texts under libFuzzer: the YAML loader, the
# parameter reader and the making of each level's candidates are compiled
# into the target. Seeds: corpus/autocalib_params.
find_package(yaml-cpp REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(fmt REQUIRED)
set(autocalib_dir ${CMAKE_SOURCE_DIR}/libs/autocalib)
set(kpmatch_dir ${CMAKE_SOURCE_DIR}/libs/kpmatch)
hlx_fuzz_target(autocalib_params_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/autocalib_params.cpp ${autocalib_dir}/CalibParams.cpp
          ${autocalib_dir}/CalibSearch.cpp ${autocalib_dir}/CalibLens.cpp ${kpmatch_dir}/ParamDocument.cpp
          ${kpmatch_dir}/ParamReaders.cpp ${kpmatch_dir}/ValueText.cpp
  LIBS yaml-cpp OpenMP::OpenMP_CXX hlx_platform_sysinfo)
