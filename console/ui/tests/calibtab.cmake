# The calibration tab's widgets (offscreen) over the presenter and a stub tab model, and its
# screenshot (Xvfb) over the real tab model against the simulated sample fleet. Each test folder
# holds the console's plug-ins and string tables, as a console test folder does.
function(velmora_calibtab_view_test target)
  velmora_test(${target} ${ARGN})
  velmora_link_communenv_hooks(${target} DEVICE_ACCESS)
  foreach(table IN LISTS VELMORA_CONSOLE_STRING_TABLES)
    configure_file("${VELMORA_CONSOLE_RESOURCE_DIR}/${table}" "${CMAKE_CURRENT_BINARY_DIR}/${target}/${table}" COPYONLY)
  endforeach()
endfunction()

velmora_calibtab_view_test(views_calibtab_test WIDGETS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibtab_view_test.cpp
  LIBS console_ui_views console_ui_presenters_testing console_test_logger platform_fake_ui Qt6::Test
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS}
  TSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/tsan_calibtab_suppressions.txt")

# Under ThreadSanitizer the uninstrumented Qt's X11 start-up and shut-down report races before and
# after any test runs (even while the tests are listed): there the same test runs offscreen.
set(screens SCREENS)
if(VELMORA_SANITIZE STREQUAL "tsan")
  set(screens WIDGETS)
endif()
velmora_calibtab_view_test(views_calibtab_screens_test ${screens}
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibtab_screens_test.cpp
  LIBS console_ui_views console_test_logger simulator_testing
  PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclMaintenance qelbclDevice qelbclMedia qelbclpicott
  TSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/tsan_calibtab_suppressions.txt")
