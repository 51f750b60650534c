velmora_console_test(console_ui_foundation_test WIDGETS
  SOURCES foundation_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_test_logger>" console_ui_views)
velmora_console_test(console_ui_foundation_screens_test SCREENS
  SOURCES foundation_screens_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_test_logger>" console_ui_views)
