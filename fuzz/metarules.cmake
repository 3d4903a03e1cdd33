# Value conversion, property item reads, the core's path grammar and the
# memory store's indexed paths of the metadata policy module and the core,
# under libFuzzer.
hlx_fuzz_target(metarules_values_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/metarules_values.cpp
    ${CMAKE_SOURCE_DIR}/libs/metarules/ValueTypes.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkValueBuffer.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkPluginObjects.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkPath.cpp
  LIBS hlx_platform_text)
# Writes its seed corpus into the folder given: metarules_values_seeds fuzz/corpus/metarules_values
add_executable(metarules_values_seeds ${CMAKE_CURRENT_LIST_DIR}/metarules_values_seeds.cpp)
set_target_properties(metarules_values_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
# Arbitrary values at the paths the property rules read, then every property
# of the rule table composed and set. The module's sources are compiled in
# for the fuzzer's coverage.
get_target_property(metarules_dir hlx_metarules SOURCE_DIR)
get_target_property(metarules_sources hlx_metarules SOURCES)
list(TRANSFORM metarules_sources PREPEND ${metarules_dir}/)
hlx_fuzz_target(metarules_rules_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/metarules_rules.cpp ${metarules_sources}
    ${metarules_dir}/frame/ipCOMFrame.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkValueBuffer.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkPluginObjects.cpp)
# Arbitrary bytes as an embedded ICC profile through its description reader.
hlx_fuzz_target(metarules_icc_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/metarules_icc.cpp ${metarules_sources}
    ${metarules_dir}/frame/ipCOMFrame.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkValueBuffer.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkPluginObjects.cpp)
