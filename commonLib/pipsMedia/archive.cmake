# The archive side of the media plug-in: mini-POP archives over the tar library and the POP
# header file over the XML parser binding. Included by this folder's CMakeLists.txt, which adds
# pipsmedia_archive to the plug-in and ${PIPSMEDIA_ARCHIVE_EXPORTS} to its export list.
add_library(pipsmedia_archive STATIC
  src/minipop.cpp
  src/minipop_objc_util.cpp
  src/pop_header.cpp
  src/pop_header_parser.cpp)
target_include_directories(pipsmedia_archive PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(pipsmedia_archive
  PUBLIC velmora_records
  PRIVATE tarLib xmlpxdWrapper admbase comlog velmora_platform)
set_target_properties(pipsmedia_archive PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

set(PIPSMEDIA_ARCHIVE_EXPORTS
  ReadMiniPOPInfo ReleaseMiniPopInfo SpreadMiniPOP ArchiveMiniPOP SortFileOrderOnMiniPOP
  ReadArchivedPaths ReleaseArchivedPaths ReleaseMiniPopInfoEx
  ReadPopHeaderFile ReleasePopHeaderData WritePopHeaderFile)
set(PIPSMEDIA_ARCHIVE_EXPORT_SOURCES src/minipop_exports.cpp)

# Through the staged plug-in, beside the XML parser plug-in it loads.
velmora_test(pipsmedia_archive_tests
  SOURCES tests/minipop_test.cpp tests/pop_header_test.cpp
  LIBS velmora_records tarLib
  DEPENDS qelbclMedia qelbclxmlpxd
  LABEL integration)

velmora_test(pipsmedia_archive_unit_tests
  SOURCES tests/minipop_util_test.cpp
  LIBS pipsmedia_archive)
target_include_directories(pipsmedia_archive_unit_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
