#pragma once
// For tests: puts the survey-bundle stand-in into the application-group container of the current
// HOME (folders 0700, file 0600) and tells where its hand-offs go.

#include <string>

namespace velmora::kqplmlib {

// The group id of the container ("<team id>.KQ.common", a build setting).
const char* surveyGroupId();

// Where the bundle is loaded from: <container>/Library/Application Support/NWP/Plugins/KQPLMLIB.bundle.
std::string installedBundlePath();

// The file the stand-in appends its hand-offs to: one line "<name>\t<option>\t<contents>".
std::string handoffLogPath();

// Copies the built stand-in (or the bundle at bundlePath when given) into the container; true on
// success.
bool installSurveyBundle(const std::string& bundlePath = {});

}  // namespace velmora::kqplmlib
