#pragma once
// Where both calibration proxies find their plug-in.

#include <platform/bundle.h>

#include <memory>

namespace velmora::calibctrl {

// The plug-in bundle `fileName`, looked for first beside the application bundle in "../PlugIns",
// then in the application's built-in plug-ins folder; null when neither place holds a loadable one.
std::unique_ptr<platform::Bundle> loadCalibrationPlugIn(const char* fileName);

}  // namespace velmora::calibctrl
