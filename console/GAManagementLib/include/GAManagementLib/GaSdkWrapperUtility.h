#pragma once
// The maker's stop conditions for analytics: the file "ovc_analysis_condition.xml", downloaded at
// launch, read through the XML parser plug-in and matched against this console. Every failure on
// the way counts as "stop".
//
//   <conditions>
//     <all_stops>0</all_stops>
//     <condition id="1"><locale>WW</locale><os_type/><os_ver>13</os_ver><app_ver/></condition>
//   </conditions>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct StopCondition {
  std::string location;    // "locale": empty, "WW" or a region code
  std::string osType;      // "os_type"
  std::string osVersion;   // "os_ver"
  std::string appVersion;  // "app_ver"
};

// True when both are given and either equal ignoring case, or osVersion starts with
// conditionVersion followed by "." (ignoring case).
bool match_version(const char* osVersion, const char* conditionVersion);

namespace GaSdkWrapperUtility {

inline constexpr char kStopConditionFileName[] = "ovc_analysis_condition.xml";
inline constexpr char kStopConditionPath[] = "/rade/kq/kqs/lfp/ovc/ovc_analysis_condition.xml";
// The operating-system type a condition names for this console.
inline constexpr char kOsType[] = "mac";
// A larger condition file is not read.
inline constexpr size_t kMaxConditionFileBytes = 1024 * 1024;
// A file naming more conditions is not read: each is looked up by its id through the whole
// document, and the launch waits for the reading.
inline constexpr uint64_t kMaxConditions = 100;
// Two attempts of at most 3 seconds, with a pause of 1 second after each failed one.
inline constexpr int kDownloadAttempts = 2;
inline constexpr double kDownloadTimeoutSeconds = 3.0;
inline constexpr double kPauseAfterFailureSeconds = 1.0;

// 0 with the file's path in outputPath; 1 otherwise. The file goes into folder under the URL's
// last path component (fileName is not used); a file left there earlier is removed first.
// caFile: certificates to trust (empty: the system's store); the peer is always verified.
int DownloadEmergencyFile(const std::string& url, const std::string& folder, const std::string& fileName,
                          std::string& outputPath, const std::string& caFile = {});

// True when the whole file was read: allStops set from ".//all_stops" and, unless that is "1",
// one condition for each id 1 to the number of ".//condition" elements. Files over
// kMaxConditionFileBytes, with more than kMaxConditions conditions or that the XML plug-in cannot
// open are not read.
bool ParseEmergencyXML(const std::string& path, bool& allStops, std::vector<StopCondition>* conditions);

// True for "stop": allStops, or a condition whose four fields all match.
bool MatchStopConditions(bool allStops, const std::vector<StopCondition>& conditions,
                         const std::string& region, const std::string& appVersion);

// "major.minor.patch" of the running system, as the analytics framework reports it.
std::string GetCurrentOSVer();

}  // namespace GaSdkWrapperUtility
