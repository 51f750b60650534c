/*
 * Keeps the id of the media chosen last and carries it from run to run in a small XML file. One
 * shared instance holds the id, a changed flag and the path of a file that could not be read, all
 * guarded by one mutex. A load takes the id from the file and remembers a file that is present but
 * unreadable; a save first moves such a file aside, then writes the whole file anew. The mutex is
 * not recursive, so a method that holds it must not call another that locks it.
 */
#include "runner/presenters/AppSetting.h"

#include <calibCommon/logger_proxy.h>
#include <calibCommon/settings_file.h>
#include <calibCommon/system_config.h>
#include <calibCtrl/xmlpxd_proxy.h>
#include <platform/paths.h>
#include <platform/property_list.h>
#include <sys/stat.h>
#include <xmlSupport/escape.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace velmora::runner {

namespace {}  // namespace

CAppSetting& CAppSetting::sharedAppSetting() {
  // Made on first use, once even when several threads ask together, and never deleted, so
  // references to it hold until the process ends.
  static CAppSetting* instance = [] {
    auto* made = new CAppSetting();
    made->initSharedInstance();
    return made;
  }();
  return *instance;
}

void CAppSetting::initSharedInstance() {
  std::lock_guard<std::mutex> lock(mutex_);
  latestSelectedMediaID_.clear();
  changed_ = false;
  unreadPath_.clear();
}

std::string CAppSetting::latestSelectedMediaID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return latestSelectedMediaID_;
}

void CAppSetting::setLatestSelectedMediaID(const std::string& mediaId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty id clears the stored one but leaves the flag as it was. Otherwise the flag tells
  // whether the id differs from the one held just before: with A held, B sets it.
  if (!mediaId.empty()) changed_ = mediaId != latestSelectedMediaID_;
  latestSelectedMediaID_ = mediaId;
}

bool CAppSetting::hasLatestSelectedMediaID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !latestSelectedMediaID_.empty();
}

bool CAppSetting::changed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changed_;
}

void CAppSetting::setChanged(bool changed) {
  std::lock_guard<std::mutex> lock(mutex_);
  changed_ = changed;
}

std::string CAppSetting::fileText(const std::string& mediaId) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "\n<!--\n    Vastolkユーザー共通設定ファイル\n-->"
         "\n<appsetting version=\"1.0\">"
         "\n <last_selected_media>" +
         velmora::xmlsupport::escaped(mediaId, velmora::xmlsupport::XmlPlace::kContent) +
         "</last_selected_media>"
         "\n</appsetting>";
}

std::string CAppSetting::defaultFilePath() {
  return velmora::platform::appendingPathComponent(CSystemConfig::createSystemResourcesPath(),
                                                   "app_setting.xml");
}

bool CAppSetting::loadFromFilePath(const std::string& path) {
  struct stat st {};
  // A file that does not exist is a normal first run, not a failure. Any other stat error goes on
  // to the read, which then decides.
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  const bool loaded = loadPresentFile(path);
  // Locked only now, because loadPresentFile stores the id through a setter that takes the same
  // mutex. A good load also clears the path left by an earlier failed one.
  std::lock_guard<std::mutex> lock(mutex_);
  unreadPath_ = loaded ? std::string() : path;
  return loaded;
}

bool CAppSetting::loadPresentFile(const std::string& path) {
  const std::optional<std::string> text = velmora::calibcommon::readSettingsText(path);
  if (!text) {
    CLP_ERROR_LINE("read app setting file did fail.");
    return false;
  }
  const velmora::calibcommon::SettingsDocument document(*text, "create doc did fail.");
  void* root = document.root();
  if (!root) return false;
  CApiXmlpxdProxy* proxy = CApiXmlpxdProxy::sharedXmlpxdProxy();
  unsigned status = 0;
  bool walked = true;
  size_t unknown = 0;
  {
    CPNodeList children;
    proxy->getAllChildElements(root, &children, &status);
    for (void* child : children) {
      std::string name;
      std::string value;
      unsigned nameStatus = 0;
      unsigned valueStatus = 0;
      proxy->getElementName(child, &name, &nameStatus);
      const char* reason = nullptr;
      if (nameStatus != 0) {
        reason = "element name not found.";
      } else {
        proxy->getElementValue(child, &value, &valueStatus);
        if (valueStatus != 0) reason = "element value not found";
      }
      if (reason) {
        CLP_ERROR_LINE("%s", reason);
        CLP_ERROR_LINE("%s", reason);
        walked = false;
        break;
      }
      if (name == "last_selected_media") {
        setLatestSelectedMediaID(value);
      } else {
        ++unknown;  // a file may hold thousands: each at debug level, all in one line
        CLoggerProxy::debugWithFile(__FILE__, __LINE__, nullptr, "%s:%s", "unknown element.", name.c_str());
      }
    }
  }
  if (unknown > 0) CLP_INFO_LINE("unknown elements:%zu", unknown);
  return walked;
}

// What the load could not read (a damaged file, a folder) was never this run's to replace.
bool CAppSetting::keepUnreadFileAside(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the path whose load failed is moved, to the same name with .bad added. ENOENT on the
  // rename counts as done, since nothing is left to keep.
  if (unreadPath_.empty() || unreadPath_ != path) return true;
  if (::rename(path.c_str(), (path + ".bad").c_str()) != 0 && errno != ENOENT) {
    CLP_ERROR_LINE("the unreadable app setting file cannot be kept aside: %s.", std::strerror(errno));
    return false;
  }
  CLP_ERROR_LINE("the unreadable app setting file is kept aside.");
  unreadPath_.clear();
  return true;
}

bool CAppSetting::saveToFilePath(const std::string& path) {
  // If the old file cannot be moved, nothing is written, so its content is not lost.
  if (!keepUnreadFileAside(path)) return false;
  if (!velmora::platform::writeFileAtomically(path, fileText(latestSelectedMediaID()))) {
    CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__,
                                       CError(CError::kModuleRunner, CError::kCategoryDefault), "%s", "");
    return false;
  }
  return true;
}

}  // namespace velmora::runner
