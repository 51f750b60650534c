# The suite walked through as an operator would, under Xvfb: the staged console against the
# simulated sample fleet (registered through the register window), then the staged root
# application, runner and monitor, each a process of its own, with a picture of each step in
# build/screens/walkthrough/. A step whose window or menu item does not appear is reported and
# left out, never passed over silently.
# Under Xvfb in every build: its steps drive the staged console, runner and monitor through their
# X windows; the console is started by the script ./run console starts it with.
velmora_test(console_ui_walkthrough_screens_test SANITIZED_SCREENS TIMEOUT 300
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/walkthrough_screens_test.cpp"
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_logger>" console_ui_presenters simulator_testing printer_simulator_snmp
  DEPENDS qelzovc tessik qelztk qelztkcm
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}")
target_compile_definitions(console_ui_walkthrough_screens_test PRIVATE
  VELMORA_WALK_STAGE_DIR="${VELMORA_STAGE_DIR}"
  VELMORA_CONSOLE_ENVIRONMENT="${PROJECT_SOURCE_DIR}/simulator/fleets/console_environment.sh")

# A thousand simulated printers outlast every bound under the sanitizers, and each piece they
# cross has sanitizer suites of its own: the fleet at scale runs in the plain build.
if(NOT VELMORA_SANITIZE STREQUAL "none")
  return()
endif()

# The console opened on the 1000-printer fleet (offscreen): the longest main-thread stall while
# the status table fills.
velmora_console_test(console_ui_fleet_scale_test APP_BUNDLE WIDGETS SERIAL TIMEOUT 300
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/fleet_scale_test.cpp"
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_logger>" console_ui_app console_printerdeviceaccess simulator_testing
  DEPENDS simulator_share
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}"
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclDevice qelbclMedia qelbclpicott)
target_compile_definitions(console_ui_fleet_scale_test PRIVATE
  VELMORA_LARGE_FLEET="${VELMORA_STAGE_DIR}/share/simulator/fleets/fleet-1000.json")
