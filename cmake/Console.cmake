# Build rules of the console-side executables (the console and both calibration applications) and
# of the console's tests (cmake/README.md). Included by Velmora.cmake, so every module sees them.

set(VELMORA_CONSOLE_DIR "${CMAKE_CURRENT_LIST_DIR}/../console")
cmake_path(NORMAL_PATH VELMORA_CONSOLE_DIR)
set(VELMORA_CONSOLE_DYNAMIC_LIST "${VELMORA_CONSOLE_DIR}/CommonUtil/communenv_hooks.dynamic-list")

# The settings files and the string tables the console ships in its bundle's resources folder.
set(VELMORA_CONSOLE_RESOURCE_DIR "${VELMORA_CONSOLE_DIR}/AppSpec/resources")
set(VELMORA_CONSOLE_STRING_TABLES en.lproj/Localizable.strings ja.lproj/Localizable.strings)
set(VELMORA_CONSOLE_RESOURCES basic_setting.plist system_setting.xml app_setting.xml ${VELMORA_CONSOLE_STRING_TABLES})

# The plug-ins every console test folder holds: the logger, the administration utilities (the
# console's number conversion) and the XML parser.
set(VELMORA_CONSOLE_TEST_PLUGINS qelbclLogger qelbcladmutil qelbclxmlpxd)

# velmora_link_communenv_hooks(<target> [DEVICE_ACCESS]): links the common utilities and the
# communenv_* lock hooks into an executable, with DEVICE_ACCESS (the console and both calibration
# applications, and the device access's tests) the device access and the communenv_logging hook
# too, and exports those hooks, and nothing else, from it.
function(velmora_link_communenv_hooks target)
  cmake_parse_arguments(E "DEVICE_ACCESS" "" "" ${ARGN})
  # Linked whole: nothing in the executable calls the hooks, an outside plug-in does.
  target_link_libraries(${target} PRIVATE console_commonutil "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_communenv_hooks>")
  if(E_DEVICE_ACCESS)
    target_link_libraries(${target} PRIVATE console_printerdeviceaccess
                                            "$<LINK_LIBRARY:WHOLE_ARCHIVE,console_communenv_logging>")
  endif()
  target_link_options(${target} PRIVATE "-Wl,--dynamic-list=${VELMORA_CONSOLE_DYNAMIC_LIST}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VELMORA_CONSOLE_DYNAMIC_LIST}")
endfunction()

# velmora_executable_exports_test(<name> <executable target> EXPORTS <demangled name>...): the CTest
# <name> that, of the names the executable's dynamic symbol table defines, exactly EXPORTS are its
# own (the rest are names the shared libraries it needs define too).
function(velmora_executable_exports_test name target)
  cmake_parse_arguments(X "" "" "EXPORTS" ${ARGN})
  add_test(NAME ${name} COMMAND sh "${VELMORA_CMAKE_DIR}/check_executable_exports.sh" $<TARGET_FILE:${target}>
                                   ${X_EXPORTS})
endfunction()

# What each console-side application exports: the hooks its plug-ins call back.
set(VELMORA_COMMUNENV_HOOK_EXPORTS "communenv_lock(char const*, unsigned int)" "communenv_unlock(void*)"
    "communenv_logging(char const*, unsigned int, char, unsigned int, char const*, ...)")

# velmora_binding_exports(<variable> <binding header> <X-macro>): the export names an X-macro list
# of a binding table names (velmora/binding_table.h), with the lists it is made of followed, so a
# stand-in plug-in exports what its callers bind without the names written twice.
function(velmora_binding_exports variable header macro)
  file(READ "${header}" text)
  # Joined continuation lines: one "#define NAME(X) body" a line.
  string(REGEX REPLACE "\\\\\n" " " text "${text}")
  set(names)
  set(pending ${macro})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT text MATCHES "#define ${current}\\(X\\)([^\n]*)")
      message(FATAL_ERROR "${header} defines no list ${current}(X)")
    endif()
    set(body "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\([A-Za-z_][A-Za-z0-9_]*\\)" items "${body}")
    set(nested)
    foreach(item IN LISTS items)
      string(REGEX REPLACE "^([A-Za-z0-9_]+)\\(([A-Za-z0-9_]+)\\)$" "\\1;\\2" parts "${item}")
      list(GET parts 0 head)
      list(GET parts 1 argument)
      if(head STREQUAL "X")
        list(APPEND names ${argument})
      elseif(argument STREQUAL "X")
        list(APPEND nested ${head})
      endif()
    endforeach()
    list(PREPEND pending ${nested})
  endwhile()
  if(NOT names)
    message(FATAL_ERROR "${header}: the list ${macro}(X) names no export")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
  set(${variable} ${names} PARENT_SCOPE)
endfunction()

# velmora_console_test(<target> SOURCES ... [LIBS ...] [PLUGINS <plug-in targets>] [APP_BUNDLE]
#                      [WIDGETS | SCREENS] [SERIAL] [TIMEOUT <s>] [DEPENDS <target>...]
#                      [TSAN_SUPPRESSIONS <file>])
# A test of the console: velmora_test(... APP qelzovc) with the plug-ins it loads beside it and the
# communenv hooks (with the device access's when it links the device access,
# velmora_link_communenv_hooks). With APP_BUNDLE it runs as the console does:
# <target>/qelzovc.app/Contents/Linux/qelzovc, with the shipped settings files in Resources/ and the
# plug-ins in PlugIns/.
function(velmora_console_test target)
  cmake_parse_arguments(C "APP_BUNDLE;WIDGETS;SCREENS;SERIAL" "TSAN_SUPPRESSIONS;TIMEOUT" "SOURCES;LIBS;PLUGINS;DEPENDS" ${ARGN})
  set(options)
  if(C_SERIAL)
    list(APPEND options SERIAL)
  endif()
  if(C_TSAN_SUPPRESSIONS)
    list(APPEND options TSAN_SUPPRESSIONS "${C_TSAN_SUPPRESSIONS}")
  endif()
  # Windows: offscreen (WIDGETS) or under Xvfb for pictures (SCREENS).
  if(C_SCREENS)
    list(APPEND options SCREENS)
  elseif(C_WIDGETS)
    list(APPEND options WIDGETS)
  endif()
  if(C_TIMEOUT)
    list(APPEND options TIMEOUT ${C_TIMEOUT})
  endif()
  if(C_DEPENDS)
    list(APPEND options DEPENDS ${C_DEPENDS})
  endif()
  set(root "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  if(C_APP_BUNDLE)
    # The bundle's Resources/ holds the console's settings files and string tables.
    velmora_test(${target} SOURCES ${C_SOURCES} LIBS ${C_LIBS} ${options})
    velmora_application(${target}
      NAME qelzovc
      DISPLAY_NAME Orvane
      IDENTIFIER velmora.qelzovc.test
      VERSION 1.0.0.7
      SHORT_VERSION 1.0.0
      RESOURCE_DIR "${VELMORA_CONSOLE_RESOURCE_DIR}"
      RESOURCES ${VELMORA_CONSOLE_RESOURCES}
      PLUGINS ${C_PLUGINS}
      DIR "${root}")
    # The console's frameworks beside it, as in the real bundle: a test that reaches the analytics
    # through the presenters needs them to start (a debug build keeps the unused references).
    velmora_framework_folder(${target}_frameworks DIR "${root}/qelzovc.app/Contents/Frameworks"
      FRAMEWORKS Statlyn4 ZOV)
    add_dependencies(${target} ${target}_frameworks)
  else()
    velmora_test(${target} APP qelzovc SOURCES ${C_SOURCES} LIBS ${C_LIBS} PLUGINS ${C_PLUGINS} ${options})
  endif()
  if("console_printerdeviceaccess" IN_LIST C_LIBS)
    velmora_link_communenv_hooks(${target} DEVICE_ACCESS)
  else()
    velmora_link_communenv_hooks(${target})
  endif()
endfunction()
