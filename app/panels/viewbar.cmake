# The view-control bar under the movie view: transport, drag-seek, trim
# marks, volume and the resize menu, over the view controller and the
# process's player.
hlx_static_library(hlx_panels_viewbar VRViewControlPanel.cpp VRViewControlPanelCommands.cpp
  VRViewControlPanelResize.cpp
  LIBS hlx_panels hlx_ui hlx_shell_control hlx_shell_startup hlx_shell_models hlx_moviekit hlx_platform_ui
       hlx_platform_debug Qt6::Widgets)

if(HALVISTA_TESTS)
  # The bar over the real models and view controller with a recording
  # player; the trimmed-range text against libavutil's time codes.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HLX_PANELS_TEST_AVUTIL REQUIRED IMPORTED_TARGET libavutil)
  hlx_test(panels_viewbar_tests LABEL panels
    SOURCES tests/ViewControlBarTest.cpp tests/ViewControlCommandsTest.cpp tests/ViewControlResizeTest.cpp
    LIBS hlx_ui_test_main hlx_panels_viewbar Qt6::Test PkgConfig::HLX_PANELS_TEST_AVUTIL)
  add_dependencies(panels_viewbar_tests HalvistaRsc ui_res_images)
endif()

if(HALVISTA_TESTS)
  # The bar with the real player on a graph of the registered filter library.
  hlx_test(panels_viewbar_player_tests LABEL panels
    SOURCES tests/ViewControlPlayerTest.cpp ${CMAKE_SOURCE_DIR}/libs/mediainfo/manager/tests/ClipFixtures.cpp
    LIBS hlx_ui_test_main hlx_panels_viewbar hlx_playback_player hlx_tvrflts hlx_test_movies hlx_test_krx
         hlx_krx_writer hlx_test_jpeg hlx_test_maker hlx_test_klv hlx_test_boxes hlx_mediainfo_tables hlx_platform_fs
         hlx_platform_dynlib PNXMXKManagerDLL PNXJPEGDLL HLXOptraDLL Qt6::Test)
  add_dependencies(panels_viewbar_player_tests HalvistaRsc ui_res_images TVRFlts RegisterComServer mc_dec_avc
    mc_dec_hevc ipTovinMXK KrxSdk Klr32P HLXAutoCalib)
  foreach(codec avc hevc)
    add_custom_command(TARGET panels_viewbar_player_tests POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${HLX_BIN_DIR}/libmc_dec_${codec}.so
              $<TARGET_FILE_DIR:panels_viewbar_player_tests>/libmc_dec_${codec}.so)
  endforeach()
endif()
