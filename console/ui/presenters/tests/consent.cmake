# The consent presenter and the application's usage reports, over a facade that fetches its stop
# conditions from a loopback HTTPS server (the XML parser plug-in beside the tests), and one run
# from launch to quit against the loopback collector.
set(presenters_analytics_test_libs console_ui_presenters console_ui_presenters_testing gamanagementlib_testing
    console_test_logger)
velmora_console_test(presenters_consent_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/consent_test.cpp"
  LIBS ${presenters_analytics_test_libs}
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS}
  TSAN_SUPPRESSIONS ${VELMORA_HTTPS_TEST_SUPPRESSIONS})
velmora_console_test(presenters_usage_reports_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/usage_reports_test.cpp"
  LIBS ${presenters_analytics_test_libs}
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS})
velmora_console_test(presenters_analytics_launch_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/analytics_launch_test.cpp"
  LIBS ${presenters_analytics_test_libs} statlyn4_testing nlohmann_json::nlohmann_json
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS}
  TSAN_SUPPRESSIONS ${VELMORA_HTTPS_TEST_SUPPRESSIONS})
