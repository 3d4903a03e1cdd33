# Conversion speed of PNXLUTUtil on 8K frames, whole and sliced over workers,
# beside libswscale's conversion of the same frames, OpenCV's NV12 to RGB
# conversion on the same number of threads (when its imgproc headers are
# there), and a plain copy of the same input and output bytes.
pkg_check_modules(LUT_BENCH_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
hlx_benchmark(lut_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lut_convert.cpp
  LIBS hlx_lut_objects hlx_foundation PkgConfig::LUT_BENCH_SWSCALE)
find_path(LUT_BENCH_OPENCV_IMGPROC opencv2/imgproc.hpp PATHS /usr/include/opencv4 NO_DEFAULT_PATH)
if(TARGET lut_bench AND LUT_BENCH_OPENCV_IMGPROC)
  target_include_directories(lut_bench SYSTEM PRIVATE ${LUT_BENCH_OPENCV_IMGPROC})
  target_link_libraries(lut_bench PRIVATE opencv_imgproc opencv_core)
  target_compile_definitions(lut_bench PRIVATE HLX_BENCH_OPENCV=1)
endif()
