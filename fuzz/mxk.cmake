# Arbitrary bytes as a JPEG through the metadata core stand-in: reading every
# kind of value, records, the thumbnail and the entry list, editing and
# writing the metadata back, and decoding small images. The core's sources
# are compiled into the target so that the sanitizers and the coverage see
# them.
pkg_check_modules(MXK_FUZZ_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
set(mxk_core_dir ${CMAKE_SOURCE_DIR}/outside/mxkcore)
set(mxk_core_sources
          ${mxk_core_dir}/MxkTiff.cpp ${mxk_core_dir}/MxkJpeg.cpp ${mxk_core_dir}/MxkPath.cpp
          ${mxk_core_dir}/MxkValue.cpp ${mxk_core_dir}/MxkReader.cpp ${mxk_core_dir}/MxkWriter.cpp
          ${mxk_core_dir}/MxkCodec.cpp ${mxk_core_dir}/MxkFactory.cpp ${mxk_core_dir}/MxkMovie.cpp
          ${mxk_core_dir}/MxkValueBuffer.cpp ${mxk_core_dir}/MxkPluginObjects.cpp ${mxk_core_dir}/MxkPluginHost.cpp
          ${mxk_core_dir}/MxkFileStore.cpp ${mxk_core_dir}/MxkDisplay.cpp ${mxk_core_dir}/MxkFormatHost.cpp
          ${mxk_core_dir}/MxkParallel.cpp)
hlx_fuzz_target(mxk_jpeg_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mxk_jpeg_fuzz.cpp ${mxk_core_sources}
  LIBS hlx_container hlx_platform_text hlx_platform_dynlib hlx_platform_sysinfo PkgConfig::MXK_FUZZ_TURBOJPEG Threads::Threads)
# The same core reading movies: arbitrary bytes behind a file-type box.
hlx_fuzz_target(mxk_movie_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mxk_movie_fuzz.cpp ${mxk_core_sources}
  LIBS hlx_container hlx_platform_text hlx_platform_dynlib hlx_platform_sysinfo PkgConfig::MXK_FUZZ_TURBOJPEG Threads::Threads)
