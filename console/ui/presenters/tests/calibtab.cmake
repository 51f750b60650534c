# The calibration tab's presenter over a stub tab model and the real managed list model, with the
# recording fake view and the recording UI services.
velmora_console_test(presenters_calibtab_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibtab_launch_test.cpp ${CMAKE_CURRENT_LIST_DIR}/calibtab_tree_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibtab_tab_test.cpp
  LIBS console_ui_presenters console_ui_presenters_testing console_test_logger platform_fake_ui
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS})
