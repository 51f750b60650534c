# velmora_fake_picott(<target> OUTPUT_DIR <dir>): the command layer's scriptable fake transport,
# built as "qelbclpicott.plugin" into <dir> so that a plug-in or layer staged there loads it in
# place of the real transport. Included by every test folder that needs it.
set(VELMORA_FAKE_PICOTT_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(velmora_fake_picott target)
  cmake_parse_arguments(F "" "OUTPUT_DIR" "" ${ARGN})
  velmora_plugin(${target} BUNDLE "qelbclpicott.plugin"
    SOURCES "${VELMORA_FAKE_PICOTT_DIR}/fake_picott.cpp"
    EXPORTS Initialize SendCommand freeCommandResponse CreateXMLfromCmdSpec Terminate
            fakePicottSetScript fakePicottRecord fakePicottReset
    LIBS velmora_records nlohmann_json::nlohmann_json
    OUTPUT_DIR "${F_OUTPUT_DIR}")
endfunction()
