# The worker pool's scaling on a row job.
hlx_benchmark(foundation_pool_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/foundation_pool.cpp LIBS hlx_foundation)
