# Build rules shared by every module: warnings, sanitizers, dependencies, plug-in bundles, tests.

function(velmora_setup_toolchain)
  add_compile_options(-Wall -Wextra -Werror=format -Werror=return-type)
  if(VELMORA_SANITIZE STREQUAL "asan")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  elseif(VELMORA_SANITIZE STREQUAL "tsan")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(NOT VELMORA_SANITIZE STREQUAL "none")
    message(FATAL_ERROR "VELMORA_SANITIZE must be none, asan or tsan")
  endif()
endfunction()

macro(velmora_find_dependencies)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
  pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  pkg_check_modules(LIBPLIST REQUIRED IMPORTED_TARGET libplist-2.0)
  pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
  pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
  pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
  find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
  find_package(nlohmann_json 3 QUIET)
  find_package(httplib QUIET)
endmacro()

# Adds each listed folder (relative to the current source folder) that holds a CMakeLists.txt;
# with no arguments, every immediate child folder that holds one.
function(velmora_add_subdirectories)
  set(dirs ${ARGN})
  if(NOT dirs)
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    set(dirs ${children})
  endif()
  foreach(dir IN LISTS dirs)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()

# velmora_plugin(<target> BUNDLE <file name> SOURCES ... EXPORTS <symbol> ... [LIBS ...]
#                [INCLUDES ...] [DEFINITIONS ...] [OUTPUT_DIR <dir>])
# Builds one plug-in bundle: a single ELF shared object named exactly as the bundle, with hidden
# visibility, symbols bound inside the plug-in, and only the listed names exported. By default it
# is staged into the common plug-ins folder of the staged tree; OUTPUT_DIR stages it elsewhere
# (test fixtures).
function(velmora_plugin target)
  cmake_parse_arguments(P "" "BUNDLE;OUTPUT_DIR" "SOURCES;EXPORTS;LIBS;INCLUDES;DEFINITIONS" ${ARGN})
  if(NOT P_BUNDLE)
    message(FATAL_ERROR "velmora_plugin(${target}) needs BUNDLE")
  endif()
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR "${VELMORA_STAGE_DIR}/PlugIns")
  endif()
  add_library(${target} MODULE ${P_SOURCES})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
  set(body "{\n  global:\n")
  foreach(sym IN LISTS P_EXPORTS)
    string(APPEND body "    ${sym};\n")
  endforeach()
  string(APPEND body "  local: *;\n};\n")
  file(GENERATE OUTPUT "${script}" CONTENT "${body}")
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME "${P_BUNDLE}"
    LIBRARY_OUTPUT_DIRECTORY "${P_OUTPUT_DIR}"
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${script}")
  target_link_options(${target} PRIVATE "-Wl,-Bsymbolic" "-Wl,--version-script=${script}")
  if(P_LIBS)
    target_link_libraries(${target} PRIVATE ${P_LIBS})
  endif()
  if(P_INCLUDES)
    target_include_directories(${target} PRIVATE ${P_INCLUDES})
  endif()
  if(P_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${P_DEFINITIONS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMORA_PLUGINS ${target})
endfunction()

# velmora_test(<target> SOURCES ... [LIBS ...] [LABEL unit|integration] [TIMEOUT seconds]
#              [DEPENDS targets...])
# A GoogleTest executable; every test case runs in its own process with its own HOME, XDG
# folders and TMPDIR (see tests/support).
function(velmora_test target)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE velmora_testsupport ${T_LIBS})
  target_compile_definitions(${target} PRIVATE
    VELMORA_STAGE_DIR="${VELMORA_STAGE_DIR}"
    VELMORA_PLUGINS_DIR="${VELMORA_STAGE_DIR}/PlugIns"
    VELMORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VELMORA_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(T_DEPENDS)
    add_dependencies(${target} ${T_DEPENDS})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()

# velmora_benchmark(<target> SOURCES ... [LIBS ...]): a Google Benchmark executable, not run by CTest.
function(velmora_benchmark target)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${target} ${B_SOURCES})
  target_link_libraries(${target} PRIVATE benchmark::benchmark velmora_testsupport ${B_LIBS})
  target_compile_definitions(${target} PRIVATE
    VELMORA_STAGE_DIR="${VELMORA_STAGE_DIR}" VELMORA_PLUGINS_DIR="${VELMORA_STAGE_DIR}/PlugIns")
  if(B_DEPENDS)
    add_dependencies(${target} ${B_DEPENDS})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()
