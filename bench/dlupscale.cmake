# The upscaler on the host device: one 3840 x 2160 RGB48 frame beside the
# fifteen model runs it makes, and each stage of one tile.
hlx_benchmark(dlupscale_upscale_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dlupscale_upscale.cpp
  LIBS hlx_dlupscale_core hlx_dlupscale_model)
