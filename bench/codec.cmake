# Codec library: H.264 encode speed at the export size.
hlx_benchmark(codec_h264_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec/H264EncodeBench.cpp LIBS hlx_codec_objects)
