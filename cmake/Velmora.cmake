# Build rules shared by every module: warnings, sanitizers, dependencies, plug-in bundles and the
# folders they are put together in, tests, benchmarks and application bundles (cmake/README.md).

set(VELMORA_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
# The suppressions for tests that run the loopback HTTPS servers (velmora_test TSAN_SUPPRESSIONS).
set(VELMORA_HTTPS_TEST_SUPPRESSIONS "${VELMORA_CMAKE_DIR}/tsan_https_test_suppressions.txt")
# ... and for tests in which several simulated printers serve at once.
set(VELMORA_SIMULATED_FLEET_SUPPRESSIONS "${VELMORA_CMAKE_DIR}/tsan_simulated_fleet_suppressions.txt")
# ... and for widget tests (velmora_test WIDGETS or SCREENS): what happens inside Qt's own libraries.
set(VELMORA_QT_TSAN_SUPPRESSIONS "${VELMORA_CMAKE_DIR}/tsan_qt_suppressions.txt")
set(VELMORA_QT_LSAN_SUPPRESSIONS "${VELMORA_CMAKE_DIR}/lsan_qt_suppressions.txt")

# Warnings and sanitizers of the code we write: one interface target, velmora_flags, that every
# target of ours links (PRIVATE), so that generated sources and third-party code can be built apart.
function(velmora_setup_toolchain)
  cmake_language(DEFER CALL _velmora_write_plugin_manifest)
  cmake_language(DEFER CALL _velmora_write_link_graph)
  add_library(velmora_flags INTERFACE)
  target_compile_options(velmora_flags INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
                                               -Werror=format -Werror=return-type)
  # A new warning fails the build (the fuzz build, with clang's other warnings, turns it off).
  if(VELMORA_WERROR)
    target_compile_options(velmora_flags INTERFACE -Werror)
  endif()
  if(VELMORA_SANITIZE STREQUAL "asan")
    target_compile_options(velmora_flags INTERFACE
      -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(velmora_flags INTERFACE -fsanitize=address,undefined)
  elseif(VELMORA_SANITIZE STREQUAL "tsan")
    target_compile_options(velmora_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(velmora_flags INTERFACE -fsanitize=thread)
  elseif(NOT VELMORA_SANITIZE STREQUAL "none")
    message(FATAL_ERROR "VELMORA_SANITIZE must be none, asan or tsan")
  endif()
  # clang links its sanitizer runtime into executables only, leaving the plug-ins' and frameworks'
  # references to it undefined; its shared runtime, as GCC's, serves every one of them. Not for the
  # fuzz harnesses: libFuzzer's link puts the C++ library ahead of the shared runtime, which ASan
  # refuses at start, and the static runtime in a harness serves the plug-ins it loads.
  if(NOT VELMORA_SANITIZE STREQUAL "none" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT VELMORA_FUZZ)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    target_link_options(velmora_flags INTERFACE -shared-libsan "LINKER:-rpath,${runtime_dir}")
  endif()
endfunction()

# Every package the build needs; ./run installs them (its PACKAGES list).
macro(velmora_find_dependencies)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  pkg_check_modules(LIBPLIST REQUIRED IMPORTED_TARGET libplist-2.0)
  pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
  find_package(OpenSSL REQUIRED)
  pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
  pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
  pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
  # net-snmp's BER routines for the SNMP messages of the search stand-in and the simulator.
  pkg_check_modules(NETSNMP REQUIRED IMPORTED_TARGET netsnmp)
  find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
  # cpp-httplib as Debian ships it: a compiled library whose header needs its build's definitions.
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  # The applications' windows; nothing below the applications links it (the layering test).
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
endmacro()

# ---- Plug-in bundles ------------------------------------------------------------------------
#
# velmora_plugin(<target> BUNDLE <file name> SOURCES ... EXPORTS <name>... [LOADS <plug-in>...]
#                [LIBS ...])
# One plug-in bundle: a single ELF shared object named exactly as the bundle, with hidden
# visibility, symbols bound inside the plug-in (-Bsymbolic) and only the EXPORTS names exported.
# LOADS names the plug-in targets it loads from beside itself; every folder the plug-in is put in
# (an application's PlugIns/, a test's folder) gets them too. It is built into the build tree
# (<build>/plugins/<target>/) and never staged by itself; one defined in a tests/ or testing/
# folder is a test double or fixture, which no application may carry. The CTest
# PluginExports.<target> checks that its dynamic symbol table holds exactly the names of the
# reviewed list <module>/exports.txt (a test double: exactly its EXPORTS).
function(velmora_plugin target)
  cmake_parse_arguments(P "" "BUNDLE" "SOURCES;EXPORTS;LOADS;LIBS" ${ARGN})
  if(NOT P_BUNDLE OR NOT P_EXPORTS)
    message(FATAL_ERROR "velmora_plugin(${target}) needs BUNDLE and EXPORTS")
  endif()
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE velmora_flags ${P_LIBS})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
  list(JOIN P_EXPORTS ";\n    " names)
  file(GENERATE OUTPUT "${script}" CONTENT "{\n  global:\n    ${names};\n  local: *;\n};\n")
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME "${P_BUNDLE}"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/plugins/${target}"
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${script}"
    VELMORA_BUNDLE "${P_BUNDLE}"
    VELMORA_LOADS "${P_LOADS}")
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/(tests|testing)(/|$)")
    set_target_properties(${target} PROPERTIES VELMORA_TEST_ONLY TRUE)
  else()
    set_property(GLOBAL APPEND PROPERTY VELMORA_PRODUCT_PLUGINS ${target})
  endif()
  target_link_options(${target} PRIVATE "-Wl,-Bsymbolic" "-Wl,--version-script=${script}")
  # A product plug-in is held to the reviewed list beside it (exports.txt), not to the list it was
  # built from, so a name missing from both is still caught; a test double to its own list.
  set(expected)
  if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/(tests|testing)(/|$)")
    set(expected "-DEXPECTED_FILE=${CMAKE_CURRENT_SOURCE_DIR}/exports.txt")
  endif()
  add_test(NAME PluginExports.${target}
    COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DPLUGIN=$<TARGET_FILE:${target}>"
            "-DEXPORTS=${P_EXPORTS}" ${expected} -P "${VELMORA_CMAKE_DIR}/check_exports.cmake")
  set_tests_properties(PluginExports.${target} PROPERTIES LABELS unit)
endfunction()

# velmora_plugin_folder(<name> DIR <folder> PLUGINS <plug-in>... [WITHOUT <plug-in>...]
#                       [FILES <file>...] [PRODUCT])
# The target <name> fills <folder> with copies of the PLUGINS, of every plug-in they LOAD (and
# those load), and of FILES. A listed plug-in stands in for a loaded one of the same bundle name
# (a test's fake transport for the transport); WITHOUT leaves loaded plug-ins out. The one way to
# put plug-ins together: applications' PlugIns/ and every test folder are made by it. A PRODUCT
# folder (an application's) refuses test doubles and fixtures.
function(velmora_plugin_folder name)
  cmake_parse_arguments(F "PRODUCT" "DIR" "PLUGINS;WITHOUT;FILES" ${ARGN})
  if(NOT F_DIR)
    message(FATAL_ERROR "velmora_plugin_folder(${name}) needs DIR")
  endif()
  set(files)
  foreach(file IN LISTS F_FILES)
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND files "${file}")
  endforeach()
  # Filled once every plug-in of the tree is known: at the end of the top-level folder.
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL _velmora_fill_plugin_folder
      \"${name}\" \"${F_DIR}\" \"${F_PLUGINS}\" \"${F_WITHOUT}\" \"${files}\" \"${F_PRODUCT}\")")
endfunction()

function(_velmora_fill_plugin_folder name dir plugins without files product)
  set(chosen)
  set(bundles)
  foreach(plugin IN LISTS plugins)
    _velmora_plugin_bundle(${plugin} bundle)
    list(APPEND chosen ${plugin})
    list(APPEND bundles "${bundle}")
  endforeach()
  set(queue ${plugins})
  while(queue)
    list(POP_FRONT queue plugin)
    get_target_property(loads ${plugin} VELMORA_LOADS)
    foreach(loaded IN LISTS loads)
      _velmora_plugin_bundle(${loaded} bundle)
      if(loaded IN_LIST without OR bundle IN_LIST bundles)
        continue()
      endif()
      list(APPEND chosen ${loaded})
      list(APPEND bundles "${bundle}")
      list(APPEND queue ${loaded})
    endforeach()
  endwhile()
  set(outputs)
  foreach(plugin IN LISTS chosen)
    get_target_property(test_only ${plugin} VELMORA_TEST_ONLY)
    if(product AND test_only)
      message(FATAL_ERROR "${dir} is an application's: it cannot hold the test plug-in ${plugin}")
    endif()
    get_target_property(bundle ${plugin} VELMORA_BUNDLE)
    add_custom_command(OUTPUT "${dir}/${bundle}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:${plugin}>" "${dir}/${bundle}"
      DEPENDS ${plugin} VERBATIM)
    list(APPEND outputs "${dir}/${bundle}")
  endforeach()
  foreach(file IN LISTS files)
    get_filename_component(file_name "${file}" NAME)
    add_custom_command(OUTPUT "${dir}/${file_name}"
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${file}" "${dir}/${file_name}"
      DEPENDS "${file}" VERBATIM)
    list(APPEND outputs "${dir}/${file_name}")
  endforeach()
  add_custom_target(${name} DEPENDS ${outputs})
endfunction()

# <build>/product_plugins.txt: "<bundle name> <built file>" for every plug-in that is not a test's,
# so a test can tell a staged product plug-in from anything else.
function(_velmora_write_plugin_manifest)
  get_property(plugins GLOBAL PROPERTY VELMORA_PRODUCT_PLUGINS)
  set(lines)
  foreach(plugin IN LISTS plugins)
    get_target_property(bundle ${plugin} VELMORA_BUNDLE)
    string(APPEND lines "${bundle} $<TARGET_FILE:${plugin}>\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/product_plugins.txt" CONTENT "${lines}")
endfunction()

function(_velmora_plugin_bundle plugin out)
  if(NOT TARGET ${plugin})
    message(FATAL_ERROR "'${plugin}' is not a target (a plug-in in a LOADS or PLUGINS list)")
  endif()
  get_target_property(bundle ${plugin} VELMORA_BUNDLE)
  if(NOT bundle)
    message(FATAL_ERROR "'${plugin}' is not a plug-in made with velmora_plugin()")
  endif()
  set(${out} "${bundle}" PARENT_SCOPE)
endfunction()

# ---- Tests and benchmarks ------------------------------------------------------------------
#
# velmora_test(<target> SOURCES ... [LIBS ...] [PLUGINS <plug-in>...] [LABEL unit|integration]
#              [TIMEOUT seconds] [DEPENDS targets...])
# A GoogleTest executable in a folder of its own, <build>/<module path>/<target>/, which is also
# its plug-ins and resources folder (a bare executable's own folder): PLUGINS and what they LOAD
# are put beside it. Every test case runs in its own process with its own HOME, XDG folders and
# TMPDIR (tests/support). TSAN_SUPPRESSIONS names a ThreadSanitizer suppressions file for the tests
# that need one (under tsan it is added to their TSAN_OPTIONS); every other test runs without.
# SCREENS runs it under Xvfb in the plain build and offscreen under the sanitizers;
# SANITIZED_SCREENS under Xvfb in every build (a test that drives other applications' windows);
# SERIAL runs it while no other test runs (a test that bounds how long it waits for its own work).
# Definitions: VELMORA_TEST_PLUGINS_DIR (the executable's folder), VELMORA_TEST_DATA_DIR (the
# module's tests/data), VELMORA_TEST_BINARY_DIR (the executable's folder).
function(velmora_test target)
  cmake_parse_arguments(T "WIDGETS;SCREENS;SANITIZED_SCREENS;SERIAL" "LABEL;TIMEOUT;TSAN_SUPPRESSIONS;APP" "SOURCES;LIBS;PLUGINS;DEPENDS" ${ARGN})
  if(T_SANITIZED_SCREENS)
    set(T_SCREENS TRUE)
  endif()
  if(T_SCREENS)
    set(T_WIDGETS TRUE)
    if(NOT T_LABEL)
      set(T_LABEL screens)
    endif()
    # The pictures come from the plain build: under the sanitizers the X libraries Qt connects
    # through trip them before any window exists, so there the same tests run offscreen.
    if(NOT VELMORA_SANITIZE STREQUAL "none" AND NOT T_SANITIZED_SCREENS)
      set(T_SCREENS FALSE)
    endif()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${target} ${T_SOURCES})
  if(T_WIDGETS)
    # Widgets offscreen: the test main makes the QApplication (platform/qt/testing).
    target_link_libraries(${target} PRIVATE velmora_flags platform_qt_testing ${T_LIBS})
  else()
    target_link_libraries(${target} PRIVATE velmora_flags velmora_testsupport ${T_LIBS})
  endif()
  _velmora_own_folder(${target} "${CMAKE_CURRENT_BINARY_DIR}/${target}" "${T_PLUGINS}" "${T_DEPENDS}")
  if(T_APP)
    velmora_string_tables(${target} APP ${T_APP} DIR "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  endif()
  target_compile_definitions(${target} PRIVATE VELMORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(environment)
  # Qt's suppressions go to every test: a test without windows may still start an application
  # that has them; they match only inside Qt's and the display libraries.
  if(NOT T_TSAN_SUPPRESSIONS)
    set(T_TSAN_SUPPRESSIONS "${VELMORA_QT_TSAN_SUPPRESSIONS}")
  else()
    # ThreadSanitizer reads one file: Qt's lines joined with the test's own.
    file(READ "${VELMORA_QT_TSAN_SUPPRESSIONS}" qt_lines)
    file(READ "${T_TSAN_SUPPRESSIONS}" own_lines)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${VELMORA_QT_TSAN_SUPPRESSIONS}" "${T_TSAN_SUPPRESSIONS}")
    set(T_TSAN_SUPPRESSIONS "${CMAKE_CURRENT_BINARY_DIR}/${target}_tsan_suppressions.txt")
    file(WRITE "${T_TSAN_SUPPRESSIONS}" "${qt_lines}\n${own_lines}")
  endif()
  if(VELMORA_SANITIZE STREQUAL "asan")
    list(APPEND environment ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${VELMORA_QT_LSAN_SUPPRESSIONS}")
  endif()
  if(VELMORA_SANITIZE STREQUAL "tsan" AND T_TSAN_SUPPRESSIONS)
    set(environment ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=path_list_append:suppressions=\"${T_TSAN_SUPPRESSIONS}\"")
  endif()
  if(T_SCREENS)
    # Pictures for people: a real X server of fixed size and fonts, one at a time.
    set(emulator "xvfb-run;-a;-s;-screen 0 1280x800x24 -dpi 96 -nolisten tcp")
    if(VELMORA_SANITIZE STREQUAL "asan")
      # The X keyboard library copies the server's keymap names with strndup from buffers that end
      # without a terminator, which strict string checks take for an overflow: under Xvfb they are
      # turned off after whatever options the run gives.
      list(PREPEND emulator sh -c [[ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0" exec "$0" "$@"]])
    endif()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
    list(APPEND environment ENVIRONMENT "QT_QPA_PLATFORM=xcb" RESOURCE_LOCK xvfb)
  elseif(T_WIDGETS)
    list(APPEND environment ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_SERIAL)
    list(APPEND environment RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${environment})
endfunction()

# velmora_benchmark(<target> SOURCES ... [LIBS ...] [PLUGINS ...] [DEPENDS ...] [APP <application>]):
# a Google Benchmark executable in <build>/bench/<target>/, not run by CTest, with the test
# environment (tests/support) but its own main; PLUGINS and APP as for velmora_test.
function(velmora_benchmark target)
  cmake_parse_arguments(B "" "APP" "SOURCES;LIBS;PLUGINS;DEPENDS" ${ARGN})
  add_executable(${target} ${B_SOURCES})
  target_link_libraries(${target} PRIVATE velmora_flags benchmark::benchmark velmora_testenv ${B_LIBS})
  _velmora_own_folder(${target} "${CMAKE_BINARY_DIR}/bench/${target}" "${B_PLUGINS}" "${B_DEPENDS}")
  if(B_APP)
    velmora_string_tables(${target} APP ${B_APP} DIR "${CMAKE_BINARY_DIR}/bench/${target}")
  endif()
endfunction()

# velmora_string_tables(<target> APP <application> DIR <folder>): the application's string tables
# (its RESOURCES under <lang>.lproj/, velmora_application) copied into <folder> before <target> is
# built. Read when the build is generated, so the application may be declared after the test.
function(velmora_string_tables target)
  cmake_parse_arguments(S "" "APP;DIR" "" ${ARGN})
  set(from "$<TARGET_PROPERTY:${S_APP},VELMORA_RESOURCE_DIR>")
  set(tables "$<TARGET_PROPERTY:${S_APP},VELMORA_STRING_TABLES>")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_string_tables.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DFROM=${from}" "-DTO=${S_DIR}" "-DFILES=$<JOIN:${tables},|>"
            -P "${VELMORA_CMAKE_DIR}/copy_resources.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS $<TARGET_PROPERTY:${S_APP},VELMORA_STRING_TABLE_FILES> "${VELMORA_CMAKE_DIR}/copy_resources.cmake"
    VERBATIM)
  add_custom_target(${target}_string_tables DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_string_tables)
endfunction()

function(_velmora_own_folder target dir plugins depends)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${dir}")
  target_compile_definitions(${target} PRIVATE
    VELMORA_TEST_PLUGINS_DIR="${dir}" VELMORA_TEST_BINARY_DIR="${dir}")
  if(plugins)
    velmora_plugin_folder(${target}_plugins DIR "${dir}" PLUGINS ${plugins})
    list(APPEND depends ${target}_plugins)
  endif()
  if(depends)
    add_dependencies(${target} ${depends})
  endif()
endfunction()

# ---- Frameworks ----------------------------------------------------------------------------
#
# velmora_framework(<target> INCLUDE <folder> [SOURCES ...] [LIBS ...])
# One framework: the shared library lib<target>.so, with hidden visibility (only what its headers
# mark exported is seen), the static libraries inside it kept its own and nothing left undefined.
# INCLUDE is its public header folder. Like a plug-in it is built into the build tree
# (<build>/frameworks/<target>/); an application carries it in its Frameworks/ folder
# (velmora_application FRAMEWORKS).
function(velmora_framework target)
  cmake_parse_arguments(F "" "INCLUDE" "SOURCES;LIBS" ${ARGN})
  if(NOT F_INCLUDE)
    message(FATAL_ERROR "velmora_framework(${target}) needs INCLUDE")
  endif()
  add_library(${target} SHARED ${F_SOURCES})
  get_filename_component(include "${F_INCLUDE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  target_include_directories(${target} PUBLIC "${include}")
  target_link_libraries(${target} PRIVATE velmora_flags ${F_LIBS})
  target_link_options(${target} PRIVATE "-Wl,--exclude-libs,ALL" "-Wl,--no-undefined")
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/frameworks/${target}"
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# velmora_framework_folder(<name> DIR <folder> FRAMEWORKS <shared library target>...)
# The target <name> copies the FRAMEWORKS into <folder> under their sonames, the names an
# executable asks for. velmora_application fills an application's Frameworks/ with it.
function(velmora_framework_folder name)
  cmake_parse_arguments(F "" "DIR" "FRAMEWORKS" ${ARGN})
  if(NOT F_DIR OR NOT F_FRAMEWORKS)
    message(FATAL_ERROR "velmora_framework_folder(${name}) needs DIR and FRAMEWORKS")
  endif()
  set(stamps)
  foreach(framework IN LISTS F_FRAMEWORKS)
    # The copy's name is known only when the build is generated; the stamp stands for it.
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.${framework}.staged")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${F_DIR}"
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:${framework}>"
              "${F_DIR}/$<TARGET_SONAME_FILE_NAME:${framework}>"
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      DEPENDS ${framework} VERBATIM)
    list(APPEND stamps "${stamp}")
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${stamps})
endfunction()

# ---- Application bundles -------------------------------------------------------------------
#
# velmora_application(<executable target> NAME <name> IDENTIFIER <bundle id> [VERSION <v>]
#                     [SHORT_VERSION <v>] [DISPLAY_NAME <text>] [RESOURCE_DIR <folder>] [RESOURCES <file>...]
#                     [PLUGINS <plug-in>...] [FRAMEWORKS <shared library target>...] [DIR <folder>])
# Makes an executable the application bundle <DIR>/<name>.app/Contents/ (DIR: the staged tree;
# a test puts its fixture applications in its own folder) with
#   Info.plist                 CFBundleIdentifier, CFBundleVersion, CFBundleShortVersionString,
#                              CFBundleExecutable, and CFBundleName with DISPLAY_NAME (the name
#                              the menus show; without it the executable's)
#   Linux/<name>               the executable (run path $ORIGIN/../Frameworks)
#   Resources/<file>...        the RESOURCES, each at its path below RESOURCE_DIR (default: the
#                              current source folder)
#   PlugIns/                   the PLUGINS and every plug-in they LOAD
#   Frameworks/                the FRAMEWORKS libraries
function(velmora_application target)
  cmake_parse_arguments(A "" "NAME;IDENTIFIER;VERSION;SHORT_VERSION;DISPLAY_NAME;RESOURCE_DIR;DIR"
                        "RESOURCES;PLUGINS;FRAMEWORKS" ${ARGN})
  if(NOT A_NAME OR NOT A_IDENTIFIER)
    message(FATAL_ERROR "velmora_application(${target}) needs NAME and IDENTIFIER")
  endif()
  if(NOT A_VERSION)
    set(A_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT A_SHORT_VERSION)
    set(A_SHORT_VERSION "${A_VERSION}")
  endif()
  get_filename_component(A_RESOURCE_DIR "${A_RESOURCE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT A_DIR)
    set(A_DIR "${VELMORA_STAGE_DIR}")
  endif()
  set(contents "${A_DIR}/${A_NAME}.app/Contents")
  set(display_name "")
  if(A_DISPLAY_NAME)
    set(display_name "\n  <key>CFBundleName</key>\n  <string>${A_DISPLAY_NAME}</string>")
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${A_NAME}"
    RUNTIME_OUTPUT_DIRECTORY "${contents}/Linux"
    BUILD_WITH_INSTALL_RPATH TRUE
    INSTALL_RPATH "$ORIGIN/../Frameworks")
  file(GENERATE OUTPUT "${contents}/Info.plist" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<plist version=\"1.0\">
<dict>
  <key>CFBundleIdentifier</key>
  <string>${A_IDENTIFIER}</string>
  <key>CFBundleVersion</key>
  <string>${A_VERSION}</string>
  <key>CFBundleShortVersionString</key>
  <string>${A_SHORT_VERSION}</string>
  <key>CFBundleExecutable</key>
  <string>${A_NAME}</string>${display_name}
</dict>
</plist>
")
  set(outputs)
  foreach(resource IN LISTS A_RESOURCES)
    get_filename_component(folder "${contents}/Resources/${resource}" DIRECTORY)
    add_custom_command(OUTPUT "${contents}/Resources/${resource}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${A_RESOURCE_DIR}/${resource}"
              "${contents}/Resources/${resource}"
      DEPENDS "${A_RESOURCE_DIR}/${resource}" VERBATIM)
    list(APPEND outputs "${contents}/Resources/${resource}")
  endforeach()
  file(MAKE_DIRECTORY "${contents}/Resources" "${contents}/PlugIns" "${contents}/Frameworks")
  add_custom_target(${target}_bundle DEPENDS ${outputs})
  add_dependencies(${target} ${target}_bundle)
  # What the application carries, for the tests that run as it does (velmora_test APP).
  set(tables ${A_RESOURCES})
  list(FILTER tables INCLUDE REGEX "\\.lproj/")
  list(TRANSFORM tables PREPEND "${A_RESOURCE_DIR}/" OUTPUT_VARIABLE table_files)
  set_target_properties(${target} PROPERTIES
    VELMORA_RESOURCE_DIR "${A_RESOURCE_DIR}"
    VELMORA_STRING_TABLES "${tables}"
    VELMORA_STRING_TABLE_FILES "${table_files}"
    VELMORA_PLUGINS "${A_PLUGINS}")
  if(A_FRAMEWORKS)
    velmora_framework_folder(${target}_frameworks DIR "${contents}/Frameworks" FRAMEWORKS ${A_FRAMEWORKS})
    add_dependencies(${target} ${target}_frameworks)
    target_link_libraries(${target} PRIVATE ${A_FRAMEWORKS})
  endif()
  if(A_PLUGINS)
    # What lands in the staged tree is the product's: no test double or fixture among it.
    set(product)
    string(FIND "${contents}" "${VELMORA_STAGE_DIR}/" at)
    if(at EQUAL 0)
      set(product PRODUCT)
    endif()
    velmora_plugin_folder(${target}_plugins DIR "${contents}/PlugIns" PLUGINS ${A_PLUGINS} ${product})
    add_dependencies(${target} ${target}_plugins)
  endif()
endfunction()

# ---- Fuzz harnesses ------------------------------------------------------------------------
#
# velmora_fuzzer(<name> SOURCES fuzz/<name>.cpp ... [LIBS ...] [PLUGINS ...])
# A libFuzzer harness of a module's parser, in the module's tests/fuzz/ with its seeds in
# tests/fuzz/seeds/<name>/ (VELMORA_FUZZ_SEEDS_DIR). Built only with -DVELMORA_FUZZ=ON and clang
# (README), into <build>/fuzz/. PLUGINS (with what they load) are put beside the harnesses, where
# the code the harness links finds them.
function(velmora_fuzzer name)
  if(NOT VELMORA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;PLUGINS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE velmora_flags velmora_testenv ${F_LIBS})
  target_compile_definitions(${name} PRIVATE VELMORA_FUZZ_SEEDS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  if(F_PLUGINS)
    # The harnesses share their folder, so one folder target holds every harness's plug-ins.
    set_property(GLOBAL APPEND PROPERTY VELMORA_FUZZ_PLUGINS ${F_PLUGINS})
    get_property(scheduled GLOBAL PROPERTY VELMORA_FUZZ_PLUGINS_SCHEDULED)
    if(NOT scheduled)
      set_property(GLOBAL PROPERTY VELMORA_FUZZ_PLUGINS_SCHEDULED ON)
      cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _velmora_fuzz_plugin_folder)
    endif()
    add_dependencies(${name} velmora_fuzz_plugins)
  endif()
endfunction()

# Filled once every harness is known: at the end of the top-level folder.
function(_velmora_fuzz_plugin_folder)
  get_property(plugins GLOBAL PROPERTY VELMORA_FUZZ_PLUGINS)
  list(REMOVE_DUPLICATES plugins)
  _velmora_fill_plugin_folder(velmora_fuzz_plugins "${CMAKE_BINARY_DIR}/fuzz" "${plugins}" "" "" "")
endfunction()

# <build>/link_graph.txt, for the layering test: every target of the tree with its type, folder,
# link items and sources, one a line, tab-separated; <build>/link_archives.txt: each static
# library's file.
function(_velmora_write_link_graph)
  set(lines)
  set(archives)
  set(folders "${CMAKE_SOURCE_DIR}")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      set(links)
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${target} ${property})
        if(items)
          list(APPEND links ${items})
        endif()
      endforeach()
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        set(sources)
      endif()
      string(APPEND lines "${target}\t${type}\t${folder}\t${links}\t${sources}\n")
      if(type STREQUAL "STATIC_LIBRARY")
        string(APPEND archives "${target}\t$<TARGET_FILE:${target}>\n")
      endif()
    endforeach()
  endwhile()
  file(WRITE "${CMAKE_BINARY_DIR}/link_graph.txt" "${lines}")
  # Each static library's file, for the check that no two libraries of a test define one class.
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/link_archives.txt" CONTENT "${archives}")
endfunction()

# The console-side executables and the console's tests.
include("${VELMORA_CMAKE_DIR}/Console.cmake")
