# The clip list pane: its two views over the clip list controller, the
# selection, the model messages, the folder watcher, thumbnails,
# stabilisation statuses and the context menu.
hlx_static_library(hlx_panels_cliplist VRCategoryListPanel.cpp VRCategoryListPanelContents.cpp
  VRCategoryListPanelSelection.cpp VRCategoryListPanelEvents.cpp
  LIBS hlx_panels hlx_shell_cliplist hlx_shell_control hlx_shell_models hlx_clips_thumbs hlx_clips
       hlx_ui HLXOptraDLL hlx_platform_ui hlx_platform_debug Qt6::Widgets)

if(HALVISTA_TESTS)
  # The pane over real models, views and a real inotify watcher, with a
  # recording controller and recording neighbours; offscreen Qt.
  hlx_test(panels_cliplist_tests LABEL panels
    SOURCES tests/ClipListPaneTest.cpp tests/ClipListSelectionTest.cpp tests/ClipListEventsTest.cpp
    LIBS hlx_ui_test_main hlx_panels_cliplist Qt6::Test)
  add_dependencies(panels_cliplist_tests HalvistaRsc ui_res_images)
endif()
