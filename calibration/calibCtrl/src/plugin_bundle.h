#pragma once
// Where both calibration proxies find their plug-in.

#include <platform/bundle.h>

#include <memory>

namespace velmora::calibctrl {

// The plug-in bundle `fileName` from the application's plug-ins folder (platform/plugin_location.h);
// null when it is not there or cannot be loaded.
std::unique_ptr<platform::Bundle> loadCalibrationPlugIn(const char* fileName);

}  // namespace velmora::calibctrl
