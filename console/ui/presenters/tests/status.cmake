# The main presenter's status side and the column preferences (declared in their own folder, so
# they count as tests).
add_subdirectory(status)
