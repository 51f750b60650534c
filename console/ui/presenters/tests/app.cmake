# The console's shell: the main window's and menus' decisions, and the launch and termination
# orders with the real settings and plug-ins.
velmora_console_test(presenters_shell_test
  SOURCES tests/app_window_test.cpp
  LIBS console_ui_presenters_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS})
target_compile_definitions(presenters_shell_test PRIVATE VELMORA_CONSOLE_RESOURCE_DIR="${VELMORA_CONSOLE_RESOURCE_DIR}")

velmora_console_test(presenters_launch_test APP_BUNDLE
  SOURCES tests/app_launch_test.cpp
  LIBS console_ui_presenters_testing console_printerdeviceaccess
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS})

# The administration-utility plug-in built without ALM_SetCount (a test's own plug-in).
add_subdirectory(tests/app_fixtures)
velmora_console_test(presenters_launch_noalm_test APP_BUNDLE
  SOURCES tests/app_launch_noalm_test.cpp
  LIBS console_ui_presenters_testing console_printerdeviceaccess
  PLUGINS qelbclLogger presenters_admutil_without_setcount qelbclxmlpxd)
