# The printer-management windows: offscreen widget cases against a stand-in discovery plug-in,
# and the panel end to end under Xvfb against the simulated fleet, with screenshots.
function(management_widget_test target)
  cmake_parse_arguments(M "SCREENS;DEVICE_ACCESS" "TIMEOUT" "SOURCES;LIBS;PLUGINS" ${ARGN})
  set(kind WIDGETS)
  # The X libraries under Qt are not instrumented and trip both sanitizers (string reads past
  # their buffers, an unsynchronised event thread): in those builds the same cases run offscreen.
  if(M_SCREENS AND NOT VELMORA_SANITIZE MATCHES "asan|tsan")
    set(kind SCREENS)
  endif()
  if(NOT M_TIMEOUT)
    set(M_TIMEOUT 120)
  endif()
  velmora_test(${target} ${kind} SOURCES ${M_SOURCES} LIBS ${M_LIBS} PLUGINS ${M_PLUGINS} TIMEOUT ${M_TIMEOUT}
    TSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/tsan_management_suppressions.txt")
  if(M_DEVICE_ACCESS)
    velmora_console_executable(${target} DEVICE_ACCESS)
  else()
    velmora_console_executable(${target})
  endif()
  foreach(table IN LISTS VELMORA_CONSOLE_STRING_TABLES)
    configure_file("${VELMORA_CONSOLE_RESOURCE_DIR}/${table}" "${CMAKE_CURRENT_BINARY_DIR}/${target}/${table}" COPYONLY)
  endforeach()
endfunction()

management_widget_test(ui_management_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/management_widgets_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/management_lsan.cpp"
  LIBS console_ui_views console_test_logger platform_fake_ui velmora_records
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} mngprinterlistmodel_discovery_stub)

management_widget_test(ui_management_screens_test SCREENS DEVICE_ACCESS TIMEOUT 240
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/management_screens_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/management_lsan.cpp"
  LIBS console_ui_views console_ui_presenters_testing console_test_logger platform_fake_ui simulator_testing
       printer_simulator_snmp
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPDiscovery qelidsd qelbclDevice qelbclMedia qelbclpicott)
