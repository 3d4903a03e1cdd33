# The stabiliser core's readers under libFuzzer; their sources are compiled
# into the targets so they carry the coverage. Seeds: corpus/stabcore_lens
# and corpus/stabcore_gyro, written by stabcore_fuzz_seeds.
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(fmt REQUIRED)
set(stabcore_dir ${CMAKE_SOURCE_DIR}/libs/stabcore)

# Arbitrary bytes as a lens parameter file into the lens model; the lens code
# and the script engine are compiled in.
set(stabcore_lens_sources LensModel.cpp LensParams.cpp Projection.cpp Resample.cpp StabParal.cpp)
list(TRANSFORM stabcore_lens_sources PREPEND ${stabcore_dir}/)
hlx_fuzz_target(stabcore_lens_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stabcore_lens.cpp ${stabcore_lens_sources} ${HLX_OPTRA_PARAMS_SOURCES}
  LIBS hlx_kpmatch_paral hlx_platform_debug hlx_platform_text hlx_platform_fs fmt::fmt OpenMP::OpenMP_CXX)

# Arbitrary bytes as a gyro text table and as a per-frame metadata file,
# merged by the motion merger.
set(stabcore_gyro_sources GyroFiles.cpp MotionMerger.cpp MergerLog.cpp StabParal.cpp)
list(TRANSFORM stabcore_gyro_sources PREPEND ${stabcore_dir}/)
hlx_fuzz_target(stabcore_gyro_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stabcore_gyro.cpp ${stabcore_gyro_sources}
  LIBS hlx_kpmatch_paral hlx_kpmatch_params fmt::fmt OpenMP::OpenMP_CXX)

# Writes both seed corpora: run by hand, stabcore_fuzz_seeds fuzz/corpus
add_executable(stabcore_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/stabcore_seeds.cpp)
target_link_libraries(stabcore_fuzz_seeds PRIVATE hlx_stabcore_motion)
set_target_properties(stabcore_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
