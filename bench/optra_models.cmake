# Building the coordinate map of a two-eye equirectangular output on the
# worker pool.
hlx_benchmark(optra_models_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/optra_models_map.cpp LIBS hlx_optra_models)
