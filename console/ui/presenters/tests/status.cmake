# The main presenter's status side and the column preferences, with recording views, the real
# models and the simulated fleet.
velmora_console_test(presenters_status_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_refresh_test.cpp ${CMAKE_CURRENT_LIST_DIR}/status_tables_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calib_fake.cpp
  LIBS console_ui_presenters_testing console_test_logger console_printerdeviceaccess console_commonutil
       simulator_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclDevice qelbclMedia qelbclpicott
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}")
