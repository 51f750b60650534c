# The consent window offscreen (with the string tables and the XML parser plug-in beside the test,
# for the facade it records through) and its picture under Xvfb. The picture is for people and is
# not taken in the sanitizer builds: the X client libraries' own string reads trip their strict
# string checks before a window exists.
set(consent_tests ui_consent_test)
velmora_test(ui_consent_test WIDGETS
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/consent_window_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/consent_leak_suppressions.cpp"
  LIBS console_ui_views gamanagementlib_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS}
  TSAN_SUPPRESSIONS ${VELMORA_HTTPS_TEST_SUPPRESSIONS})
if(VELMORA_SANITIZE STREQUAL "none")
  velmora_test(ui_consent_screens_test SCREENS
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/consent_screens_test.cpp"
    LIBS console_ui_views)
  list(APPEND consent_tests ui_consent_screens_test)
endif()
foreach(consent_test IN LISTS consent_tests)
  velmora_console_executable(${consent_test})
  foreach(table IN LISTS VELMORA_CONSOLE_STRING_TABLES)
    configure_file("${VELMORA_CONSOLE_RESOURCE_DIR}/${table}" "${CMAKE_CURRENT_BINARY_DIR}/${consent_test}/${table}" COPYONLY)
  endforeach()
endforeach()
