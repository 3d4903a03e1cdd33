# The calibration on a rendered 7680 x 3840 pair with the optical
# transform's calibration text A: conversion (beside libswscale's RGB24 to
# GRAYF32 at the same thread count), detection and matching, and the
# search, each at 1, 2 and all threads.
pkg_check_modules(AUTOCALIB_BENCH_SWS REQUIRED IMPORTED_TARGET libswscale libavutil)
hlx_benchmark(autocalib_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/autocalib_calib.cpp
  LIBS hlx_autocalib_core hlx_optra_core hlx_platform_fs PkgConfig::AUTOCALIB_BENCH_SWS)
