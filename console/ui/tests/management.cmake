# The printer-management windows: offscreen widget cases against a stand-in discovery plug-in,
# and the panel end to end under Xvfb against the simulated fleet, with screenshots.
velmora_console_test(console_ui_management_test WIDGETS
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/management_widgets_test.cpp"
  LIBS console_ui_views console_test_logger platform_fake_ui velmora_records
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} mngprinterlistmodel_discovery_stub)

# The X libraries under Qt are not instrumented and trip the sanitizers (string reads past their
# buffers): in those builds the end-to-end cases run offscreen, without pictures.
set(management_screens SCREENS)
if(VELMORA_SANITIZE MATCHES "asan|tsan")
  set(management_screens WIDGETS)
endif()
velmora_console_test(console_ui_management_screens_test ${management_screens} TIMEOUT 240
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/management_screens_test.cpp"
  LIBS console_ui_views console_ui_presenters_testing console_test_logger platform_fake_ui simulator_testing
       printer_simulator_snmp console_printerdeviceaccess
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPDiscovery qelidsd qelbclDevice qelbclMedia qelbclpicott
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}")
