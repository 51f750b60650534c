/*
 * Fetches the stop-condition file, reads it and decides whether it applies to this machine.
 * DownloadEmergencyFile puts a fresh copy into the cache folder, ParseEmergencyXML turns it into
 * an all-stops flag or a list of conditions, and MatchStopConditions compares these with the
 * region, the OS and the application version. The XML is read through a plug-in loaded at run
 * time, whose function pointers live in a reader made for a single parse. Download and parse only
 * report failure; the caller decides what it means.
 */
#include "GAManagementLib/GaSdkWrapperUtility.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "GAManagementLib/ZOVManagementLib.h"
#include "platform/bundle.h"
#include "platform/paths.h"
#include "platform/plugin_location.h"
#include "statlyn4/environment.h"
#include "velmora/xmlpxd_api.h"

namespace {

constexpr size_t kPathBufferSize = 1024;

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The request-file entry points the reader needs, all or none.
class XmlConditionReader {
 public:
  // The destructor body runs before the members are destroyed, so closeDoc_ is called while
  // bundle_ is still alive.
  ~XmlConditionReader() {
    if (document_ && closeDoc_) closeDoc_(document_);
  }

  // LoadXmlLib: the plug-in from the built-in plug-ins folder, the five names bound.
  bool LoadXmlLib() {
    const std::string path = getLibPath();
    if (path.empty()) return false;
    if (!bundle_.load(path)) return false;
    if (bundle_.bind(createDoc_, "xpCreateDoc") && bundle_.bind(select_, "xpXPathSelectNodes") &&
        bundle_.bind(readNode_, "xpReadNode") && bundle_.bind(count_, "xpListGetCount") &&
        bundle_.bind(closeDoc_, "xpCloseDoc"))
      return true;
    // The first missing name ends the chain above with some pointers already bound. They are
    // cleared before the bundle is released, so none is left pointing into it.
    createDoc_ = nullptr;
    select_ = nullptr;
    readNode_ = nullptr;
    count_ = nullptr;
    closeDoc_ = nullptr;
    bundle_.release();
    return false;
  }

  // Needs a successful LoadXmlLib first, because the bound pointers are called without a check.
  bool Open(const std::string& file) {
    void* document = nullptr;
    void* context = nullptr;
    if (createDoc_(&document, &context, file.c_str(), nullptr, 0, nullptr) != XPD_OK || !document)
      return false;
    // Stored before the context is tested, so the destructor closes the document even when it came
    // without a context.
    document_ = document;
    context_ = context;
    return context_ != nullptr;
  }

  // The text of the first node selected; false when there is none or it cannot be read.
  bool ReadText(const std::string& xpath, std::string& text) const {
    void* node = select_(context_, xpath.c_str(), nullptr);
    if (!node) return false;
    const xpnodeinfo_t* info = nullptr;
    if (readNode_(node, &info) != XPD_OK || !info) return false;
    // A node without a value succeeds with an empty text, which MatchStopConditions later takes as
    // matching anything.
    text = info->value ? info->value : "";
    return true;
  }

  uint64_t Count(const std::string& xpath) const { return count_(select_(context_, xpath.c_str(), nullptr)); }

 private:
  static std::string getLibPath() {
    const std::string path = velmora::platform::plugInPath(XMLPXD_BUNDLE_NAME);
    // A path of kPathBufferSize bytes or more counts as not found, and LoadXmlLib then fails.
    return path.size() < kPathBufferSize ? path : std::string();
  }

  velmora::platform::Bundle bundle_;
  XpdXpCreateDocFn* createDoc_ = nullptr;
  XpdXpXPathSelectNodesFn* select_ = nullptr;
  XpdXpReadNodeFn* readNode_ = nullptr;
  XpdXpListGetCountFn* count_ = nullptr;
  XpdXpCloseDocFn* closeDoc_ = nullptr;
  void* document_ = nullptr;
  void* context_ = nullptr;
};

// lstat does not follow a symbolic link, so a link is refused even if it leads to a regular file.
// A size equal to maxBytes still passes.
bool isRegularFileWithin(const std::string& path, size_t maxBytes) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<uint64_t>(st.st_size) <= maxBytes;
}

// True when nothing is left at path.
bool removeIfPresent(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace

// The condition may give fewer components than the OS version, but only whole ones: "13" and
// "13.6" match "13.6.0", while "1" does not, because the next character must be a dot. A condition
// longer than the OS version does not match, nor does null on either side.
bool match_version(const char* osVersion, const char* conditionVersion) {
  if (!osVersion || !conditionVersion) return false;
  const size_t osLength = strlen(osVersion);
  const size_t conditionLength = strlen(conditionVersion);
  if (osLength == conditionLength) return strcasecmp(osVersion, conditionVersion) == 0;
  return osLength > conditionLength && osVersion[conditionLength] == '.' &&
         strncasecmp(osVersion, conditionVersion, conditionLength) == 0;
}

namespace GaSdkWrapperUtility {

// The file takes its name from the last component of the URL. Returns 0 on success and 1
// otherwise; outputPath is written only on success.
int DownloadEmergencyFile(const std::string& url, const std::string& folder, const std::string& /*fileName*/,
                          std::string& outputPath, const std::string& caFile) {
  const std::string name = velmora::platform::lastPathComponent(url);
  if (url.empty() || folder.empty() || !velmora::platform::isSafeFileName(name)) return 1;
  const std::string destination = velmora::platform::appendingPathComponent(folder, name);
  // A file left by an earlier run must go first, or it could pass for the new download.
  if (!removeIfPresent(destination)) return 1;
  for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
    int result = 1;
    {
      // Each attempt has its own object, destroyed at the end of this block, so the transfer is
      // over before the file is removed below.
      ZOVManagementLib download(caFile, kMaxConditionFileBytes);
      result = download.startDownload(url, destination, kDownloadTimeoutSeconds);
    }
    if (result == 0) {
      outputPath = destination;
      return 0;
    }
    removeIfPresent(destination);
    std::this_thread::sleep_for(std::chrono::duration<double>(kPauseAfterFailureSeconds));
  }
  return 1;
}

// On false the caller must ignore the outputs: conditions may hold the entries read before the
// failure, and allStops may be unchanged.
bool ParseEmergencyXML(const std::string& path, bool& allStops, std::vector<StopCondition>* conditions) {
  if (!conditions) return false;
  conditions->clear();
  // Checked before the plug-in sees the file: the network decides what it holds.
  if (!isRegularFileWithin(path, kMaxConditionFileBytes)) return false;
  XmlConditionReader reader;
  if (!reader.LoadXmlLib()) return false;
  allStops = false;
  if (!reader.Open(path)) return false;
  std::string text;
  if (!reader.ReadText(".//all_stops", text)) return false;
  allStops = text == "1";
  // With everything stopped the single conditions no longer matter, so they stay unread and the
  // list stays empty.
  if (allStops) return true;
  const uint64_t count = reader.Count(".//condition");
  if (count > kMaxConditions) return false;
  static const char* const kChildren[] = {"locale", "os_type", "os_ver", "app_ver"};
  // Ids must run from 1 to count without gaps. Two conditions with ids 1 and 3 give a count of 2,
  // the lookup of id 2 finds no node, and the whole parse fails.
  for (uint64_t id = 1; id <= count; ++id) {
    std::string fields[4];
    for (int i = 0; i < 4; ++i) {
      const std::string xpath = ".//condition[@id=" + std::to_string(id) + "]/" + kChildren[i];
      if (!reader.ReadText(xpath, fields[i])) return false;
    }
    conditions->push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return true;
}

// The fields of one condition must all match, while one matching condition is enough. An empty
// field matches anything, as does the location "WW". A condition with locale JP, os_ver 13 and the
// other two empty stops every version 13 system in JP.
bool MatchStopConditions(bool allStops, const std::vector<StopCondition>& conditions,
                         const std::string& region, const std::string& appVersion) {
  if (allStops) return true;
  const std::string osVersion = GetCurrentOSVer();
  for (const StopCondition& condition : conditions) {
    const bool location = condition.location.empty() || condition.location == "WW" ||
                          equalsIgnoringCase(condition.location, region);
    const bool osType = condition.osType.empty() || equalsIgnoringCase(condition.osType, kOsType);
    const bool osVersionMatches =
        condition.osVersion.empty() || match_version(osVersion.c_str(), condition.osVersion.c_str());
    const bool app = condition.appVersion.empty() || equalsIgnoringCase(condition.appVersion, appVersion);
    if (location && osType && osVersionMatches && app) return true;
  }
  return false;
}

std::string GetCurrentOSVer() {
  const velmora::analytics::OsVersion os = velmora::analytics::environment()->osVersion();
  // Three 64-bit values of at most 20 characters, two dots and the terminator take 63 bytes, so
  // nothing is cut off.
  char text[96];
  std::snprintf(text, sizeof text, "%ld.%ld.%ld", os.major, os.minor, os.patch);
  return text;
}

}  // namespace GaSdkWrapperUtility
