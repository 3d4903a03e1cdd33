# The clip list pane with 5,000 clips: refilling both views beside
# inserting the same rows into the list view directly, and 5,000 thumbnail
# events beside the same updates with each index already known; each pair
# in the same run.
hlx_benchmark(panels_cliplist_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/panels_cliplist.cpp
  LIBS hlx_panels_cliplist Qt6::Widgets)
target_compile_definitions(panels_cliplist_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
add_dependencies(panels_cliplist_bench HalvistaRsc ui_res_images)
