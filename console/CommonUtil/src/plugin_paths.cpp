// Plug-in paths: the platform's one rule for where plug-ins are, with the log line of a
// CommonLibPref.plist that cannot be read.
#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "platform/bundle.h"
#include "platform/plugin_location.h"

namespace {

// Finds the path of a plug-in and reads the bundle path from a preference file. The platform code
// does the search, and the functions here add logging, the main bundle as the starting point and a
// form that fills a caller's buffer.
constexpr size_t kPathBufferMinimum = 1024;

void logUnreadablePreference(const std::string& path) {
  VELMORA_APPLOG_E(0, "fail dictionaryWithContentsOfFile. path[%s]", path.c_str());
}

}  // namespace

namespace velmora::commonutil {

std::string pluginPathFor(const velmora::platform::MainBundle& bundle, const std::string& name) {
  const velmora::platform::PlugInPath found = velmora::platform::plugInPathFor(bundle, name);
  // An unreadable preference is only logged; the path that was found is still returned.
  if (found.preferenceUnreadable) logUnreadablePreference(found.preferencePath);
  return found.path;
}

}  // namespace velmora::commonutil

namespace CommonUtil {

std::optional<std::string> getRelativeBundlePath(const char* plistPath) {
  if (!plistPath) return std::nullopt;
  const velmora::platform::BundlePathPreference preference =
      velmora::platform::readBundlePathPreference(plistPath);
  if (preference.unreadable) logUnreadablePreference(plistPath);
  return preference.bundlePath;
}

std::string createFilePathFromModulePath(const char* name) {
  if (!name) return {};
  try {
    return velmora::commonutil::pluginPathFor(velmora::platform::mainBundle(), name);
  } catch (...) {
    return {};
  }
}

bool createFilePathFromModulePath(const char* name, char* buffer, size_t size) {
  // A smaller buffer is refused even if the path would fit, and is left untouched.
  if (!name || !buffer || size < kPathBufferMinimum) return false;
  const std::string path = createFilePathFromModulePath(name);
  // The ending zero needs a place: 1023 characters fit a buffer of 1024 bytes, 1024 do not.
  if (path.empty() || path.size() >= size) return false;  // never a cut path
  path.copy(buffer, path.size());
  buffer[path.size()] = '\0';
  return true;
}

}  // namespace CommonUtil
