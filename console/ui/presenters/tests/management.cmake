# The printer-management presenter and the search option presenter over a real list model, with
# recording fake windows; searches through the stand-in discovery plug-in with canned printers.
velmora_console_test(presenters_management_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/management_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/search_option_test.cpp"
  LIBS console_ui_presenters console_ui_presenters_testing console_test_logger velmora_testenv
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} mngprinterlistmodel_discovery_stub)
