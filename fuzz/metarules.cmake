# Value conversion, property item reads and the memory store's indexed paths
# of the metadata policy module and the core, under libFuzzer.
hlx_fuzz_target(metarules_values_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/metarules_values.cpp
    ${CMAKE_SOURCE_DIR}/libs/metarules/ValueTypes.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkValueBuffer.cpp
    ${CMAKE_SOURCE_DIR}/outside/mxkcore/MxkPluginObjects.cpp)
