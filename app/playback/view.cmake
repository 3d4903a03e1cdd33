# --- The movie view ---
# The main window's view of the selected clip (the playback side's only Qt
# widgets): its layout in fit and actual size, the model notifications, the
# still, the graph's events, the stabilisation strip and the white-balance
# picker, driven through the player and still seams.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
hlx_static_library(hlx_playback_view
  CMovieView.cpp CMovieViewPicker.cpp CMovieViewLayout.cpp
  LIBS hlx_ui hlx_platform_ui hlx_shell_control hlx_shell_sidecar hlx_shell_models hlx_shell_core hlx_clips hlx_foundation
       hlx_platform_debug Qt6::Widgets Threads::Threads)

# The player behind the seam: the playback service where it is built, else
# none (the view then shows stills only).
if(TARGET hlx_playback_player)
  set(hlx_playback_view_player CMovieViewPlayerAdapter.cpp)
  set(hlx_playback_view_player_lib hlx_playback_player)
else()
  set(hlx_playback_view_player CMovieViewPlayerNone.cpp)
  set(hlx_playback_view_player_lib)
endif()
hlx_static_library(hlx_playback_view_player ${hlx_playback_view_player} LIBS hlx_playback_view ${hlx_playback_view_player_lib})
# The pane the main frame makes (hlx_playback_view_pane) ties the view to the
# controllers and the stabilisation queue: it is built with the program, in
# app/shell.

if(HALVISTA_TESTS)
  # Layout tables at two screen scales, the notifications and the picker
  # against recording fakes of the player and the still service, under the
  # offscreen platform. The picker's thread also runs under ThreadSanitizer.
  hlx_test(playback_view_tests LABEL playback
    SOURCES tests/view/MovieViewLayoutTest.cpp tests/view/MovieViewTest.cpp
    LIBS hlx_ui_test_main hlx_playback_view)
  add_dependencies(playback_view_tests HalvistaRsc ui_res_images)
  hlx_test(playback_view_tsan_tests LABEL "playback;tsan"
    SOURCES tests/view/tsan/PickerTimingTest.cpp
    LIBS hlx_ui_test_main hlx_playback_view)
  add_dependencies(playback_view_tsan_tests HalvistaRsc ui_res_images)
  # The pane the main frame makes, with the program's services.
  hlx_test(playback_view_pane_tests LABEL playback SOURCES tests/view/MovieViewPaneTest.cpp
    LIBS hlx_ui_test_main hlx_playback_view_pane)
  add_dependencies(playback_view_pane_tests HalvistaRsc ui_res_images)
endif()

if(HALVISTA_TESTS AND TARGET hlx_playback_player)
  # Screenshots of the view on a display, run under Xvfb: an MP4 fixture
  # sought to a frame while paused, through a real player, the filter
  # library and the view's surface; and a still in image mode. Kept as
  # build/e2e/shots/movie-view-*-<scale>.png.
  add_executable(playback_view_xvfb_tests tests/view/xvfb/MovieViewShotTest.cpp
    ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp)
  target_link_libraries(playback_view_xvfb_tests PRIVATE hlx_playback_view_pane hlx_playback_player hlx_tvrflts
    hlx_test_movies hlx_test_krx hlx_krx_writer hlx_test_jpeg hlx_test_maker hlx_test_klv hlx_test_boxes
    hlx_mediainfo_tables hlx_platform_fs hlx_platform_dynlib PNXMXKManagerDLL PNXJPEGDLL HLXOptraDLL
    GTest::gtest Threads::Threads)
  target_compile_definitions(playback_view_xvfb_tests PRIVATE HLX_BIN_DIR="${HLX_BIN_DIR}"
    HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HLX_SHOT_DIR="${CMAKE_BINARY_DIR}/e2e/shots")
  set_target_properties(playback_view_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(playback_view_xvfb_tests TVRFlts RegisterComServer mc_dec_avc mc_dec_hevc ipTovinMXK KrxSdk
    Klr32P HLXAutoCalib HalvistaRsc ui_res_images)
  foreach(codec avc hevc)
    add_custom_command(TARGET playback_view_xvfb_tests POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${HLX_BIN_DIR}/libmc_dec_${codec}.so
              $<TARGET_FILE_DIR:playback_view_xvfb_tests>/libmc_dec_${codec}.so)
  endforeach()
  add_test(NAME playback_view.xvfb_shots
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/with-xvfb 1280x1024x24 $<TARGET_FILE:playback_view_xvfb_tests>)
  set_tests_properties(playback_view.xvfb_shots PROPERTIES LABELS playback TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" RESOURCE_LOCK xserver RUN_SERIAL TRUE)
  # The same at 1.5 times: the checks read the shots at the view's own size.
  add_test(NAME playback_view.xvfb_shots_at_1.5
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/with-xvfb 1920x1200x24 $<TARGET_FILE:playback_view_xvfb_tests>)
  set_tests_properties(playback_view.xvfb_shots_at_1.5 PROPERTIES LABELS playback TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=1.5" RESOURCE_LOCK xserver RUN_SERIAL TRUE)
endif()
