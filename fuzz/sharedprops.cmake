# Every formatter of the common-property module's full table on arbitrary
# items, the module's sources, the format kit and the core's item objects
# compiled in. Seeds: corpus/sharedprops_formatters.
hlx_fuzz_target(sharedprops_formatters_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharedprops_formatters.cpp)
hlx_fuzz_compile_in(sharedprops_formatters_fuzz hlx_sharedprops hlx_mxkcore)
