# Codec library: the AAC decoder fed a sample entry and access units from a file.
hlx_fuzz_target(codec_aac_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec/AacDecoderFuzz.cpp)
hlx_fuzz_compile_in(codec_aac_decoder_fuzz hlx_codec_objects)
