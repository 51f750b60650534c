# The consent window offscreen (the XML parser plug-in beside the test, for the facade it records
# through) and its picture under Xvfb. The picture is for people and is not taken in the sanitizer
# builds: the X client libraries' own string reads trip the strict string checks before a window
# exists.
velmora_console_test(console_ui_consent_test WIDGETS
  SOURCES consent_window_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_test_logger>" console_ui_views gamanagementlib_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS}
  TSAN_SUPPRESSIONS ${VELMORA_HTTPS_TEST_SUPPRESSIONS})
if(VELMORA_SANITIZE STREQUAL "none")
  velmora_console_test(console_ui_consent_screens_test SCREENS
    SOURCES consent_screens_test.cpp
    LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_test_logger>" console_ui_views)
endif()
