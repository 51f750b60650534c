// The basic settings: built-in defaults under the bundle's "basic_setting.plist", path macros,
// value lookup and the alarm-setting names.
#include "AppSpec/AppSpec.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>

#include "CommonUtil/CommonUtil.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/property_list.h"

namespace {

// Keeps the basic settings as a map of text by entry name and answers lookups from it.
// LoadBasicSetting first puts in the built-in values and then lays the texts of the bundle's
// property list over them, so it has to run before the lookups. Path entries are stored with their
// macros and expanded on each read, by way of registryPath, ConvertActualPath and
// ReplaceMacActualPath. The alarm methods translate an outside name to an entry name through one
// table before they ask for the value.
constexpr char kLocalApplications[] = "$LOCAL_APPLICATIONS$";
constexpr char kUserApplicationSupport[] = "$USER_APPLICATIONSUPPORT$";
// The platform's search-path numbers, as the log line shows them.
constexpr unsigned kApplicationDirectory = 1;
constexpr unsigned kApplicationSupportDirectory = 14;
constexpr unsigned kUserDomain = 1;
constexpr unsigned kLocalDomain = 2;
constexpr size_t kActualPathBufferSize = 1025;

struct AlarmSetting {
  const char* name;
  const char* entry;
};
constexpr AlarmSetting kAlarmSettings[] = {
    {"chkSound", "NotifyByAlarmFlg"},
    {"chkInkError", "ErrorNoInkAlarmFlg"},
    {"chkMcFullError", "ErrorWasteInkAlarmFlg"},
    {"chkOtherError", "ErrorEtcAlarmFlg"},
    {"chkInkWarn", "WarInkAlarmFlg"},
    {"chkMcAlmostWarn", "WarWasteInkAlarmFlg"},
    {"chkOtherWarn", "WarEtcAlarmFlg"},
    {"inkErrorWav", "ErrorNoInkWav"},
    {"mcFullErrorWav", "ErrorWasteInkWav"},
    {"otherErrorWav", "ErrorEtcWav"},
    {"inkWarnWav", "WarInkWav"},
    {"mcAlmostWarnWav", "WarWasteInkWav"},
    {"otherWarnWav", "WarEtcWav"},
};

// Compares without regard to case, so CHKSOUND also gives NotifyByAlarmFlg. Null or an unknown
// name gives nullptr, which the callers must check before use. The returned text belongs to the
// table.
const char* alarmEntry(const char* name) {
  if (!name) return nullptr;
  for (const AlarmSetting& row : kAlarmSettings)
    if (strcasecmp(row.name, name) == 0) return row.entry;
  return nullptr;
}

}  // namespace

CAppSpec::CAppSpec() : CAppSpec(velmora::platform::mainBundle()) {}

CAppSpec::CAppSpec(const velmora::platform::MainBundle& bundle) : m_bundle(bundle) {}

CAppSpec::~CAppSpec() = default;

// Overwrites these six entries and leaves others in the map alone. The macros stay in the texts,
// so the real folders are looked up only when a path is asked for.
void CAppSpec::SetDefaultBasicSettingValue() {
  m_basicSettings["systemsetting_path"] = "$USER_APPLICATIONSUPPORT$/Velmora/Orvane";
  m_basicSettings["systemsetting_name"] = "system_setting.xml";
  m_basicSettings["appsetting_path"] = "$USER_APPLICATIONSUPPORT$/Velmora/Orvane";
  m_basicSettings["appsetting_name"] = "app_setting.xml";
  m_basicSettings["AppPath"] = "$LOCAL_APPLICATIONS$/Velmora Utilities/Orvane";
  m_basicSettings["AppName"] = "qelzovc.app";
}

// False means the property list was not used, but the built-in values are in the map by then and
// lookups work on them.
bool CAppSpec::LoadBasicSetting() {
  SetDefaultBasicSettingValue();
  const std::string path =
      velmora::platform::appendingPathComponent(m_bundle.resourcesPath, "basic_setting.plist");
  struct stat st {};
  if (m_bundle.resourcesPath.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    VELMORA_APPLOG_E(0, "fail pathForResource");
    return false;
  }
  return ReadBasicSetting(path);
}

// Rejects a list whose root is not a dictionary before it changes the map. A text under a built-in
// name replaces that value: an AppName in the list takes the place of qelzovc.app.
bool CAppSpec::ReadBasicSetting(const std::string& path) {
  velmora::platform::PlistPtr list = velmora::platform::readPropertyList(path);
  if (!list || plist_get_node_type(list.get()) != PLIST_DICT) {
    VELMORA_APPLOG_E(0, "fail dictionaryWithContentsOfFile (path = %s)", path.c_str());
    return false;
  }
  plist_dict_iter iterator = nullptr;
  plist_dict_new_iter(list.get(), &iterator);
  while (iterator) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(list.get(), iterator, &key, &value);
    // A null key marks the end of the dictionary; without this test the loop would not stop, as
    // iterator itself stays set.
    if (!key) break;
    // Only texts have a reading; other values are passed over.
    if (value && plist_get_node_type(value) == PLIST_STRING) {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(value, &length);
      if (text) m_basicSettings[key] = std::string(text, length);
    }
    // libplist hands out the key as a copy that the caller frees, while value and text still
    // belong to list.
    std::free(key);
  }
  std::free(iterator);
  // Placed after the loop so that the bundle's own version wins over an AppVer in the list.
  if (!m_bundle.version.empty()) m_basicSettings["AppVer"] = m_bundle.version;
  return true;
}

// keyRoot plays no part in the lookup. An unknown entry and an entry with empty text both return
// an empty string; only the log tells them apart.
std::string CAppSpec::GetRegistryEntryValue(const char* /*keyRoot*/, const char* entry) const {
  const auto found = entry ? m_basicSettings.find(entry) : m_basicSettings.end();
  if (found == m_basicSettings.end()) {
    VELMORA_APPLOG_E(0, "Not found entryName (%s) ", entry ? entry : "(null)");
    return {};
  }
  return found->second;
}

// Zero stands for a missing entry, a text that is no number and a stored 0 alike; the first two
// are logged.
uint32_t CAppSpec::GetRegistryEntryValueUint32(const char* /*keyRoot*/, const char* entry, void*) const {
  const auto found = entry ? m_basicSettings.find(entry) : m_basicSettings.end();
  if (found == m_basicSettings.end()) {
    VELMORA_APPLOG_E(0, "Not found entryName (%s) ", entry ? entry : "(null)");
    return 0;
  }
  uint32_t value = 0;
  if (!CommonUtil::string10_to_uint32(found->second.c_str(), &value)) {
    VELMORA_APPLOG_E(0, "Not number (%s) (value = %s) ", entry, found->second.c_str());
    return 0;
  }
  return value;
}

std::string CAppSpec::registryPath(const char* entry) const {
  return ConvertActualPath(GetRegistryEntry(entry));
}

std::string CAppSpec::RegistryAppName() const { return GetRegistryEntry("AppName"); }
std::string CAppSpec::RegistryAppPath() const { return registryPath("AppPath"); }
std::string CAppSpec::RegistrySysSettingName() const { return GetRegistryEntry("systemsetting_name"); }
std::string CAppSpec::RegistrySysSettingPath() const { return registryPath("systemsetting_path"); }
std::string CAppSpec::RegistryAppSettingName() const { return GetRegistryEntry("appsetting_name"); }
std::string CAppSpec::RegistryAppSettingPath() const { return registryPath("appsetting_path"); }
std::string CAppSpec::RegistryAppVer() const { return GetRegistryEntry("AppVer"); }
std::string CAppSpec::RegistryServiceName() const { return GetRegistryEntry("ServiceName"); }
std::string CAppSpec::RegistryServiceDisplayName() const { return GetRegistryEntry("ServiceDisplayName"); }
std::string CAppSpec::RegistryKqQuelmirAppPath() const { return registryPath("AppFullPath"); }
std::string CAppSpec::RegistryKqDrennikAppPath() const { return registryPath("AppPathMon"); }
std::string CAppSpec::ReadSnmpCommunity() const { return GetRegistryEntry("SO_SnmpCommunity"); }
bool CAppSpec::WriteSnmpCommunity(const char*) { return false; }
// Leaves both arguments as they are; GetApplicationResourceDll relies on that to keep its preset
// language.
bool CAppSpec::GetApplicationLanguage(unsigned&, std::string&) { return false; }

unsigned CAppSpec::GetApplicationResourceDll(std::string& name) {
  unsigned languageId = 1033;
  std::string language = "ENU";
  GetApplicationLanguage(languageId, language);  // changes nothing
  AppendPostfixToAppName(("rsc" + language + ".dll").c_str(), &name);
  return languageId;
}

bool CAppSpec::AppendPostfixToAppName(const char* postfix, std::string* out) const {
  if (!out) return false;
  const auto found = m_basicSettings.find("AppName");
  if (found == m_basicSettings.end() || found->second.empty()) return false;
  *out = found->second + (postfix ? postfix : "");
  return true;
}

// Only two pairs of directory and domain are known here. Another pair, or a folder that cannot be
// found, is logged and returns the text with its macro still in it.
std::string CAppSpec::ReplaceMacPath(const std::string& text, const std::string& macro, unsigned directory,
                                     unsigned domains) const {
  if (macro.empty() || text.find(macro) == std::string::npos) return text;
  std::string folder;
  if (directory == kApplicationDirectory && domains == kLocalDomain)
    folder = velmora::platform::localApplicationsDirectory();
  else if (directory == kApplicationSupportDirectory && domains == kUserDomain)
    folder = velmora::platform::applicationSupportDirectory();
  if (folder.empty()) {
    VELMORA_APPLOG_E(0, "not found actualDir (directory=%u,domainMask=%u)", directory, domains);
    return text;
  }
  std::string out = text;
  // The search goes on behind the inserted folder, so a folder that itself contained the macro
  // could not make the loop endless.
  for (size_t at = out.find(macro); at != std::string::npos; at = out.find(macro, at + folder.size()))
    out.replace(at, macro.size(), folder);
  return out;
}

// Returns the full expanded length even if nothing was copied, so a result of size or more means
// it did not fit. With size 1025, a length of 1024 is copied and ended at out[1024]; a length of
// 1025 leaves out empty. A null out or a zero size only measures.
size_t CAppSpec::ReplaceMacActualPath(const char* text, char* out, size_t size) const {
  std::string expanded = text ? text : "";
  expanded = ReplaceMacPath(expanded, kLocalApplications, kApplicationDirectory, kLocalDomain);
  expanded = ReplaceMacPath(expanded, kUserApplicationSupport, kApplicationSupportDirectory, kUserDomain);
  if (out && size != 0) {
    const bool fits = expanded.size() < size;
    if (fits) expanded.copy(out, expanded.size());
    out[fits ? expanded.size() : 0] = '\0';  // never a cut path
  }
  return expanded.size();
}

std::string CAppSpec::ConvertActualPath(const std::string& text) const {
  char buffer[kActualPathBufferSize] = {};
  const size_t length = ReplaceMacActualPath(text.c_str(), buffer, sizeof buffer);
  if (length >= sizeof buffer) {
    VELMORA_APPLOG_E(0, "path too long. path[%s]", text.c_str());
    return {};
  }
  return buffer;
}

// True says the name is known, not that a value was stored: the result of the lookup goes into
// *out unchecked. On false *out is untouched.
bool CAppSpec::GetAlarmSettingValue(const char* name, unsigned* out) const {
  if (!out) {
    VELMORA_APPLOG_E(0, "pAlarmSettingValue is NULL.");
    return false;
  }
  const char* entry = alarmEntry(name);
  if (!entry) {
    VELMORA_APPLOG_E(0, "failed to GetAlarmSettingBool.");
    return false;
  }
  *out = GetRegistryEntryUint32(entry, nullptr);
  return true;
}

// Follows the same rule as GetAlarmSettingValue: only an unknown name gives false, and then out
// keeps its content.
bool CAppSpec::GetAlarmSettingString(const char* name, std::string& out) const {
  const char* entry = alarmEntry(name);
  if (!entry) {
    VELMORA_APPLOG_E(0, "failed to GetAlarmSettingString.");
    return false;
  }
  out = GetRegistryEntryString(entry, nullptr);
  return true;
}

bool CAppSpec::SetAlarmSettingString(const char* name, const char* value) {
  const char* entry = alarmEntry(name);
  if (!entry) {
    VELMORA_APPLOG_E(0, "SetAlarmSettingString() is failed.");
    return false;
  }
  SetRegistryEntryString(entry, value, nullptr);
  VELMORA_APPLOG_E(0, "SetRegistryEntryString() is failed.");
  return false;
}

bool CAppSpec::SetAlarmSettingValue(const char* name, unsigned value) {
  const char* entry = alarmEntry(name);
  if (!entry) {
    VELMORA_APPLOG_E(0, "SetAlarmSettingBool() is failed.");
    return false;
  }
  SetRegistryEntryUint32(entry, value, nullptr);
  VELMORA_APPLOG_E(0, "SetRegistryEntryUint32() is failed.");
  return false;
}
