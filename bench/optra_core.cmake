# The remap of an 8192 x 4320 dual-fisheye RGB24 frame to an 8192 x 4096
# side-by-side half-equirectangular frame through the compact map, per
# instruction-set level and worker count.
hlx_benchmark(optra_core_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/optra_core_remap.cpp LIBS hlx_optra_core)
