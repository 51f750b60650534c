// The system settings: the root element's attributes of "system_setting.xml", the per-user copy
// in the settings folder first, else the application's own.
#include <sys/stat.h>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/CommonUtil.h"
#include "XMLParser/XmlParser.h"
#include "platform/paths.h"

namespace {

// Fills m_systemSetting from the root attributes of one XML file and answers the getters that need
// more than the plain field. The list in the header is turned into a table of rows that
// LoadSystemSetting walks, so the list alone decides what is read and how. The values come from a
// single file and are not merged from the per-user copy and the bundle's. The basic settings must
// be loaded first, since they give the file's location and the application folder.
enum class Reading { Text, Path, Logged, LoggedPath };

struct SystemSettingRow {
  std::string _tagSystemSetting::*field;
  const char* attribute;
  Reading reading;
};

// The line X(AppLogPath, "app_log_path", Path, Plain) becomes {&_tagSystemSetting::AppLogPath,
// "app_log_path", Reading::Path}; the getter column is not used here.
const SystemSettingRow kSystemSettingRows[] = {
#define VELMORA_SYSTEM_SETTING_ROW(name, attribute, reading, getter) \
  {&_tagSystemSetting::name, attribute, Reading::reading},
    VELMORA_SYSTEM_SETTING_FIELDS(VELMORA_SYSTEM_SETTING_ROW)
#undef VELMORA_SYSTEM_SETTING_ROW
};

bool isFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool CAppSpec::LoadSystemSetting() {
  CXmlParser parser;
  parser.SetLoggingInfo(m_pLoggingInfo);
  m_systemSettingPath = RegistrySysSettingPath();
  m_systemSettingName = RegistrySysSettingName();
  if (m_systemSettingPath.empty() || m_systemSettingName.empty()) return false;
  m_systemSettingPath = velmora::commonutil::joinPath(m_systemSettingPath, m_systemSettingName);
  if (m_systemSettingPath.empty()) return false;
  std::string path = m_systemSettingPath;
  // A missing file or a folder sends the read to the bundle. A per-user file that exists but fails
  // to load ends in false, with no second try.
  if (!isFile(path)) {
    path = velmora::platform::appendingPathComponent(m_bundle.resourcesPath, "system_setting.xml");
    if (m_bundle.resourcesPath.empty() || !isFile(path)) return false;
  }
  if (parser.Load(path.c_str()) != 0) return false;
  for (const SystemSettingRow& row : kSystemSettingRows) {
    // Skipped fields keep what they hold, while a field whose attribute cannot be read is set to
    // empty.
    if (!row.attribute) continue;
    const std::string attributePath = std::string("@") + row.attribute;
    std::string value;
    if (row.reading == Reading::Logged || row.reading == Reading::LoggedPath)
      value = GetSystemSettingValue(parser, attributePath.c_str());
    else if (parser.GetAttributeValue(attributePath.c_str(), value) != 0)
      value.clear();
    if (row.reading == Reading::Path || row.reading == Reading::LoggedPath) value = ConvertActualPath(value);
    m_systemSetting.*row.field = std::move(value);
  }
  return true;
}

std::string CAppSpec::GetSystemSettingValue(const CXmlParser& parser, const char* attributePath) const {
  if (m_systemSettingPath.empty()) {
    VELMORA_APPLOG_E(0, "m_systemSettingPath is empty.");
    return {};
  }
  std::string value;
  const unsigned result = parser.GetAttributeValue(attributePath, value);
  if (result != 0) {
    VELMORA_APPLOG_E(result, "GetAttributeValue() failed.");
    return {};
  }
  return value;
}

// "5" gives "5000". Empty stays empty, while a text that is no number gives "-1", so callers have
// to expect all three kinds of answer.
std::string CAppSpec::SecondsToMillisecond(const std::string& seconds) const {
  if (seconds.empty()) {
    VELMORA_APPLOG_D(0, "parameter is empty.");
    return {};
  }
  uint32_t value = 0;
  if (!CommonUtil::string10_to_uint32(seconds.c_str(), &value)) {
    VELMORA_APPLOG_E(0, "CommonUtil::string10_to_uint32() failed. seconds[%s]", seconds.c_str());
    return "-1";
  }
  return std::to_string(static_cast<uint32_t>(value * 1000u));
}

std::string CAppSpec::SrvPath() const {
  return velmora::commonutil::joinPath(RegistryAppPath(), m_systemSetting.SrvPath);
}

// The stored part had its macros expanded at load; the application folder is expanded anew on each
// call.
std::string CAppSpec::CommonModulePath() const {
  return velmora::commonutil::joinPath(RegistryAppPath(), m_systemSetting.CommonModulePath);
}

// Joined to MngPrinterPath, not to the application folder as the other paths here.
std::string CAppSpec::CommonEnvPath() const {
  return velmora::commonutil::joinPath(m_systemSetting.MngPrinterPath, m_systemSetting.CommunEnvName);
}

std::string CAppSpec::NonSupportedPrnListPath() const {
  return velmora::commonutil::joinPath(RegistryAppPath(), m_systemSetting.NonSupportedPrnListName);
}

std::string CAppSpec::PipeConnectionTimeOut() const {
  return SecondsToMillisecond(m_systemSetting.PipeConnectionTimeOut);
}

std::string CAppSpec::PipeCommunicatingTimeout() const {
  return SecondsToMillisecond(m_systemSetting.PipeCommunicatingTimeout);
}
