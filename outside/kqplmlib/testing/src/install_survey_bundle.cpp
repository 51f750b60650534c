#include "kqplmlib/install_survey_bundle.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/folders.h"
#include "platform/paths.h"

namespace velmora::kqplmlib {
namespace {

std::string nwpFolder() {
  std::string folder = velmora::platform::groupContainerDirectory(surveyGroupId());
  // Appending to an empty path would give one outside the container.
  if (folder.empty()) return {};
  for (const char* sub : {"Library", "Application Support", "NWP"})
    folder = velmora::platform::appendingPathComponent(folder, sub);
  return folder;
}

}  // namespace

const char* surveyGroupId() { return VELMORA_SURVEY_GROUP_ID; }

std::string installedBundlePath() {
  std::string folder = nwpFolder();
  return folder.empty()
             ? folder
             : velmora::platform::appendingPathComponent(
                   velmora::platform::appendingPathComponent(folder, "Plugins"), "KQPLMLIB.bundle");
}

std::string handoffLogPath() {
  std::string folder = nwpFolder();
  return folder.empty() ? folder : velmora::platform::appendingPathComponent(folder, "SurveyHandoffs.log");
}

bool installSurveyBundle(const std::string& bundlePath) {
  const std::string source = bundlePath.empty() ? std::string(VELMORA_KQPLMLIB_BUILT) : bundlePath;
  const std::string target = installedBundlePath();
  if (target.empty() ||
      !velmora::platform::createDirectories(velmora::platform::deletingLastPathComponent(target), 0700))
    return false;
  // With an error code, a failed copy is reported as false instead of a thrown filesystem error.
  std::error_code ec;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
  // copy_file carries over the source's permissions, so the mode is set after it.
  return !ec && chmod(target.c_str(), 0600) == 0;
}

}  // namespace velmora::kqplmlib
