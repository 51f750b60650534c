/*
 * Works out where a plug-in file should be, from the main bundle and an optional preference list
 * in its resources folder. Without a preference the built-in plug-in folder is used; otherwise the
 * preference names a place relative to the bundle. An empty path means no location was found,
 * while a returned path is not checked for the file itself.
 */
#include "platform/plugin_location.h"

#include <sys/stat.h>

#include "platform/paths.h"
#include "platform/property_list.h"

namespace velmora::platform {
namespace {

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absoluteOrNothing(const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : std::string();
}

// The folder the plug-ins are in, or nothing.
std::string plugInFolder(const MainBundle& bundle, const std::optional<std::string>& relative) {
  if (!relative) return absoluteOrNothing(bundle.builtInPlugInsPath);
  // Joined before folding, so the preference may climb out of the bundle: "/A/B.app" with
  // "../C.app" gives "/A/C.app".
  const std::string base =
      absoluteOrNothing(standardizePath(appendingPathComponent(bundle.bundlePath, *relative)));
  if (!bundle.isBundle) return base;
  if (base.empty() || !isFolder(base)) return {};
  return base + "/Contents/PlugIns";
}

}  // namespace

BundlePathPreference readBundlePathPreference(const std::string& plistPath) {
  BundlePathPreference preference;
  struct stat st {};
  // A list that stat cannot reach counts as no preference; unreadable is kept for one that is
  // there but does not yield a dictionary.
  if (plistPath.empty() || stat(plistPath.c_str(), &st) != 0) return preference;
  PlistPtr list = readPropertyList(plistPath);
  if (!list || plist_get_node_type(list.get()) != PLIST_DICT) {
    preference.unreadable = true;
    return preference;
  }
  preference.bundlePath = plistString(list.get(), "BundlePath");
  return preference;
}

PlugInPath plugInPathFor(const MainBundle& bundle, const std::string& fileName) {
  PlugInPath found;
  if (bundle.bundlePath.empty() || !isSafeFileName(fileName)) return found;
  found.preferencePath = appendingPathComponent(bundle.resourcesPath, kPlugInPreferenceFile);
  const BundlePathPreference preference = readBundlePathPreference(found.preferencePath);
  // An unreadable list is reported beside the path and does not end the lookup.
  found.preferenceUnreadable = preference.unreadable;
  const std::string folder = plugInFolder(bundle, preference.bundlePath);
  if (!folder.empty()) found.path = appendingPathComponent(folder, fileName);
  return found;
}

std::string plugInPath(const std::string& fileName) {
  try {
    return plugInPathFor(mainBundle(), fileName).path;
  } catch (...) {  // an allocation failure gives no path, never an exception through a C caller
    return {};
  }
}

}  // namespace velmora::platform
