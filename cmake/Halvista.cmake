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
  # ccache keeps the compiles that load a precompiled header (the tests')
  # only when told not to look for date and time macros in them and not to
  # track what the header defines.
  # Paths under the source root are hashed relative to the build folder and
  # the build folder itself is left out of the hash (the debug information
  # names files relative to the source root), so a second checkout of the
  # same commit at another path, or a second build folder, hits the cache.
  set(HLX_CCACHE_ENV CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${HLX_CCACHE_ENV}
      CCACHE_SLOPPINESS=pch_defines,time_macros ${HLX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${HLX_CCACHE_ENV} ${HLX_CCACHE})
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.>)
endif()

# The C and C++ links go through lld where it is installed: it links a test
# executable in a tenth of the time GNU ld takes (0.2 s against 2 s), and a
# build makes several hundred of them. --warn-backrefs keeps GNU ld's rule
# that an archive only serves the files before it, so a library that forgets
# to link what it uses is still seen.
find_program(HLX_LLD ld.lld)
if(HLX_LLD)
  add_link_options("$<$<LINK_LANGUAGE:C,CXX>:-fuse-ld=lld;LINKER:--warn-backrefs>")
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

# Exports are marked with HLX_EXPORT (platform/hlx_export.h).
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
# The gtest and gmock headers, precompiled once for every test executable:
# a test source takes about 2 s to read them and 0.6 s to load them
# precompiled. They are made with the flags of the tests' own sources
# (hlx_test's definitions and options, and the tests' level). g++ loads them
# only into a compile with the same optimisation level and position-
# independent form and without _OPENMP or _REENTRANT: the sources compiled
# at the build's level within a test executable leave them out, and the
# tests built with Qt (-fPIC), OpenMP or a package's thread flags read the
# headers themselves, as before.
function(hlx_test_headers name)
  if(NOT TARGET hlx_test_headers)
    add_executable(hlx_test_headers EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/gtest/TestHeaders.cpp)
    target_link_libraries(hlx_test_headers PRIVATE GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(hlx_test_headers PRIVATE
      HLX_BIN_DIR="${HLX_BIN_DIR}" HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_compile_options(hlx_test_headers PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>
                           $<$<COMPILE_LANGUAGE:C,CXX>:${HLX_TEST_LEVEL}>)
    target_precompile_headers(hlx_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${name} REUSE_FROM hlx_test_headers)
  # A compile that cannot load them reads the headers without a word: g++'s
  # warning on each would only repeat the above.
  set_target_properties(${name} PROPERTIES PCH_WARN_INVALID OFF)
endfunction()

# HLX_BIN_DIR tells tests where the built libraries are, HLX_SOURCE_DIR where
# the tree is.
function(hlx_test name)
  if(NOT HALVISTA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "" "LABEL;SOURCES;LIBS" ${ARGN})
  hlx_end_to_end_first()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    HLX_BIN_DIR="${HLX_BIN_DIR}" HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Built as unity sources of up to eight files each: a test file spends
  # most of its compile time reading the gtest, gmock and Qt headers, which
  # a unity source reads once for all of its files; this keeps the build on
  # the two-core CI machine within its hour. The files of one test
  # executable can land in one unity source together, so they must not
  # share file-local names (anonymous namespaces, statics, using-directives,
  # macros): each gets names of its own, or a namespace of its own inside
  # the anonymous one. A file that cannot share one is marked
  # SKIP_UNITY_BUILD_INCLUSION, with the reason.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A fixture in a file's anonymous namespace is, to g++, a type of an
  # included file once the file is part of a unity source, and every test
  # deriving from it would be warned about.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  hlx_test_headers(${name})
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
    NO_PRETTY_VALUES
    TEST_PREFIX "${prefix}"
    PROPERTIES LABELS "${label}" TIMEOUT 300 RUN_SERIAL ${serial})
endfunction()

# hlx_end_to_end_first(): the tests labelled e2e of the calling folder
# (every folder that registers tests through hlx_test) start before the rest
# of the suite, once the folder has been read. They drive the whole program
# under Xvfb for up to a minute each and take the one xserver lock in turn,
# so together they are the suite's longest chain: started first, they hold
# one core while the other tests share the rest, in place of ending the run
# alone.
function(hlx_end_to_end_first)
  get_property(deferred DIRECTORY PROPERTY HLX_END_TO_END_FIRST)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY HLX_END_TO_END_FIRST TRUE)
    cmake_language(DEFER CALL hlx_end_to_end_costs)
  endif()
endfunction()
function(hlx_end_to_end_costs)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} LABELS labels)
    if("e2e" IN_LIST labels)
      set_tests_properties(${test} PROPERTIES COST 1000)
    endif()
  endforeach()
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
# compiled at -O0: two thirds of the build is test code, which -O1 makes a
# third again as slow to compile (twice as slow under AddressSanitizer's
# instrumentation) and hardly faster to run: the suite's time goes into the
# code under test, which keeps the build's level. Under ThreadSanitizer
# they stay at -O1: only a few tests are built there.
# The level goes on the target, not on its sources, wherever it can: an
# option of a source holds for every target of that folder that compiles
# the file, and it keeps the file out of the target's unity sources. So a
# target made only of the tests' own sources gets the tests' level itself;
# a test executable (unity-built) that also compiles code under test gets
# it too and that code gets the build's level back as an option of its own,
# which leaves it out of the unity sources; only the other targets that mix
# the two (test modules and fakes) mark their test sources one by one.
if(HALVISTA_SANITIZE STREQUAL "thread")
  set(HLX_TEST_LEVEL -O1)
else()
  set(HLX_TEST_LEVEL -O0)
endif()
function(hlx_lean_test_objects dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(tests "")
    set(others "")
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
        list(APPEND tests ${path})
      else()
        list(APPEND others ${path})
      endif()
    endforeach()
    if(NOT tests)
      continue()
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(others AND NOT unity)
      foreach(path ${tests})
        set_property(SOURCE ${path} DIRECTORY ${source_dir} APPEND PROPERTY COMPILE_OPTIONS ${HLX_TEST_LEVEL})
      endforeach()
      continue()
    endif()
    foreach(path ${others})
      hlx_build_level(${target} ${path} level)
      get_property(own SOURCE ${path} DIRECTORY ${source_dir} PROPERTY COMPILE_OPTIONS)
      set_property(SOURCE ${path} DIRECTORY ${source_dir} PROPERTY COMPILE_OPTIONS ${level} ${own})
      # Made at the tests' level, the precompiled test headers would not load.
      set_property(SOURCE ${path} DIRECTORY ${source_dir} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endforeach()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:${HLX_TEST_LEVEL}>)
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    hlx_lean_test_objects(${child})
  endforeach()
endfunction()

# The optimisation level <target> would compile <path> at: the last -O of the
# configuration's flags and the target's options (the folder's included),
# -O0 where there is none.
function(hlx_build_level target path out)
  set(lang CXX)
  if(path MATCHES "\\.c$")
    set(lang C)
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${config}}")
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options "")
  endif()
  set(level -O0)
  foreach(flag ${flags} ${options})
    if(flag MATCHES "(^|:)(-O[0-3sgz]?)>?$")
      set(level ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(${out} ${level} PARENT_SCOPE)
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
# In a libFuzzer tree (HALVISTA_FUZZ) a fuzzer; in any other, an executable
# that replays the inputs it is given (fuzz/replay), with the tree's flags.
function(hlx_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(HALVISTA_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    target_link_libraries(${name} PRIVATE hlx_fuzz_replay_main)
  endif()
  # The processor count that sizes every worker team: read by most of the
  # code the targets compile in.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} hlx_platform_sysinfo)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/Cuda.cmake)
