/*
 * Holds the process-wide settings, loads them from the attributes of an XML root element, and
 * derives file paths from them. loadFromFilePath reads and parses the file, filters attribute
 * names through isSettingName, and passes each known one to apply, which converts the text and
 * calls the matching setter. Getters and setters each take the same mutex for a single field, so a
 * reader running during a load can see some new values beside old ones. Settings absent from the
 * file keep their earlier values.
 */
#include "calibCommon/system_setting.h"

#include <calibCtrl/string_util.h>
#include <calibCtrl/xmlpxd_proxy.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <sys/stat.h>

#include <optional>

#include "calibCommon/logger_proxy.h"
#include "calibCommon/settings_file.h"
#include "calibCommon/system_config.h"

namespace {

// The search resumes after the inserted path, so a home directory that itself contained the marker
// would not be expanded again without end. With home /home/a, "$HOME/logs" becomes "/home/a/logs".
std::string replacingHome(std::string value) {
  const std::string home = velmora::platform::homeDirectory();
  const std::string marker = "$HOME";
  for (size_t at = value.find(marker); at != std::string::npos; at = value.find(marker, at + home.size()))
    value.replace(at, marker.size(), home);
  return value;
}

// A negative number wraps round: -1 becomes 4294967295.
uint32_t asUnsigned(const std::string& value) { return static_cast<uint32_t>(string_util::ttoi(value)); }

// This list must match the names handled in apply. A name added only there would be logged as
// unknown during a load and never applied.
bool isSettingName(const std::string& name) {
  static const char* const names[] = {"version",
                                      "direct_log_level",
                                      "direct_log_name",
                                      "mon_log_level",
                                      "mon_log_name",
                                      "log_path",
                                      "mng_printer_max",
                                      "total_printer_max",
                                      "monitor_printer_name",
                                      "monitor_printer_path",
                                      "common_module_path",
                                      "com_err_retry_cnt",
                                      "com_err_retry_interval",
                                      "monitor_time_limit"};
  for (const char* known : names)
    if (name == known) return true;
  return false;
}

}  // namespace

CSystemSetting& CSystemSetting::sharedSystemSetting() {
  // The object is never deleted, so code running during static destruction can still use it. The
  // static initialisation makes the first call thread-safe.
  static CSystemSetting* const setting = new CSystemSetting();
  return *setting;
}

// Returns false, changing nothing, for a name it does not know. The marker $HOME is expanded only
// in log_path and monitor_printer_path; common_module_path is stored as given. No lock is taken
// here because each setter takes its own.
bool CSystemSetting::apply(const std::string& name, const std::string& value) {
  if (name == "version")
    setVersion(value);
  else if (name == "direct_log_level")
    setDirect_log_level(string_util::ttoi(value));
  else if (name == "direct_log_name")
    setDirect_log_name(value);
  else if (name == "mon_log_level")
    setMon_log_level(string_util::ttoi(value));
  else if (name == "mon_log_name")
    setMon_log_name(value);
  else if (name == "log_path")
    setLog_path(replacingHome(value));
  else if (name == "mng_printer_max")
    setMng_calib_max(asUnsigned(value));
  else if (name == "total_printer_max")
    setTotal_calib_max(asUnsigned(value));
  else if (name == "monitor_printer_name")
    setMonitor_printer_name(value);
  else if (name == "monitor_printer_path")
    setMonitor_printer_path(replacingHome(value));
  else if (name == "common_module_path")
    setCommon_module_path(value);
  else if (name == "com_err_retry_cnt")
    setCom_err_retry_cnt(asUnsigned(value));
  else if (name == "com_err_retry_interval")
    setCom_err_retry_interval(asUnsigned(value));
  else if (name == "monitor_time_limit")
    setMonitor_time_limit(asUnsigned(value));
  else
    return false;
  return true;
}

// Returns false when the file is missing, unreadable or not parsable, in which case no setting has
// changed. Unknown attributes and unreadable values are logged and skipped, and the result is
// still true.
bool CSystemSetting::loadFromFilePath(const std::string& path) {
  struct stat st {};
  // A missing file is quiet: it returns before the error line that an unreadable one causes.
  if (stat(path.c_str(), &st) != 0) return false;
  const std::optional<std::string> text = velmora::calibcommon::readSettingsText(path);
  if (!text) {
    CLP_ERROR_LINE("read system setting file did fail.");
    return false;
  }
  const velmora::calibcommon::SettingsDocument document(*text, "create DOM did fail.");
  void* root = document.root();
  // The document object has already logged why there is no root.
  if (!root) return false;
  CApiXmlpxdProxy* proxy = CApiXmlpxdProxy::sharedXmlpxdProxy();
  unsigned status = 0;
  {
    CPNodeList attributes;
    proxy->getAttributes(root, &attributes, &status);
    for (void* attribute : attributes) {
      std::string name;
      std::string value;
      unsigned nameStatus = 0;
      unsigned valueStatus = 0;
      proxy->getAttributeName(attribute, &name, &nameStatus);
      proxy->getAttributeValue(attribute, &value, &valueStatus);
      if (nameStatus == 0 && isSettingName(name)) {
        // A known name whose value cannot be read keeps the setting it had.
        if (valueStatus != 0) {
          CLP_INFO_LINE("%s not found.", name.c_str());
          continue;
        }
        apply(name, value);
        continue;
      }
      CLP_INFO_LINE("%s:%s", "unknown attribute.", name.c_str());
      CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, CError(), "%s%s", "", "");
    }
  }
  return true;
}

// Folder and name are fetched under separate locks, so a change between the two calls can pair an
// old folder with a new name. The other path getters and getRetryInfo work the same way.
std::string CSystemSetting::getDirectLogFilePath() const {
  return velmora::platform::appendingPathComponent(log_path(), direct_log_name());
}

std::string CSystemSetting::getMonLogFilePath() const {
  return velmora::platform::appendingPathComponent(log_path(), mon_log_name());
}

std::string CSystemSetting::getMonitorPrinterFilePath() const {
  return velmora::platform::appendingPathComponent(monitor_printer_path(), monitor_printer_name());
}

CRetryInfo CSystemSetting::getRetryInfo() const {
  return CRetryInfo(com_err_retry_cnt(), com_err_retry_interval());
}

// Gives the path of a plugin inside the common module folder, without checking that it exists; any
// other kind gives nullopt.
std::optional<std::string> CSystemSetting::getDLLFilePath(int32_t kind) const {
  switch (kind) {
    case kDLLLogger:
      return velmora::platform::appendingPathComponent(common_module_path(), "qelbclLogger.plugin");
    case kDLLXmlpxd:
      return velmora::platform::appendingPathComponent(common_module_path(), "qelbclxmlpxd.plugin");
    default: return std::nullopt;
  }
}

// Defines a locked getter and setter for one field. The getter returns a copy, so no reference to
// the field outlives the lock. The mutex is not recursive: code that holds it must not call
// another of these accessors.
#define SETTING(Type, getter, setter, field)       \
  Type CSystemSetting::getter() const {            \
    std::lock_guard<std::mutex> lock(mutex_);      \
    return field;                                  \
  }                                                \
  void CSystemSetting::setter(const Type& value) { \
    std::lock_guard<std::mutex> lock(mutex_);      \
    field = value;                                 \
  }
// Same as SETTING, but the setter takes its value by copy, which suits plain numbers.
#define NUMBER_SETTING(Type, getter, setter, field) \
  Type CSystemSetting::getter() const {             \
    std::lock_guard<std::mutex> lock(mutex_);       \
    return field;                                   \
  }                                                 \
  void CSystemSetting::setter(Type value) {         \
    std::lock_guard<std::mutex> lock(mutex_);       \
    field = value;                                  \
  }

// lang has no case in apply, so loading a file never changes it.
SETTING(std::string, version, setVersion, version_)
NUMBER_SETTING(int32_t, direct_log_level, setDirect_log_level, directLogLevel_)
SETTING(std::string, direct_log_name, setDirect_log_name, directLogName_)
NUMBER_SETTING(int32_t, mon_log_level, setMon_log_level, monLogLevel_)
SETTING(std::string, mon_log_name, setMon_log_name, monLogName_)
NUMBER_SETTING(uint32_t, mng_calib_max, setMng_calib_max, mngCalibMax_)
NUMBER_SETTING(uint32_t, total_calib_max, setTotal_calib_max, totalCalibMax_)
SETTING(std::string, monitor_printer_name, setMonitor_printer_name, monitorPrinterName_)
SETTING(std::string, common_module_path, setCommon_module_path, commonModulePath_)
NUMBER_SETTING(uint32_t, com_err_retry_cnt, setCom_err_retry_cnt, comErrRetryCnt_)
NUMBER_SETTING(uint32_t, com_err_retry_interval, setCom_err_retry_interval, comErrRetryInterval_)
NUMBER_SETTING(uint32_t, monitor_time_limit, setMonitor_time_limit, monitorTimeLimit_)
SETTING(std::optional<std::string>, lang, setLang, lang_)

std::string CSystemSetting::log_path() const {
  // The default is worked out at each call while no path has been set. A path set to empty text
  // counts as set and is returned empty. Holding the lock here is fine because CSystemConfig does
  // not call back into this class.
  std::lock_guard<std::mutex> lock(mutex_);
  return logPath_ ? *logPath_ : CSystemConfig::createSystemResourcesPath();
}

void CSystemSetting::setLog_path(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  logPath_ = value;
}

std::string CSystemSetting::monitor_printer_path() const {
  // Follows the same rule as log_path: the resources folder stands in until a value has been set.
  std::lock_guard<std::mutex> lock(mutex_);
  return monitorPrinterPath_ ? *monitorPrinterPath_ : CSystemConfig::createSystemResourcesPath();
}

void CSystemSetting::setMonitor_printer_path(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  monitorPrinterPath_ = value;
}
