# cmake -DFROM=<folder> -DTO=<folder> -DFILES=<path>|<path>... -P copy_resources.cmake: copies each
# file at its path below FROM to the same path below TO (velmora_string_tables).
string(REPLACE "|" ";" files "${FILES}")
if(NOT files)
  message(FATAL_ERROR "copy_resources: no file to copy from ${FROM}")
endif()
foreach(file IN LISTS files)
  get_filename_component(folder "${TO}/${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${FROM}/${file}" "${TO}/${file}" ONLY_IF_DIFFERENT)
endforeach()
