#pragma once
// The console's settings object over three sources: the basic settings (built-in defaults under
// the bundle's "basic_setting.plist"), the system settings (attributes of the root element of
// "system_setting.xml", the per-user copy first) and the per-user application settings
// ("app_setting.xml"). Every value is text that each reader converts with its own fallback.
// Loaded once on the main thread at launch, then only read.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AppSpec/SystemSettingFields.h"
#include "Logger/LogEntry.h"
#include "platform/bundle.h"

class CXmlParser;

// One column of the printer status list.
struct _tagPrinterStatusDispItem {
  uint32_t order = 0;  // position, 0 = first
  std::string id;      // column id, also the key of its localized title
  int32_t width = 0;
  bool display = false;    // the column is shown
  bool fixedDisp = false;  // its display flag cannot be changed
  bool fixedPos = false;   // it cannot be moved
  bool edit = false;       // offered in the preferences' column list

  bool operator==(const _tagPrinterStatusDispItem&) const = default;
};

// The system-setting texts, in record order.
struct _tagSystemSetting {
#define VELMORA_SYSTEM_SETTING_MEMBER(name, attribute, reading, getter) std::string name;
  VELMORA_SYSTEM_SETTING_FIELDS(VELMORA_SYSTEM_SETTING_MEMBER)
#undef VELMORA_SYSTEM_SETTING_MEMBER
};

class CAppSpec {
 public:
  using MediaMap = std::map<std::string, std::string>;  // printer MAC address -> media id
  using DispItems = std::vector<_tagPrinterStatusDispItem>;

  // Settings of the running application, or of the bundle given (tests).
  CAppSpec();
  explicit CAppSpec(const velmora::platform::MainBundle& bundle);
  virtual ~CAppSpec();

  // ---- Basic settings ----
  virtual std::string RegistryAppName() const;
  virtual std::string RegistryAppPath() const;
  virtual std::string RegistrySysSettingName() const;
  virtual std::string RegistrySysSettingPath() const;
  virtual std::string RegistryAppSettingName() const;
  virtual std::string RegistryAppSettingPath() const;
  virtual std::string RegistryAppVer() const;
  virtual std::string RegistryServiceName() const;
  virtual std::string RegistryServiceDisplayName() const;
  virtual std::string RegistryKqQuelmirAppPath() const;
  virtual std::string RegistryKqDrennikAppPath() const;

  // ---- System settings: one getter per field, except the ones written out below ----
#define VELMORA_SYSTEM_SETTING_GETTER_Plain(name) \
  virtual std::string name() const { return m_systemSetting.name; }
#define VELMORA_SYSTEM_SETTING_GETTER_Own(name)
#define VELMORA_SYSTEM_SETTING_GETTER(name, attribute, reading, getter) \
  VELMORA_SYSTEM_SETTING_GETTER_##getter(name)
  VELMORA_SYSTEM_SETTING_FIELDS(VELMORA_SYSTEM_SETTING_GETTER)
#undef VELMORA_SYSTEM_SETTING_GETTER
#undef VELMORA_SYSTEM_SETTING_GETTER_Own
#undef VELMORA_SYSTEM_SETTING_GETTER_Plain
  virtual std::string SrvPath() const;                   // the application folder followed by "/"
  virtual std::string CommonModulePath() const;          // RegistryAppPath joined with "common_module_path"
  virtual std::string CommonEnvPath() const;             // MngPrinterPath joined with "commun_env_name"
  virtual std::string NonSupportedPrnListPath() const;   // RegistryAppPath joined with the list name
  virtual std::string PipeConnectionTimeOut() const;     // milliseconds
  virtual std::string PipeCommunicatingTimeout() const;  // milliseconds
  virtual std::string AutoUpdate() const { return m_autoUpdate; }
  virtual std::string MailLanguage() const { return m_mailLanguage; }

  // ---- Application settings ----
  virtual MediaMap& PrinterSelectedMediaList() { return m_selectedMedia; }
  virtual DispItems& PrinterStatusDispItems() { return m_dispItems; }
  virtual bool LoadSystemSetting();
  virtual bool LoadAppSetting();
  // The first two arguments are ignored.
  virtual bool SaveAppSetting(bool, unsigned int, const MediaMap& media, const DispItems& columns);
  virtual bool GetApplicationLanguage(unsigned& languageId, std::string& name);
  virtual std::string ReadSnmpCommunity() const;
  virtual bool WriteSnmpCommunity(const char* community);
  virtual DispItems GetDefaultPrinterStatusDispItems() const;
  virtual std::string SecondsToMillisecond(const std::string& seconds) const;
  virtual bool AddNodePrinterStatusDispItem(CXmlParser& parser, void* parent, const DispItems& columns);
  virtual bool ReadPrinterStatusDispItem(const CXmlParser& parser, DispItems* columns) const;
  virtual bool LoadBasicSetting();
  virtual void SetDefaultBasicSettingValue();
  virtual bool ReadBasicSetting(const std::string& path);
  // Expands the path macros; copies the result into out (emptied when it does not fit) and
  // answers its full length.
  virtual size_t ReplaceMacActualPath(const char* text, char* out, size_t size) const;
  // Replaces every occurrence of macro by the first folder of the platform's search-path lookup.
  virtual std::string ReplaceMacPath(const std::string& text, const std::string& macro, unsigned directory,
                                     unsigned domains) const;

  // ---- Entry names, value lookup, writers that change nothing ----
  static const char* RegistryEntryAppName() { return "AppName"; }
  static const char* RegistryEntryAppPath() { return "AppPath"; }
  static const char* RegistryEntryAppSettingName() { return "appsetting_name"; }
  static const char* RegistryEntryAppVer() { return "AppVer"; }
  static const char* RegistryEntryServiceName() { return "ServiceName"; }
  static const char* RegistryEntryServiceDisplayName() { return "ServiceDisplayName"; }
  static const char* RegistryEntryAppSettingPath() { return "appsetting_path"; }
  static const char* RegistryEntrySystemSettingName() { return "systemsetting_name"; }
  static const char* RegistryEntrySystemSettingPath() { return "systemsetting_path"; }
  static const char* RegistryEntryWindowPosLeft() { return "WindowPositionLeft"; }
  static const char* RegistryEntryWindowPosTop() { return "WindowPositionTop"; }
  static const char* RegistryEntryWindowPosRight() { return "WindowPositionRight"; }
  static const char* RegistryEntryWindowPosBottom() { return "WindowPositionBottom"; }
  static const char* RegistryEntryWindowShowCmd() { return "WindowShowCmd"; }
  static const char* RegistryEntryOvcId() { return "ovcid"; }
  static const char* RegistryEntryAera() { return "AREA"; }
  static const char* RegistryEntryKqQuelmirPath() { return "AppFullPath"; }
  static const char* RegistryEntryKqDrennikPath() { return "AppPathMon"; }
  static const char* RegistryEntrySnmpCommunity() { return "SO_SnmpCommunity"; }
  static const char* RegistryKeyRoot() { return "Software\\Velmora\\Orvane"; }
  static const char* RegistryKeyRootKqVastolk() { return "Software\\Velmora\\Tessik"; }

  // Key roots and handles are accepted and ignored.
  std::string GetRegistryEntryValue(const char* keyRoot, const char* entry) const;
  uint32_t GetRegistryEntryValueUint32(const char* keyRoot, const char* entry, void* handle) const;
  std::string GetRegistryEntryValueString(const char* keyRoot, const char* entry) const {
    return GetRegistryEntryValue(keyRoot, entry);
  }
  std::string GetRegistryEntry(const char* entry) const { return GetRegistryEntryValue(nullptr, entry); }
  std::string GetRegistryEntrySnmpCommunity(const char* entry) const { return GetRegistryEntry(entry); }
  std::string GetRegistryEntryKqVastolk(const char* entry) const { return GetRegistryEntry(entry); }
  std::string GetRegistryEntryString(const char* entry, void*) const { return GetRegistryEntry(entry); }
  uint32_t GetRegistryEntryUint32(const char* entry, void* handle) const {
    return GetRegistryEntryValueUint32(nullptr, entry, handle);
  }
  bool SetRegistryEntryString(const char*, const char*, void*) { return false; }
  bool SetRegistryEntryUint32(const char*, uint32_t, void*) { return false; }
  bool SetRegistryEntryValueString(const char*, const char*, const char*) { return false; }
  bool SetRegistryEntryValueUint32(const char*, const char*, uint32_t) { return false; }
  bool SetRegistryEntrySnmpCommunity(const char*, const char*) { return false; }

  // Resource names: the language is always English (1033); "rsc" + "ENU" + ".dll" after AppName.
  unsigned GetApplicationResourceDll(std::string& name);
  bool AppendPostfixToAppName(const char* postfix, std::string* out) const;
  bool SaveMuiLanguage(unsigned) { return false; }

  // Alarm settings, by name without regard to case.
  bool GetAlarmSettingValue(const char* name, unsigned* out) const;
  bool GetAlarmSettingString(const char* name, std::string& out) const;
  bool SetAlarmSettingString(const char* name, const char* value);
  bool SetAlarmSettingValue(const char* name, unsigned value);

  std::string ConvertActualPath(const std::string& text) const;  // empty when longer than 1024
  std::string GetSystemSettingValue(const CXmlParser& parser, const char* attributePath) const;
  MediaMap GetSelectedMediaList(const CXmlParser& parser) const;
  void AddNodeLastSelectedMedia(CXmlParser& parser, void* parent, const MediaMap& media);
  void SetLoggingInfo(const LoggingInfo* info) { m_pLoggingInfo = info; }

  // The full paths of the files the last loads used.
  const std::string& SystemSettingFilePath() const { return m_systemSettingPath; }
  const std::string& AppSettingFilePath() const { return m_appSettingPath; }

 private:
  std::string registryPath(const char* entry) const;
  // Moves what the last load found at the settings path and could not read whole to
  // "<path>.bad", once; false when it stays in the way.
  bool KeepUnreadAppSettingAside();

  velmora::platform::MainBundle m_bundle;
  _tagSystemSetting m_systemSetting;
  std::string m_autoUpdate;
  std::string m_mailLanguage;
  MediaMap m_selectedMedia;
  DispItems m_dispItems;
  std::string m_systemSettingPath;  // the folder, then the full file path after loading
  std::string m_systemSettingName;
  std::string m_appSettingPath;  // the folder, then the full file path after loading
  std::string m_appSettingName;
  bool m_appSettingUnread = false;  // something stood at the path that the last load could not read
  const LoggingInfo* m_pLoggingInfo = nullptr;
  std::map<std::string, std::string> m_basicSettings;
};
