/*
 * Builds the paths that the calibration applications share, all by joining components; nothing is
 * created on disk here. The temp folder lies under the resources folder, so a change to that one
 * moves both.
 */
#include "calibCommon/system_config.h"

#include <platform/folders.h>
#include <platform/paths.h>

std::string CSystemConfig::createSystemResourcesPath() {
  using velmora::platform::appendingPathComponent;
  return appendingPathComponent(
      appendingPathComponent(velmora::platform::applicationSupportDirectory(), "Velmora"), "Tessik");
}

std::string CSystemConfig::createBaseTempFolderPathWithAppName(const std::string& name) {
  using velmora::platform::appendingPathComponent;
  return appendingPathComponent(appendingPathComponent(createSystemResourcesPath(), "Temp"), name);
}

// Returns a file URL string, not a plain path as the other two do.
std::string CSystemConfig::createAppPathWithName(const std::string& name) {
  return "file://" +
         velmora::platform::appendingPathComponent(velmora::platform::localApplicationsDirectory(), name);
}
