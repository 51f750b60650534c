# The calibration tab's widgets (offscreen) over the presenter and a stub tab model, and its
# screenshot (Xvfb) over the real tab model against the simulated sample fleet.
velmora_console_test(console_ui_calibtab_test WIDGETS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibtab_view_test.cpp
  LIBS console_ui_views console_ui_presenters_testing console_printerdeviceaccess console_test_logger platform_fake_ui
    Qt6::Test
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS}
  TSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/tsan_calibtab_suppressions.txt")

# Under ThreadSanitizer the uninstrumented Qt's X11 start-up and shut-down report races before and
# after any test runs (even while the tests are listed): there the same test runs offscreen.
set(screens SCREENS)
if(VELMORA_SANITIZE STREQUAL "tsan")
  set(screens WIDGETS)
endif()
velmora_console_test(console_ui_calibtab_screens_test ${screens}
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibtab_screens_test.cpp
  LIBS console_ui_views console_ui_presenters_testing console_printerdeviceaccess console_test_logger simulator_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclMaintenance qelbclDevice qelbclMedia qelbclpicott
  TSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/tsan_calibtab_suppressions.txt")
