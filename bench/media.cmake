# RGB to YCbCr conversion at 7680 x 3840 per path and worker count, and the
# bicubic samplers' throughput.
hlx_benchmark(media_convert_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_convert.cpp
  LIBS hlx_mp4mux_convert)
hlx_benchmark(media_sampling_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_sampling.cpp
  LIBS hlx_optra_sampling)
