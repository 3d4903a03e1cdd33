# The stabiliser's frame processing over 300 rendered stereo frames at one,
# four and all threads, each step timed; the motions of every count are
# checked against one thread's.
hlx_benchmark(stabcore_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/stabcore_run.cpp LIBS hlx_stabcore GTest::gtest)
