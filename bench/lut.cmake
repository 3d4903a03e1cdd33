# Conversion speed of PNXLUTUtil on 8K frames, whole and sliced over workers.
hlx_benchmark(lut_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lut_convert.cpp LIBS hlx_lut_objects)
