# Lens parameter files: arbitrary bytes through the tokeniser, the script
# engine, the OPTRA reader, the derived values and the writer. The library's
# sources are compiled into the target so they carry its coverage.
hlx_fuzz_target(optra_params_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/optra_params.cpp ${HLX_OPTRA_PARAMS_SOURCES}
  LIBS hlx_platform_debug hlx_platform_text)
