# The Optra filter's last pass, RGB24 to BGRX on a 5632 x 2816 frame: the
# scalar and SSSE3 kernels on one thread and banded over the worker pool,
# beside memcpy of the output size in the same run.
if(TARGET hlx_tvrflts)
  hlx_benchmark(filters_optra_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/filters_optra_copy.cpp
    LIBS hlx_tvrflts hlx_foundation)
endif()
