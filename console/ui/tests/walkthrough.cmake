# The suite walked through as an operator would, under Xvfb: the console with the real plug-ins
# against the simulated sample fleet (one printer registered over SNMP on the way), then the staged
# root application, runner and monitor as child processes, with a picture of each step in
# build/screens/walkthrough/. Steps whose windows are not part of the build yet are reported and
# left out, never passed over silently.
set(walkthrough_kind SCREENS)
if(VELMORA_SANITIZE MATCHES "asan|tsan")
  # The X libraries under Qt are not instrumented: offscreen, without the other applications.
  set(walkthrough_kind WIDGETS)
endif()
velmora_console_test(ui_walkthrough_screens_test APP_BUNDLE ${walkthrough_kind} TIMEOUT 300
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/walkthrough_screens_test.cpp"
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_logger>" console_ui_app console_printerdeviceaccess
       console_mngprinterlistmodel simulator_testing printer_simulator_snmp
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPDiscovery qelidsd qelbclDevice qelbclMedia qelbclPrint
          qelbclMaintenance qelbclpicott
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}")
target_compile_definitions(ui_walkthrough_screens_test PRIVATE
  VELMORA_WALK_STAGE_DIR="${VELMORA_STAGE_DIR}"
  VELMORA_WALK_SCREENS_DIR="${CMAKE_BINARY_DIR}/../screens")
