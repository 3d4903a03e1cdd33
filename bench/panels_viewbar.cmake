# The view-control bar's handling of posted time-code records through the
# real view controller and models, beside plain posted events drained in
# the same run.
hlx_benchmark(panels_viewbar_timecode_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/panels_viewbar_timecode.cpp
  LIBS hlx_panels_viewbar Qt6::Widgets)
target_compile_definitions(panels_viewbar_timecode_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
add_dependencies(panels_viewbar_timecode_bench HalvistaRsc ui_res_images)
