#pragma once
// The calibration applications' settings, read once at start-up from "system_setting.xml" in the
// application's resources: an XML document whose root element carries the settings as
// attributes. One instance per process.

#include <calibCtrl/calibration_records.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class CSystemSetting {
 public:
  // Kinds of getDLLFilePath.
  enum DLLKind : int32_t { kDLLLogger = 1, kDLLXmlpxd = 2 };

  // The one instance, made with the defaults on first use (thread-safe).
  static CSystemSetting& sharedSystemSetting();
  CSystemSetting(const CSystemSetting&) = delete;
  CSystemSetting& operator=(const CSystemSetting&) = delete;

  // Applies the root element's attributes in document order; true when they were walked. A
  // missing file gives false without a log line; an unreadable or malformed one (over 1 MiB, not
  // UTF-8, not XML, no root) false with its error line. What was set before a failure stays.
  bool loadFromFilePath(const std::string& path);

  std::string getDirectLogFilePath() const;       // log_path / direct_log_name
  std::string getMonLogFilePath() const;          // log_path / mon_log_name
  std::string getMonitorPrinterFilePath() const;  // monitor_printer_path / monitor_printer_name
  CRetryInfo getRetryInfo() const;                // (com_err_retry_cnt, com_err_retry_interval)
  // common_module_path / "qelbclLogger.plugin" (kind 1) or "qelbclxmlpxd.plugin" (kind 2); none
  // for any other kind.
  std::optional<std::string> getDLLFilePath(int32_t kind) const;

  // The properties: name, attribute, default.
  std::string version() const;  // "version", "0.0"
  void setVersion(const std::string& value);
  int32_t direct_log_level() const;  // "direct_log_level", 3
  void setDirect_log_level(int32_t value);
  std::string direct_log_name() const;  // "direct_log_name", "calibdirect.log"
  void setDirect_log_name(const std::string& value);
  int32_t mon_log_level() const;  // "mon_log_level", 3
  void setMon_log_level(int32_t value);
  std::string mon_log_name() const;  // "mon_log_name", "drennik.log"
  void setMon_log_name(const std::string& value);
  std::string log_path() const;  // "log_path" ($HOME replaced), the resources folder
  void setLog_path(const std::string& value);
  uint32_t mng_calib_max() const;  // "mng_printer_max", 50
  void setMng_calib_max(uint32_t value);
  uint32_t total_calib_max() const;  // "total_printer_max", 100
  void setTotal_calib_max(uint32_t value);
  std::string monitor_printer_name() const;  // "monitor_printer_name", "monitor_printer_list.xml"
  void setMonitor_printer_name(const std::string& value);
  std::string monitor_printer_path() const;  // "monitor_printer_path" ($HOME replaced), the resources folder
  void setMonitor_printer_path(const std::string& value);
  std::string common_module_path() const;  // "common_module_path", ""
  void setCommon_module_path(const std::string& value);
  uint32_t com_err_retry_cnt() const;  // "com_err_retry_cnt", 3
  void setCom_err_retry_cnt(uint32_t value);
  uint32_t com_err_retry_interval() const;  // "com_err_retry_interval", 30
  void setCom_err_retry_interval(uint32_t value);
  uint32_t monitor_time_limit() const;  // "monitor_time_limit", 30
  void setMonitor_time_limit(uint32_t value);
  std::optional<std::string> lang() const;  // no attribute; unset
  void setLang(const std::optional<std::string>& value);

 private:
  friend struct CSystemSettingTestAccess;  // tests make fresh instances
  CSystemSetting() = default;
  // Applies one attribute; false when the name is not a setting's.
  bool apply(const std::string& name, const std::string& value);

  mutable std::mutex mutex_;
  std::string version_ = "0.0";
  int32_t directLogLevel_ = 3;
  std::string directLogName_ = "calibdirect.log";
  int32_t monLogLevel_ = 3;
  std::string monLogName_ = "drennik.log";
  std::optional<std::string> logPath_;  // none: the resources folder, read when asked
  uint32_t mngCalibMax_ = 50;
  uint32_t totalCalibMax_ = 100;
  std::string monitorPrinterName_ = "monitor_printer_list.xml";
  std::optional<std::string> monitorPrinterPath_;
  std::string commonModulePath_;
  uint32_t comErrRetryCnt_ = 3;
  uint32_t comErrRetryInterval_ = 30;
  uint32_t monitorTimeLimit_ = 30;
  std::optional<std::string> lang_;
};
