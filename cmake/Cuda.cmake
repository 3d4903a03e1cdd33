# CUDA is built only when nvcc is found (PATH or /usr/local/cuda/bin) and
# HALVISTA_CUDA is on. Without it the CUDA parts build their CPU/empty forms.
option(HALVISTA_CUDA "Build the CUDA parts when nvcc is found" ON)
set(HLX_HAVE_CUDA OFF)
if(HALVISTA_CUDA)
  find_program(HLX_NVCC nvcc PATHS /usr/local/cuda/bin NO_CACHE)
  if(HLX_NVCC)
    set(CMAKE_CUDA_COMPILER ${HLX_NVCC})
    include(CheckLanguage)
    check_language(CUDA)
    if(CMAKE_CUDA_COMPILER)
      enable_language(CUDA)
      find_package(CUDAToolkit)
      if(CUDAToolkit_FOUND)
        set(HLX_HAVE_CUDA ON)
        # Nothing older than compute capability 7.5 can be built with this
        # toolchain; products are exact (no fused multiply-add).
        set(CMAKE_CUDA_ARCHITECTURES "75-real;86-real;86-virtual")
        # A sanitizer tree builds the device code only for its host code's
        # sake (the sanitizers instrument none of it, and the Release tree
        # builds every form): one PTX form, which any device of 7.5 or later
        # compiles when it loads it, is a third of nvcc's time.
        if(NOT HALVISTA_SANITIZE STREQUAL "")
          set(CMAKE_CUDA_ARCHITECTURES "75-virtual")
        endif()
        set(CMAKE_CUDA_RUNTIME_LIBRARY Static)
        set(CMAKE_CUDA_STANDARD 17)
        string(APPEND CMAKE_CUDA_FLAGS " --fmad=false")
      endif()
    endif()
  endif()
endif()
message(STATUS "Halvista CUDA parts: ${HLX_HAVE_CUDA}")
