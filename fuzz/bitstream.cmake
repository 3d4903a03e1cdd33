# The H.264 header parser with the sample entry readers, and the acquisition
# metadata parser, under libFuzzer. Their sources are compiled into the
# targets so that they carry the fuzzer's coverage instrumentation.
get_target_property(bitstream_dir hlx_container_bitstream SOURCE_DIR)
get_target_property(bitstream_sources hlx_container_bitstream SOURCES)
list(TRANSFORM bitstream_sources PREPEND ${bitstream_dir}/)
hlx_fuzz_target(bitstream_h264_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bitstream_h264.cpp ${bitstream_sources}
  LIBS hlx_container)

get_target_property(klv_dir hlx_klv SOURCE_DIR)
get_target_property(klv_sources hlx_klv SOURCES)
list(TRANSFORM klv_sources PREPEND ${klv_dir}/)
hlx_fuzz_target(bitstream_klv_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bitstream_klv.cpp ${klv_sources})
