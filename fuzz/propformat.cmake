# The property-format modules' string-section reader under libFuzzer, with
# its source compiled into the target. Seeds: small module images in
# corpus/propformat_section (by hand: build-*/fuzz/propformat_section_fuzz).
hlx_fuzz_target(propformat_section_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/propformat_section.cpp ${CMAKE_SOURCE_DIR}/libs/propformat/StringSection.cpp)
# Every formatter of the still-image table on arbitrary items, the module's
# formatter sources compiled in (by hand: build-*/fuzz/propformat_formatters_fuzz).
get_target_property(propformat_dir hlx_propformat SOURCE_DIR)
get_target_property(propformat_sources hlx_propformat SOURCES)
list(TRANSFORM propformat_sources PREPEND ${propformat_dir}/)
hlx_fuzz_target(propformat_formatters_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/propformat_formatters.cpp ${propformat_sources} ${propformat_dir}/FormatterKit.cpp
  LIBS hlx_mxkcore hlx_platform_text)
