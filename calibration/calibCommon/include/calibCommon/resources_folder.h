#pragma once
// The start-up step both calibration applications share: their per-user resources folder.

#include <string>

namespace velmora::calibcommon {

// Makes the resources folder (CSystemConfig::createSystemResourcesPath). When it cannot be made,
// the critical alert "IDS_MSG_CSET007" says beside its text which folder and what stands in the
// way, standard error says it too (as "<program>: ..."), and the answer is false: the application
// ends with 1.
bool makeResourcesFolderOrSayWhy(const std::string& program);

}  // namespace velmora::calibcommon
