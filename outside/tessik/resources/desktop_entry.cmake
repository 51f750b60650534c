# The desktop entry that registers Tessik.app for qelzovc:// links, written for the path of the
# bundle's executable. Included by the build, which stages the entry; run by the tests as
#   cmake -DEXECUTABLE=<path> -DDESTINATION=<file> -P desktop_entry.cmake
# to write one for a bundle of their own.
#
# The path is quoted only when it holds a character the desktop entry format reserves: xdg-open's
# own handler lookup (a session that names no desktop) takes the Exec line's first word as it
# stands, quotes included, and cannot run a quoted path.

set(TESSIK_DESKTOP_ENTRY_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/velmora-tessik.desktop.in")

# The Exec key's text for one argument: escaped as a quoted argument needs when it holds a
# reserved character, then for the string value it is written in ("\\" for a backslash).
function(tessik_desktop_exec_argument out text)
  set(needs_quotes FALSE)
  # The items are quoted one by one: a list variable could not hold ";" or a backslash.
  foreach(character " " "\t" "\n" "\r" "\"" "'" "\\" ">" "<" "~" "|" "&" ";" "$" "*" "?" "#" "(" ")" "`")
    string(FIND "${text}" "${character}" at)
    if(NOT at EQUAL -1)
      set(needs_quotes TRUE)
    endif()
  endforeach()
  set(value "${text}")
  if(needs_quotes)
    # Inside quotes a backslash escapes ", `, $ and itself; each such backslash is then written
    # twice for the string value, as is a backslash of the path (four in all).
    string(REPLACE "\\" "\\\\\\\\" value "${value}")
    string(REPLACE "\"" "\\\\\"" value "${value}")
    string(REPLACE "`" "\\\\`" value "${value}")
    string(REPLACE "$" "\\\\$" value "${value}")
    string(REPLACE "\t" "\\t" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    string(REPLACE "\r" "\\r" value "${value}")
    set(value "\"${value}\"")
  endif()
  # Field codes start with "%", in quotes or not.
  string(REPLACE "%" "%%" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(tessik_write_desktop_entry executable destination)
  tessik_desktop_exec_argument(TESSIK_DESKTOP_EXEC "${executable}")
  configure_file("${TESSIK_DESKTOP_ENTRY_TEMPLATE}" "${destination}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED EXECUTABLE OR NOT DEFINED DESTINATION)
    message(FATAL_ERROR "usage: cmake -DEXECUTABLE=<path> -DDESTINATION=<file> -P desktop_entry.cmake")
  endif()
  tessik_write_desktop_entry("${EXECUTABLE}" "${DESTINATION}")
endif()
