# Paint speed of the cell view: a 1280 x 800 view of 2,000 thumbnail cells,
# a whole paint and one after a line scroll, beside a bare QPainter loop
# drawing the same cells.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
hlx_benchmark(ui_cellview_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_cellview.cpp LIBS hlx_ui Qt6::Widgets)
