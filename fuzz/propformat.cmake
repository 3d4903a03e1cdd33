# The property-format modules' string-section reader under libFuzzer, with
# its source compiled into the target. Seeds: small module images in
# corpus/propformat_section (by hand: build-*/fuzz/propformat_section_fuzz).
hlx_fuzz_target(propformat_section_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/propformat_section.cpp ${CMAKE_SOURCE_DIR}/libs/propformat/StringSection.cpp)
