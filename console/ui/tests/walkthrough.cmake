# The suite walked through as an operator would, under Xvfb: the staged console against the
# simulated sample fleet (registered through the register window), then the staged root
# application, runner and monitor, each a process of its own, with a picture of each step in
# build/screens/walkthrough/. A step whose window or menu item does not appear is reported and
# left out, never passed over silently.
# The console's bundle of a test (as velmora_console_test APP_BUNDLE), carrying the console's
# frameworks as the staged console does.
function(walkthrough_console_test target)
  cmake_parse_arguments(W "" "" "OPTIONS;PLUGINS" ${ARGN})
  velmora_test(${target} ${W_OPTIONS})
  velmora_application(${target}
    NAME qelzovc
    IDENTIFIER velmora.qelzovc.test
    VERSION 1.0.0.7
    SHORT_VERSION 1.0.0
    RESOURCE_DIR "${VELMORA_CONSOLE_RESOURCE_DIR}"
    RESOURCES ${VELMORA_CONSOLE_RESOURCES}
    PLUGINS ${W_PLUGINS}
    FRAMEWORKS Statlyn4 ZOV
    DIR "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  velmora_link_communenv_hooks(${target} DEVICE_ACCESS)
endfunction()

# Under Xvfb in every build: its steps drive the staged console, runner and monitor through their
# X windows; the console is started by the script ./run console starts it with.
velmora_test(ui_walkthrough_screens_test SANITIZED_SCREENS TIMEOUT 300
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/walkthrough_screens_test.cpp"
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_logger>" console_ui_presenters simulator_testing printer_simulator_snmp
  DEPENDS qelzovc tessik qelztk qelztkcm
  TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}")
target_compile_definitions(ui_walkthrough_screens_test PRIVATE
  VELMORA_WALK_STAGE_DIR="${VELMORA_STAGE_DIR}"
  VELMORA_CONSOLE_ENVIRONMENT="${PROJECT_SOURCE_DIR}/simulator/fleets/console_environment.sh")

# A thousand simulated printers outlast every bound under the sanitizers, and each piece they
# cross has sanitizer suites of its own: the fleet at scale runs in the plain build.
if(NOT VELMORA_SANITIZE STREQUAL "none")
  return()
endif()

# The console opened on the 1000-printer fleet (offscreen): the longest main-thread stall while
# the status table fills.
walkthrough_console_test(ui_fleet_scale_test
  OPTIONS WIDGETS SERIAL TIMEOUT 300
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/fleet_scale_test.cpp"
    LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_logger>" console_ui_app console_printerdeviceaccess simulator_testing
    DEPENDS simulator_share
    TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}"
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclDevice qelbclMedia qelbclpicott)
target_compile_definitions(ui_fleet_scale_test PRIVATE
  VELMORA_LARGE_FLEET="${VELMORA_STAGE_DIR}/share/simulator/fleets/fleet-1000.json")
