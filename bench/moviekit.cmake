# The movie kit's hand-over cost: a null chain beside a bare two-thread hand-off.
hlx_benchmark(moviekit_chain_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/moviekit_chain.cpp LIBS hlx_moviekit)
