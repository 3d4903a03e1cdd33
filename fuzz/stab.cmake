# The stabilisation library's option reader and the core's optimisation-list
# reader on arbitrary parameter files, with the keypoint parameter document
# they read through compiled in. Seeds: corpus/stab_options.
find_package(yaml-cpp REQUIRED)
hlx_fuzz_target(stab_options_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stab_options.cpp ${CMAKE_SOURCE_DIR}/libs/stabparam/StabOptions.cpp
          ${CMAKE_SOURCE_DIR}/libs/stabcore/StabCtrlParams.cpp)
find_package(fmt REQUIRED)
hlx_fuzz_compile_in(stab_options_fuzz hlx_kpmatch_params hlx_platform_text fmt::fmt)

# Writes the seed corpus (fuzz/corpus/stab_options): the parameter texts the
# program writes for every kind of run.
get_target_property(stab_creator_dir hlx_optra_stabcreator_objects SOURCE_DIR)
add_executable(stab_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/stab_options.cpp ${stab_creator_dir}/StabParamTexts.cpp
  ${stab_creator_dir}/RollingShutterDelayTable.cpp ${stab_creator_dir}/StabModelTable.cpp
  ${CMAKE_SOURCE_DIR}/libs/optra/core/ParamTextSections.cpp)
target_compile_definitions(stab_fuzz_seeds PRIVATE HLX_STAB_WRITE_SEEDS)
target_link_libraries(stab_fuzz_seeds PRIVATE hlx_mediainfo_records hlx_foundation hlx_platform_fs hlx_platform_text)
set_target_properties(stab_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
