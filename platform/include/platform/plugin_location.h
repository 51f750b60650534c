#pragma once
// Where an application finds its plug-ins: the one rule of the console, both calibration
// applications and the tools.
//
// An application bundle loads them from its own Contents/PlugIns, unless its
// Resources/CommonLibPref.plist names another bundle by "BundlePath" (relative to its own bundle),
// whose Contents/PlugIns it then uses: an installation may let one bundle carry the plug-ins of
// several applications. A bare executable (a test) loads them from its own folder, or from the
// folder a CommonLibPref.plist beside it names.

#include <optional>
#include <string>

#include "platform/bundle.h"

namespace velmora::platform {

inline constexpr char kPlugInPreferenceFile[] = "CommonLibPref.plist";

// "BundlePath" of a CommonLibPref.plist: none when the file is missing, when it is no dictionary
// (unreadable is then true) or when the key is absent.
struct BundlePathPreference {
  std::optional<std::string> bundlePath;
  bool unreadable = false;
};
BundlePathPreference readBundlePathPreference(const std::string& plistPath);

struct PlugInPath {
  std::string path;                   // absolute; empty when none can be formed
  std::string preferencePath;         // the CommonLibPref.plist asked
  bool preferenceUnreadable = false;  // it exists but is no property-list dictionary
};

// The plug-in `fileName` of `bundle`. No path for a name that is not one file name (it could
// leave the folder), for a bundle without a path, or for a named bundle that is not a folder.
PlugInPath plugInPathFor(const MainBundle& bundle, const std::string& fileName);

// The same for the running program; empty when no path can be formed.
std::string plugInPath(const std::string& fileName);

}  // namespace velmora::platform
