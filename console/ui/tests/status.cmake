# The printer-status tab, the printer information panel and the column preferences window
# (offscreen), and the status tab's screenshot over the sample fleet (Xvfb).
set(status_view_libs console_ui_views platform_qt_testing console_test_logger console_printerdeviceaccess
    console_commonutil simulator_testing)
set(status_view_plugins ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclDevice qelbclMedia qelbclpicott)
foreach(kind IN ITEMS WIDGETS SCREENS)
  if(kind STREQUAL "WIDGETS")
    set(target ui_status_test)
    set(sources ${CMAKE_CURRENT_LIST_DIR}/status_view_test.cpp)
  else()
    set(target ui_status_screens_test)
    set(sources ${CMAKE_CURRENT_LIST_DIR}/status_screens_test.cpp)
  endif()
  velmora_test(${target} ${kind}
    SOURCES ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/../presenters/tests/calib_fake.cpp
    LIBS ${status_view_libs}
    PLUGINS ${status_view_plugins}
    TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../presenters/tests)
  velmora_console_executable(${target} DEVICE_ACCESS)
  # The console's string tables beside the executable (its folder is its resources).
  foreach(table IN LISTS VELMORA_CONSOLE_STRING_TABLES)
    configure_file("${VELMORA_CONSOLE_RESOURCE_DIR}/${table}" "${CMAKE_CURRENT_BINARY_DIR}/${target}/${table}" COPYONLY)
  endforeach()
endforeach()
