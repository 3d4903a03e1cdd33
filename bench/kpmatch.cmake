# One 1920 x 1920 float frame pair through the keypoint library's exports
# (detect, convert and match) with the system's parameter text, at one, four
# and all threads; the records of every count are checked against one
# thread's.
hlx_benchmark(kpmatch_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/kpmatch_pair.cpp LIBS kpmatch2 hlx_kpmatch_xmat)
