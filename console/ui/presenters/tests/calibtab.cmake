# The calibration tab's presenter tests, declared in a folder of their own so that the targets
# belong to this module's tests (a target belongs to the folder that declares it).
add_subdirectory("${CMAKE_CURRENT_LIST_DIR}/calibtab")
