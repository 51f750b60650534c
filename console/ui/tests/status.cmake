# The printer-status tab, the printer information panel and the column preferences window
# (offscreen), and the status tab's screenshot over the sample fleet (Xvfb).
foreach(kind IN ITEMS WIDGETS SCREENS)
  if(kind STREQUAL "WIDGETS")
    set(target console_ui_status_test)
    set(sources status_view_test.cpp)
  else()
    set(target console_ui_status_screens_test)
    set(sources status_screens_test.cpp)
  endif()
  velmora_console_test(${target} ${kind}
    SOURCES ${sources}
    LIBS console_ui_views console_ui_presenters_testing console_test_logger console_printerdeviceaccess
         console_commonutil simulator_testing Qt6::Test
    PLUGINS ${VELMORA_CONSOLE_TEST_PLUGINS} qelbclPrint qelbclDevice qelbclMedia qelbclpicott
    TSAN_SUPPRESSIONS "${VELMORA_SIMULATED_FLEET_SUPPRESSIONS}")
endforeach()
