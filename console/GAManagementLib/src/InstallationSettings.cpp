/*
 * Loads the analytics settings of this installation from the user defaults and admits only values
 * of the right form. LoadInstallationSettings first looks at the owner and permissions of the
 * settings file, then passes each value through checked with a validator for its kind. A rejected
 * value becomes an empty string, which stands for not set. StopConditionUrl tests the host again,
 * since a settings object can also be filled without the loader.
 */
#include "GAManagementLib/InstallationSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <optional>

#include "GAManagementLib/GaSdkWrapperUtility.h"
#include "Logger/LogEntry.h"
#include "platform/user_defaults.h"

namespace velmora::gamanagementlib {

namespace {

bool isPort(const std::string& text) {
  // The limit of five characters and the digit test keep stol from throwing. "99999" gets past
  // both and fails the range below, as does "0".
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const long port = std::stol(text);
  return port > 0 && port <= 65535;
}

// A value of the right form, else empty with a line that names the key only.
std::string checked(const velmora::platform::UserDefaults& defaults, const char* key,
                    bool (*valid)(const std::string&)) {
  const std::optional<std::string> value = defaults.string(key);
  // An absent or empty value is normal and leaves no log line.
  if (!value || value->empty()) return {};
  if (valid(*value)) return *value;
  VELMORA_APPLOG_E(0, "analytics setting %s has no valid value; it is ignored.", key);
  return {};
}

// Takes absolute paths only. A zero byte inside is refused because a C function would end the path
// there.
bool isFilePath(const std::string& text) {
  return !text.empty() && text[0] == '/' && text.find('\0') == std::string::npos;
}

}  // namespace

// Wants "G-" and ten digits or capital letters: "G-ABCDE12345" passes, its lower-case form does
// not.
bool isMeasurementId(const std::string& text) {
  if (text.size() != 12 || text.compare(0, 2, "G-") != 0) return false;
  for (size_t i = 2; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c) && !(c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

// None of the allowed characters has a special meaning in a URL query, so "secret&v=1" is refused.
bool isApiSecret(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// Accepts a name or IPv4 address, or an IPv6 address in brackets, each with an optional port.
// Characters that would end the host part of a URL, such as a slash, a question mark or an at
// sign, are refused.
bool isHostSetting(const std::string& text) {
  if (text.empty() || text.size() > 255) return false;
  std::string host = text;
  std::string port;
  if (host[0] == '[') {
    const size_t close = host.find(']');
    // A closing bracket at index 1 means there is nothing between the brackets.
    if (close == std::string::npos || close == 1) return false;
    for (size_t i = 1; i < close; ++i) {
      const unsigned char c = static_cast<unsigned char>(host[i]);
      if (!std::isxdigit(c) && c != ':' && c != '.') return false;
    }
    if (close + 1 == host.size()) return true;
    if (host[close + 1] != ':') return false;
    // In "[::1]:443" the bracket closes at index 4, the colon is at 5, and "443" from index 6 on
    // goes to isPort.
    return isPort(host.substr(close + 2));
  }
  // An IPv6 address without brackets fails here: after the first colon of "::1" comes ":1", which
  // is no port.
  if (const size_t colon = host.find(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
    if (!isPort(port)) return false;
  }
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

InstallationSettings LoadInstallationSettings() {
  const velmora::platform::UserDefaults defaults;
  struct stat st {};
  if (::stat(defaults.path().c_str(), &st) != 0) return {};
  // Any permission bit for group or others discards all settings: 0600 passes, 0640 and 0604 do
  // not. The owner must also be the effective user.
  if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
    VELMORA_APPLOG_E(0, "analytics settings ignored: the settings file may be read by others.");
    return {};
  }
  InstallationSettings settings;
  settings.measurementId = checked(defaults, kKeyMeasurementId, isMeasurementId);
  settings.apiSecret = checked(defaults, kKeyApiSecret, isApiSecret);
  settings.collectionHost = checked(defaults, kKeyCollectionHost, isHostSetting);
  settings.conditionHost = checked(defaults, kKeyConditionHost, isHostSetting);
  settings.caFile = checked(defaults, kKeyTrustedCAFile, isFilePath);
  return settings;
}

std::string StopConditionUrl(const InstallationSettings& settings) {
  // The empty result makes isEmergencyStop keep reporting stopped.
  if (!isHostSetting(settings.conditionHost)) return {};
  return "https://" + settings.conditionHost + GaSdkWrapperUtility::kStopConditionPath;
}

}  // namespace velmora::gamanagementlib
