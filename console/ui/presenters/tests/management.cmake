# The printer-management tests live in a folder of their own, so that the layering check sees
# their target as test code of this module.
add_subdirectory("${CMAKE_CURRENT_LIST_DIR}/management" "${CMAKE_CURRENT_BINARY_DIR}/tests/management")
