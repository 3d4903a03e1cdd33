# The movie kit's track and source readers under libFuzzer: arbitrary bytes
# opened as an MP4 and as a raw clip, every video, sound, time-code and
# timed-metadata sample read. The readers' and the parser's sources are
# compiled into the target for coverage.
set(moviekit_fuzz_sources "")
foreach(lib hlx_container hlx_container_maker hlx_container_bitstream)
  get_target_property(dir ${lib} SOURCE_DIR)
  get_target_property(sources ${lib} SOURCES)
  list(TRANSFORM sources PREPEND ${dir}/)
  list(APPEND moviekit_fuzz_sources ${sources})
endforeach()
get_target_property(moviekit_dir hlx_moviekit_readers SOURCE_DIR)
hlx_fuzz_target(moviekit_reader_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/moviekit_reader.cpp ${moviekit_dir}/VRMovieSourceReader.cpp
          ${moviekit_dir}/VRAudioTrackReader.cpp ${moviekit_fuzz_sources})
hlx_fuzz_compile_in(moviekit_reader_fuzz hlx_moviekit PNXInformationManagerDLL HLXCodec hlx_platform_text)

# Writes the seed corpus (fuzz/corpus/moviekit_reader): the kit's test clips,
# made by ffmpeg, and raw clips of the information manager's fixture writer.
add_executable(moviekit_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/moviekit_reader.cpp
  ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp)
target_compile_definitions(moviekit_fuzz_seeds PRIVATE HLX_MOVIEKIT_WRITE_SEEDS)
target_link_libraries(moviekit_fuzz_seeds PRIVATE hlx_test_movies hlx_test_maker hlx_test_klv hlx_test_jpeg
  hlx_test_boxes hlx_mediainfo_tables)
set_target_properties(moviekit_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
