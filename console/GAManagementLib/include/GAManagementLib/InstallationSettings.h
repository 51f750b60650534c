#pragma once
// What the deployment supplies for analytics, none of it built into the program: the measurement
// id and API secret of the collection service, its host, the host serving the stop-condition file
// and, optionally, the certificates to trust. They are read from the application's user defaults
// (the 0600 settings file); without them analytics stays off.

#include <string>

namespace velmora::gamanagementlib {

inline constexpr char kKeyMeasurementId[] = "GAMeasurementId";
inline constexpr char kKeyApiSecret[] = "GAApiSecret";
inline constexpr char kKeyCollectionHost[] = "GACollectionHost";
inline constexpr char kKeyConditionHost[] = "GAConditionHost";
inline constexpr char kKeyTrustedCAFile[] = "GATrustedCAFile";

struct InstallationSettings {
  std::string measurementId;   // "G-" and ten upper-case letters and digits
  std::string apiSecret;       // letters, digits, "-" and "_"; never logged
  std::string collectionHost;  // host or address with an optional ":port"
  std::string conditionHost;   // the same, for the stop-condition file
  std::string caFile;          // certificates to trust for both; empty: the system's store
};

bool isMeasurementId(const std::string& text);
bool isApiSecret(const std::string& text);
// A host name, an IPv4 address or a bracketed IPv6 address, with an optional ":port"; nothing
// that could change the rest of a URL.
bool isHostSetting(const std::string& text);

// The settings from the running application's user defaults. A value of the wrong form is left
// empty; so are all of them when the file can be read by others than its owner. Each refusal is
// logged without the value.
InstallationSettings LoadInstallationSettings();

// "https://<conditionHost>/rade/kq/kqs/lfp/ovc/ovc_analysis_condition.xml"; empty without a host.
std::string StopConditionUrl(const InstallationSettings& settings);

}  // namespace velmora::gamanagementlib
