# The raw-movie SDK stand-in on arbitrary header packs and frames: pack
# building and reading, image items, decompression at every reduction and
# development at both depths. Its sources are compiled into the target so
# that the sanitizers and the coverage see them. Seeds: corpus/krxsdk_frame.
find_package(ZLIB REQUIRED)
hlx_fuzz_target(krxsdk_frame_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/krxsdk_frame.cpp ${HLX_KRXSDK_SOURCES}
  LIBS ZLIB::ZLIB Threads::Threads hlx_platform_sysinfo)
