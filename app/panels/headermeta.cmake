# The header pane (working mode, settings page, the equirectangular check
# box) and the metadata pane (the current clip's metadata list and its
# survey counters), with the pane factory's makers.
hlx_static_library(hlx_panels_headermeta VRHeaderPanel.cpp VRMetaDataPanel.cpp
  LIBS hlx_ui hlx_shell_controllers hlx_shell_control hlx_shell_models hlx_platform_ui hlx_platform_debug
       Qt6::Widgets)

# Their registration with the main frame's pane factory
# (RegisterHeaderAndMetaDataPanes).
hlx_static_library(hlx_panels_headermeta_panes VRHeaderMetaPanes.cpp
  LIBS hlx_panels_headermeta hlx_shell_mainframe)

# Both panes drawn for the gallery: build/tests/ui_gallery renders
# header.png and metadata.png through these.
hlx_static_library(hlx_panels_headermeta_gallery gallery/HeaderMetaGallery.cpp
  LIBS hlx_panels_headermeta hlx_ui Qt6::Widgets)

if(HALVISTA_TESTS)
  # Both panes over the real models, the application controller and the
  # GUI's poster, offscreen; tables of notifications and layouts.
  hlx_test(panels_headermeta_tests LABEL panels
    SOURCES tests/HeaderPanelTest.cpp tests/MetaDataPanelTest.cpp tests/HeaderMetaPanesTest.cpp
    LIBS hlx_ui_test_main hlx_panels_headermeta_panes Qt6::Test)
  add_dependencies(panels_headermeta_tests HalvistaRsc ui_res_images)
endif()
