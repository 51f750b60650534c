// Plug-in paths: every plug-in is loaded by absolute path from the application's plug-ins folder,
// or from the folder that CommonLibPref.plist names relative to the application.
#include <sys/stat.h>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "platform/bundle.h"
#include "platform/paths.h"
#include "platform/property_list.h"

namespace {

constexpr char kPreferenceFile[] = "CommonLibPref.plist";
constexpr size_t kPathBufferMinimum = 1024;

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absoluteOrNothing(const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : std::string();
}

}  // namespace

namespace velmora::commonutil {

std::string pluginPathFor(const velmora::platform::MainBundle& bundle, const std::string& name) {
  if (bundle.bundlePath.empty() || !velmora::platform::isSafeFileName(name)) return {};
  const std::string preference =
      velmora::platform::appendingPathComponent(bundle.resourcesPath, kPreferenceFile);
  const std::optional<std::string> relative = CommonUtil::getRelativeBundlePath(preference.c_str());
  if (bundle.isBundle) {
    if (!relative)
      return absoluteOrNothing(velmora::platform::appendingPathComponent(bundle.builtInPlugInsPath, name));
    // The plug-ins of another application bundle.
    const std::string base = absoluteOrNothing(velmora::platform::standardizePath(
        velmora::platform::appendingPathComponent(bundle.bundlePath, *relative)));
    if (base.empty() || !isFolder(base)) return {};
    return velmora::platform::appendingPathComponent(base + "/Contents/PlugIns", name);
  }
  if (!relative) return absoluteOrNothing(velmora::platform::appendingPathComponent(bundle.bundlePath, name));
  const std::string base = absoluteOrNothing(velmora::platform::standardizePath(
      velmora::platform::appendingPathComponent(bundle.bundlePath, *relative)));
  return base.empty() ? std::string() : velmora::platform::appendingPathComponent(base, name);
}

}  // namespace velmora::commonutil

namespace CommonUtil {

std::optional<std::string> getRelativeBundlePath(const char* plistPath) {
  if (!plistPath) return std::nullopt;
  struct stat st {};
  if (stat(plistPath, &st) != 0) return std::nullopt;
  velmora::platform::PlistPtr list = velmora::platform::readPropertyList(plistPath);
  if (!list || plist_get_node_type(list.get()) != PLIST_DICT) {
    VELMORA_APPLOG_E(0, "fail dictionaryWithContentsOfFile. path[%s]", plistPath);
    return std::nullopt;
  }
  return velmora::platform::plistString(list.get(), "BundlePath");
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
  if (!name || !buffer || size < kPathBufferMinimum) return false;
  const std::string path = createFilePathFromModulePath(name);
  if (path.empty() || path.size() >= size) return false;  // never a cut path
  path.copy(buffer, path.size());
  buffer[path.size()] = '\0';
  return true;
}

}  // namespace CommonUtil
