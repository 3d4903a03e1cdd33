# A folder scan of the clip list over 100 to 500 fixture clips (MP4s around
# an ffmpeg-encoded stream, raw movies and stills): each stage of the scan,
# the whole scan on two workers, and the bare main-property loop on one
# thread as its peer.
hlx_benchmark(shell_cliplist_scan_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_cliplist_scan.cpp
          ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp
  LIBS hlx_shell_cliplist hlx_test_jpeg hlx_test_maker hlx_test_klv hlx_test_boxes hlx_mediainfo_tables
       PNXMXKManagerDLL)
target_compile_definitions(shell_cliplist_scan_bench PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}")
# The metadata core loads its property-format plug-ins at run time: without
# them a still's analysis is cut short and the figures mean nothing.
add_dependencies(shell_cliplist_scan_bench ipTovinMXK propformat sharedprops MetaRules KrxSdk cudart64_110 iomp5md
                 qrxdec)
