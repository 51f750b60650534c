# The console application: its window, menus and termination path under offscreen with the real
# plug-ins, screenshots under Xvfb, and one console per user with the staged program.
# Both run the console with its real pieces over the simulated sample fleet too.
velmora_console_test(console_ui_app_test APP_BUNDLE WIDGETS
  SOURCES app_widget_test.cpp
  LIBS console_ui_app console_ui_presenters_testing platform_fake_ui
       console_printerdeviceaccess simulator_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclDevice qelbclMedia qelbclpicott
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}"
  TIMEOUT 240)

# The console ended at each step of its launch by each way out, over a user's files: nothing lost.
# Its analytics are the console's own, over a loopback stop-condition server, so that the consent
# question is asked.
velmora_console_test(console_ui_quit_test APP_BUNDLE WIDGETS
  SOURCES app_quit_test.cpp
  LIBS console_ui_app console_ui_presenters_testing platform_fake_ui
       console_printerdeviceaccess simulator_testing gamanagementlib_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclDevice qelbclMedia qelbclpicott
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}"
  TIMEOUT 240)

velmora_console_test(console_ui_app_screens_test APP_BUNDLE SCREENS
  SOURCES app_screens_test.cpp
  LIBS console_ui_app console_ui_presenters_testing platform_fake_ui
       console_printerdeviceaccess simulator_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclDevice qelbclMedia qelbclpicott
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}")

# WIDGETS: the consoles it starts run offscreen, with Qt's sanitizer suppressions.
velmora_console_test(console_ui_app_instance_test WIDGETS
  SOURCES app_instance_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_logger>" console_ui_app console_mngprinterlistmodel console_printerdeviceaccess
       platform_qt_session_testing platform_fake_ui
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS}
  DEPENDS qelzovc
  TIMEOUT 120)
target_compile_definitions(console_ui_app_instance_test PRIVATE
  VELMORA_CONSOLE_EXECUTABLE="${VELMORA_STAGE_DIR}/qelzovc.app/Contents/Linux/qelzovc")

# The console under a session manager speaking XSMP (the test's own, over libSM) on a private Xvfb.
# The plain build only: the console runs on Qt's X platform there, whose X libraries trip the
# sanitizers before any window exists.
if(VELMORA_SANITIZE STREQUAL "none")
  velmora_console_test(console_ui_app_session_test WIDGETS
    SOURCES app_session_test.cpp
    LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_logger>" console_mngprinterlistmodel console_printerdeviceaccess
         simulator_testing platform_qt_session_testing
    PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS}
    DEPENDS qelzovc
    TIMEOUT 120)
  target_compile_definitions(console_ui_app_session_test PRIVATE
    VELMORA_CONSOLE_EXECUTABLE="${VELMORA_STAGE_DIR}/qelzovc.app/Contents/Linux/qelzovc")
endif()
