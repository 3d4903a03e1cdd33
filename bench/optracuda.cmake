# The remap kernels: a 7680 x 3840 RGB24 frame to YCbCr 4:4:4 10-bit in
# modes 1 and 2, beside a device-to-device copy of the bytes the kernel
# reads and writes. Needs a usable CUDA device (or the host device, switched
# on with HALVISTA_CUDA_HOST_DEVICE=1, for the host forms' speed).
hlx_benchmark(optracuda_kernels_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/optracuda_kernels.cpp
  LIBS hlx_optracuda_kernels)

# The CUDA transform object: a 7680 x 3840 RGB24 pool frame to YCbCr 4:4:4
# 10-bit in modes 1 and 2 with the upload, kernel and download split,
# beside a page-locked copy of the same bytes up and down.
hlx_benchmark(optracuda_transform_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/optracuda_transform.cpp
  LIBS hlx_optracuda_objects hlx_optra_models)
