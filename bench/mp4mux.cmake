# MP4 multiplexer: writing the file of a synthetic video track (read from its
# temporary track, interleaved, tables patched).
hlx_benchmark(mp4mux_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/mp4mux_mux.cpp LIBS hlx_mp4mux_mux)
