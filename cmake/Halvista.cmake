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
# only into a compile with the same optimisation level, position-independent
# form and options: the sources compiled at the build's level within a test
# executable leave them out, and a test executable with options of its own
# (OpenMP, a package's thread flags) loads a header made with them, those
# built with Qt one with the Qt headers too (hlx_precompiled_headers).
function(hlx_test_headers_target)
  if(NOT TARGET hlx_test_headers)
    add_executable(hlx_test_headers EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/gtest/TestHeaders.cpp)
    target_link_libraries(hlx_test_headers PRIVATE GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(hlx_test_headers PRIVATE
      HLX_BIN_DIR="${HLX_BIN_DIR}" HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_compile_options(hlx_test_headers PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>
                           $<$<COMPILE_LANGUAGE:C,CXX>:${HLX_TEST_LEVEL}>)
    target_precompile_headers(hlx_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()
function(hlx_test_headers name)
  hlx_test_headers_target()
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
  # hlx_test_tools: whether the outside programs a test compares against are
  # installed (tests/support/tools), which any test may ask.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} hlx_test_tools GTest::gtest GTest::gtest_main GTest::gmock
    Threads::Threads)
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
  # Which precompiled headers it loads is settled once every target is
  # known (hlx_precompiled_headers): those built against Qt Widgets load them with
  # the Qt headers, the others hlx_test_headers.
  set_property(GLOBAL APPEND PROPERTY HLX_PCH_TESTS ${name})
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
  # HLX_CLIP_CACHE: the folder where the fixture clips ffmpeg makes from
  # generated input are kept for every later test (tests/support/tools).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    TEST_PREFIX "${prefix}"
    PROPERTIES LABELS "${label}" TIMEOUT 300 RUN_SERIAL ${serial}
      ENVIRONMENT "HLX_CLIP_CACHE=${CMAKE_BINARY_DIR}/clip-cache")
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
    # The tests added by hand (the end-to-end ones) make the same clips as
    # the others: they share the clip cache hlx_test's tests are given.
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "HLX_CLIP_CACHE=${CMAKE_BINARY_DIR}/clip-cache")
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
# A test source whose own loops are where its time goes (a computation per
# pixel of whole frames) is marked with the source property HLX_BUILD_LEVEL
# in its folder and keeps the build's level, as the code under test does.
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
      get_property(busy SOURCE ${path} DIRECTORY ${source_dir} PROPERTY HLX_BUILD_LEVEL)
      if(relative MATCHES "(^|/)tests/" AND NOT relative MATCHES "^tests/support/" AND NOT busy)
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

# Precompiled headers for the families of targets that compile the same
# headers again and again. The Qt headers most of the program's sources
# include (cmake/QtHeaders.h): a source built against Qt Widgets takes about
# 3 s to read them and 0.4 s to load them precompiled. hlx_qt_headers holds
# them for every target built against Qt Widgets but the test executables,
# which load hlx_qt_test_headers: gtest, gmock and the same Qt headers, made
# with the flags of the tests' own sources. The standard library headers
# most of the other sources include (cmake/StdHeaders.h): about 1 s to read,
# 0.2 s to load; hlx_std_headers holds them for the other libraries and
# hlx_std_program_headers for the other programs (made as position-
# independent executable code, as a program's sources are). The other test
# executables load hlx_test_headers (hlx_test). g++ loads a precompiled
# header only into a compile with the options it was made with (and
# silently reads the headers otherwise), so a target whose own or inherited
# options, other than warnings, differ from those of its header (OpenMP, a
# package's thread flags, another level, another architecture) gets a
# header made with its own, where its family's targets with those options
# compile enough sources to repay making one, and reads the headers itself
# otherwise; so do the sources with options of their own. A target that
# already has precompiled headers of its own keeps them. Only with g++:
# clang rejects a precompiled header made with other options, where g++
# falls back to the text. Run once every folder has been read, after
# hlx_lean_test_objects has set the tests' levels.
function(hlx_precompiled_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(tests GLOBAL PROPERTY HLX_PCH_TESTS)
  # The folders that use Qt and those packages find them for themselves;
  # their targets are seen here once found here too.
  find_package(Qt6 QUIET COMPONENTS Widgets OPTIONAL_COMPONENTS Test Network DBus)
  find_package(OpenSSL QUIET)
  find_package(ZLIB QUIET)
  find_package(fmt QUIET)
  find_package(benchmark QUIET)
  set(qt FALSE)
  if(TARGET Qt6::Widgets)
    set(qt TRUE)
  endif()
  set(qt_header "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/QtHeaders.h>")
  set(qt_source ${CMAKE_SOURCE_DIR}/cmake/QtHeaders.cpp)
  set(std_header "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/StdHeaders.h>")
  set(std_source ${CMAKE_SOURCE_DIR}/cmake/StdHeaders.cpp)
  set(std_program_source ${CMAKE_SOURCE_DIR}/cmake/StdHeadersProgram.cpp)
  # The families' headers as every target of theirs compiles them; a target
  # with options of its own gets a header made with them too.
  if(qt)
    add_library(hlx_qt_headers OBJECT EXCLUDE_FROM_ALL ${qt_source})
    target_link_libraries(hlx_qt_headers PRIVATE Qt6::Widgets)
    target_precompile_headers(hlx_qt_headers PRIVATE ${qt_header})
    hlx_usage_options(hlx_qt_headers unused unused product_options)
    if(HALVISTA_TESTS)
      add_library(hlx_qt_test_headers OBJECT EXCLUDE_FROM_ALL ${qt_source})
      target_link_libraries(hlx_qt_test_headers PRIVATE GTest::gtest GTest::gtest_main GTest::gmock
                            Threads::Threads Qt6::Widgets)
      target_compile_definitions(hlx_qt_test_headers PRIVATE
        HLX_BIN_DIR="${HLX_BIN_DIR}" HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      target_compile_options(hlx_qt_test_headers PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>
                             $<$<COMPILE_LANGUAGE:C,CXX>:${HLX_TEST_LEVEL}>)
      target_precompile_headers(hlx_qt_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${qt_header})
      hlx_usage_options(hlx_qt_test_headers unused unused test_options)
    endif()
  endif()
  add_library(hlx_std_headers OBJECT EXCLUDE_FROM_ALL ${std_source})
  target_precompile_headers(hlx_std_headers PRIVATE ${std_header})
  hlx_usage_options(hlx_std_headers unused unused std_options)
  add_executable(hlx_std_program_headers EXCLUDE_FROM_ALL ${std_program_source})
  target_precompile_headers(hlx_std_program_headers PRIVATE ${std_header})
  set(std_program_options ${std_options})
  if(HALVISTA_TESTS)
    hlx_test_headers_target()
    hlx_usage_options(hlx_test_headers unused unused gtest_options)
  endif()
  set(keys "")
  hlx_all_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    if(target MATCHES "^hlx_(qt_|std_)?(test_|program_)?headers(_[0-9]+)?$")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    set(is_test FALSE)
    if(target IN_LIST tests)
      set(is_test TRUE)
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reuse)
      continue()
    endif()
    hlx_usage_options(${target} widgets gtest options)
    # The tests' header also defines where the tree and the built binaries
    # are, as hlx_test does: a target without them gets the program's.
    if(gtest AND NOT is_test)
      get_target_property(definitions ${target} COMPILE_DEFINITIONS)
      if(NOT definitions OR NOT "HLX_BIN_DIR=\"${HLX_BIN_DIR}\"" IN_LIST definitions
         OR NOT "HLX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"" IN_LIST definitions)
        set(gtest FALSE)
      endif()
    endif()
    set(family "")
    if(qt AND widgets AND (is_test OR gtest) AND HALVISTA_TESTS)
      set(family test)
    elseif(qt AND widgets AND NOT is_test)
      set(family product)
    elseif(is_test)
      set(family gtest)
    elseif(type STREQUAL "EXECUTABLE")
      set(family std_program)
    else()
      set(family std)
    endif()
    if(family)
      set(base ${${family}_options})
      hlx_significant_options("${options}" mine)
      hlx_significant_options("${base}" theirs)
      set(extra "")
      foreach(option ${mine})
        if(NOT option IN_LIST theirs)
          list(APPEND extra ${option})
        endif()
      endforeach()
      foreach(option ${theirs})
        if(NOT option IN_LIST mine)
          set(family "")
        endif()
      endforeach()
    endif()
    if(NOT family)
      if(is_test)
        hlx_test_headers(${target})
      endif()
      continue()
    endif()
    hlx_headers_sources(${target} sources)
    if(NOT sources)
      continue()
    endif()
    string(MD5 key "${family};${extra}")
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(family_${key} ${family})
      set(extra_${key} "${extra}")
      set(targets_${key} "")
      set(sources_${key} 0)
    endif()
    list(APPEND targets_${key} ${target})
    list(LENGTH sources count)
    math(EXPR sources_${key} "${sources_${key}} + ${count}")
  endforeach()
  set(made 0)
  foreach(key ${keys})
    set(family ${family_${key}})
    if(family STREQUAL "product")
      set(pch hlx_qt_headers)
      set(headers ${qt_header})
    elseif(family STREQUAL "test")
      set(pch hlx_qt_test_headers)
      set(headers <gtest/gtest.h> <gmock/gmock.h> ${qt_header})
    elseif(family STREQUAL "gtest")
      set(pch hlx_test_headers)
      set(headers <gtest/gtest.h> <gmock/gmock.h>)
    elseif(family STREQUAL "std")
      set(pch hlx_std_headers)
      set(headers ${std_header})
    else()
      set(pch hlx_std_program_headers)
      set(headers ${std_header})
    endif()
    if(extra_${key})
      # Making a header takes about as long as three sources take to read
      # the standard headers: fewer than ten read them themselves.
      if(family MATCHES "^std" AND sources_${key} LESS 10)
        continue()
      endif()
      math(EXPR made "${made} + 1")
      set(variant ${pch}_${made})
      if(family STREQUAL "gtest")
        add_executable(${variant} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/gtest/TestHeaders.cpp)
      elseif(family STREQUAL "std_program")
        add_executable(${variant} EXCLUDE_FROM_ALL ${std_program_source})
      elseif(family STREQUAL "std")
        add_library(${variant} OBJECT EXCLUDE_FROM_ALL ${std_source})
      else()
        add_library(${variant} OBJECT EXCLUDE_FROM_ALL ${qt_source})
      endif()
      foreach(property LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
        get_target_property(value ${pch} ${property})
        if(value)
          set_property(TARGET ${variant} PROPERTY ${property} "${value}")
        endif()
      endforeach()
      target_compile_options(${variant} PRIVATE ${extra_${key}})
      target_precompile_headers(${variant} PRIVATE ${headers})
      set(pch ${variant})
    endif()
    foreach(target ${targets_${key}})
      target_precompile_headers(${target} REUSE_FROM ${pch})
      if(family STREQUAL "gtest")
        # A source of its own options reads the headers without a word.
        set_target_properties(${target} PROPERTIES PCH_WARN_INVALID OFF)
      endif()
      get_target_property(source_dir ${target} SOURCE_DIR)
      hlx_headers_sources(${target} sources)
      foreach(file ${sources})
        get_property(own SOURCE ${file} DIRECTORY ${source_dir} PROPERTY COMPILE_OPTIONS)
        hlx_significant_options("${own}" own)
        if(own)
          set_property(SOURCE ${file} DIRECTORY ${source_dir} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# The C++ sources of <target> that would load its precompiled headers, as
# absolute paths (a source property of a relative one would be looked up
# beside the caller).
function(hlx_headers_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(found "")
  if(sources)
    foreach(file ${sources})
      if(file MATCHES "^\\$<" OR NOT file MATCHES "\\.(cc|cpp|cxx)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${file})
        set(file ${source_dir}/${file})
      endif()
      get_property(skip SOURCE ${file} DIRECTORY ${source_dir} PROPERTY SKIP_PRECOMPILE_HEADERS)
      if(NOT skip)
        list(APPEND found ${file})
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every target of <dir> and the folders below it.
function(hlx_all_targets dir out)
  get_property(all DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    hlx_all_targets(${child} below)
    list(APPEND all ${below})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# hlx_usage_options(<target> <widgets> <gtest> <options>): whether <target>
# compiles against Qt6::Widgets and against gtest, and the compile options it
# compiles with: its own (its folder's included) and those the targets it
# links pass on.
function(hlx_usage_options target widgets_out gtest_out options_out)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options "")
  endif()
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  set(seen "")
  set(widgets FALSE)
  set(gtest FALSE)
  while(queue)
    list(POP_FRONT queue lib)
    # Generator expressions (the link-only dependencies of a static
    # library among them) and the folder markers of links made elsewhere.
    if(lib MATCHES "^\\$<|^::@" OR lib IN_LIST seen)
      continue()
    endif()
    if(NOT TARGET ${lib})
      # A package's target found in another folder only: the options
      # pkg-config and FindOpenMP gave for it. Any other one is taken to
      # bring options of its own; a plain library name brings none.
      if(lib MATCHES "^PkgConfig::(.+)$")
        list(APPEND options ${${CMAKE_MATCH_1}_CFLAGS_OTHER})
      elseif(lib MATCHES "^OpenMP::OpenMP_(C|CXX)$")
        list(APPEND options ${OpenMP_${CMAKE_MATCH_1}_FLAGS})
      elseif(lib MATCHES "::")
        list(APPEND options "unknown:${lib}")
      endif()
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    if(lib STREQUAL "Qt6::Widgets")
      set(widgets TRUE)
    elseif(lib MATCHES "^GTest::(gtest|GTest)$")
      set(gtest TRUE)
    endif()
    get_target_property(more ${lib} INTERFACE_COMPILE_OPTIONS)
    if(more)
      list(APPEND options ${more})
    endif()
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND queue ${more})
    endif()
  endwhile()
  set(${widgets_out} ${widgets} PARENT_SCOPE)
  set(${gtest_out} ${gtest} PARENT_SCOPE)
  set(${options_out} "${options}" PARENT_SCOPE)
endfunction()

# The options of <options> a precompiled header must be made with: all but
# warnings and the definitions of a program's own macros (the headers look
# at none of them; they do at the reserved ones, _REENTRANT among them),
# each once.
function(hlx_significant_options options out)
  set(significant "")
  foreach(option ${options})
    if(NOT option MATCHES "-W|^-D[A-Za-z]" AND NOT option STREQUAL "" AND NOT option IN_LIST significant)
      list(APPEND significant ${option})
    endif()
  endforeach()
  set(${out} "${significant}" PARENT_SCOPE)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hlx_precompiled_headers)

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
