# Opening an hour-long clip: the movie box and the sample list of its
# video track.
hlx_benchmark(container_open_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/container_open.cpp
  LIBS hlx_container hlx_test_boxes hlx_platform_text)
