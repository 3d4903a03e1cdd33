# Project-wide build settings and the helpers every folder uses.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Binaries land in build/bin and find each other beside themselves.
set(HLX_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${HLX_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${HLX_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")

find_program(HLX_CCACHE ccache)
if(HLX_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${HLX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${HLX_CCACHE})
endif()

# Scalar and SIMD paths must give the same bytes: no contraction into FMA,
# no -march=native, no -ffast-math.
# nvcc takes neither flag itself: its host compiler gets the contraction rule
# through -Xcompiler, and nvcc keeps its own optimisation level.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Wall> $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffp-contract=off>
                    $<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=-ffp-contract=off>)
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-O2>)
endif()

if(HALVISTA_SANITIZE STREQUAL "thread")
  # Line tables are all a report needs to name files and lines; full debug
  # information would only make the build slower.
  add_compile_options(-fsanitize=thread -g1 -O1)
  add_link_options(-fsanitize=thread)
elseif(HALVISTA_SANITIZE STREQUAL "address")
  # AddressSanitizer (with LeakSanitizer) and UBSan, the vptr check
  # included: every report stops the program, so a test that trips one
  # fails. -O1 and line tables keep the build and the run affordable while
  # the reports still name files and lines.
  # nvcc takes none of these: the device code and its host stubs are built
  # as they are, and the C++ around them is instrumented.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=address,undefined;-fno-sanitize-recover=all>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-fno-omit-frame-pointer;-O1;-g1>")
  add_link_options("$<$<LINK_LANGUAGE:C,CXX>:-fsanitize=address,undefined>")
elseif(NOT HALVISTA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HALVISTA_SANITIZE is empty, thread or address, not '${HALVISTA_SANITIZE}'")
endif()

# Exports are marked with HLX_EXPORT (platform/export/hlx_export.h).
include_directories(${CMAKE_SOURCE_DIR})

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

if(HALVISTA_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# hlx_static_library(<name> <sources...> [LIBS <deps...>])
# Code that several deliverables compile in: a PIC static library.
function(hlx_static_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# hlx_shared_library(<name> <sources...> [LIBS <deps...>])
# A deliverable: build/bin/lib<name>.so, exports marked with HLX_EXPORT.
function(hlx_shared_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# hlx_module(<name> <sources...> [LIBS <deps...>])
# A library that is only ever loaded by path (dlopen): build/bin/lib<name>.so.
function(hlx_module name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "lib" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# hlx_test(<name> LABEL <deliverable> [tsan] SOURCES <files...> [LIBS <deps...>])
# A GoogleTest executable in build/tests; each test case becomes a CTest test
# carrying the deliverable's label. Tests of threads and locks also name
# "tsan": their names get the prefix "tsan." so scripts/test can run them
# again under ThreadSanitizer (a discovered test takes one label only).
# HLX_BIN_DIR tells tests where the built libraries are, HLX_SOURCE_DIR where
# the tree is.
function(hlx_test name)
  if(NOT HALVISTA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    HLX_BIN_DIR="${HLX_BIN_DIR}" HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  list(GET ARG_LABEL 0 label)
  set_property(GLOBAL APPEND PROPERTY HLX_TEST_TARGETS "${label} ${name}")
  set(prefix "")
  if("tsan" IN_LIST ARG_LABEL)
    set(prefix "tsan.")
    set_property(GLOBAL APPEND PROPERTY HLX_TSAN_TARGETS ${name})
  endif()
  # SERIAL: tests that play in real time against the clock run with no other
  # test beside them, so a loaded machine does not make their frames late.
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${prefix}"
    PROPERTIES LABELS "${label}" TIMEOUT 300 RUN_SERIAL ${serial})
endfunction()

# build/test-targets.txt: "<label> <target>" for every test executable, so
# that a pass over some deliverables (scripts/test --asan) builds only their
# tests. Written once every folder has been read.
function(hlx_write_test_targets)
  get_property(lines GLOBAL PROPERTY HLX_TEST_TARGETS)
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/test-targets.txt "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hlx_write_test_targets)

# The tests' own sources (any file under a tests/ folder but the fixture
# builders of tests/support/, which make media and are worth optimising) are
# compiled at -O1: two thirds of the build is test code, which -O2 makes
# about half again as slow to compile and hardly faster to run. The code
# under test keeps the build's level.
function(hlx_lean_test_objects dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      set(all_tests TRUE)
      foreach(source ${sources})
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp)$")
          continue()
        endif()
        set(path ${source})
        if(NOT IS_ABSOLUTE ${path})
          set(path ${source_dir}/${source})
        endif()
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
        if(NOT relative MATCHES "(^|/)tests/" OR relative MATCHES "^tests/support/")
          set(all_tests FALSE)
        endif()
      endforeach()
      if(all_tests)
        target_compile_options(${target} PRIVATE -O1)
        continue()
      endif()
    endif()
    foreach(source ${sources})
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp)$")
        continue()
      endif()
      set(path ${source})
      if(NOT IS_ABSOLUTE ${path})
        set(path ${source_dir}/${source})
      endif()
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
      if(relative MATCHES "(^|/)tests/" AND NOT relative MATCHES "^tests/support/")
        set_property(SOURCE ${path} DIRECTORY ${source_dir} APPEND PROPERTY COMPILE_OPTIONS -O1)
      endif()
    endforeach()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    hlx_lean_test_objects(${child})
  endforeach()
endfunction()
if(HALVISTA_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hlx_lean_test_objects ${CMAKE_SOURCE_DIR})
endif()

# hlx_benchmark(<name> SOURCES <files...> [LIBS <deps...>]): build/bench/<name>.
function(hlx_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# hlx_fuzz_target(<name> SOURCES <files...> [LIBS <deps...>]): build/fuzz/<name>.
function(hlx_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  # The processor count that sizes every worker team: read by most of the
  # code the targets compile in.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} hlx_platform_sysinfo)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/Cuda.cmake)
