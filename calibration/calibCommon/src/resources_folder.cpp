/*
 * Creates the shared resources folder, and on failure reports the reason both on stderr and, where
 * the process has a user interface, in an alert.
 */
#include "calibCommon/resources_folder.h"

#include <cstdio>
#include <cstring>

#include "calibCommon/localize.h"
#include "calibCommon/system_config.h"
#include "platform/folders.h"
#include "platform/ui_services.h"

namespace velmora::calibcommon {

bool makeResourcesFolderOrSayWhy(const std::string& program) {
  const std::string folder = CSystemConfig::createSystemResourcesPath();
  platform::FolderFailure failure;
  // Mode 0700 keeps the folder to its owner. On failure the struct holds the path that failed and
  // its errno value, which go into the detail text.
  if (platform::createDirectories(folder, 0700, &failure)) return true;
  const std::string message = CLocalize::localizedString("IDS_MSG_CSET007");
  const std::string detail =
      CLocalize::stringWithFormat(CLocalize::localizedString("IDS_MSG_CSET_FOLDER_FAILED"),
                                  {folder, failure.path, std::strerror(failure.error)});
  std::fprintf(stderr, "%s: %s %s\n", program.c_str(), message.c_str(), detail.c_str());
  // The alert service may be null; the stderr line is then the only report.
  if (platform::AlertService* alerts = platform::uiServices().alerts)
    alerts->showAlert(message, {CLocalize::localizedString("IDS_BUTTON_OK_M")},
                      platform::AlertStyle::Critical, detail);
  return false;
}

}  // namespace velmora::calibcommon
