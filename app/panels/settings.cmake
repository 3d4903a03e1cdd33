# The settings pane: the settings content with its command handlers over
# the application's settings controller, and the pane with the export
# button that opens the export dialog of the working mode.
hlx_static_library(hlx_panels_settings VRSettingControllerBridge.cpp VRSettingContent.cpp
  VRSettingContentDevelop.cpp VRSettingPanel.cpp
  LIBS hlx_panels hlx_shell_controllers hlx_shell_sidecar_control hlx_shell_control hlx_shell_mainframe
       hlx_exportui_dialog hlx_exportui_image_dialog hlx_shell_sidecar hlx_shell_models hlx_clips hlx_ui
       hlx_platform_ui hlx_platform_text hlx_platform_debug Qt6::Widgets)

if(HALVISTA_TESTS)
  # The handlers as tables through the real settings controller and a
  # recording player; the pane's enabling, layout and export button over
  # side-car fixtures in build/test-output/export-button (xmllint judges the
  # default side-cars).
  hlx_test(panels_settings_tests LABEL panels
    SOURCES tests/SettingHandlersTest.cpp tests/SettingPanelTest.cpp
    LIBS hlx_ui_test_main hlx_panels_settings Qt6::Test)
  target_compile_definitions(panels_settings_tests PRIVATE
    HLX_EXPORT_BUTTON_OUTPUT="${CMAKE_BINARY_DIR}/test-output/export-button")
  add_dependencies(panels_settings_tests HalvistaRsc ui_res_images)
endif()
