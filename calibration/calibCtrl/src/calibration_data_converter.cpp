#include "calibCtrl/calibration_data_converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <queue>
#include <sstream>

#include "calibCtrl/logger.h"
#include "calibCtrl/string_util.h"
#include "calibCtrl/xmlpxd_proxy.h"
#include "platform/regular_file.h"
#include "platform/request_message.h"
#include "platform/temp_files.h"
#include "saved_list_elements.h"
#include "utf8.h"
#include "xmlSupport/escape.h"

namespace {

// How much text of jobs one parse takes at most (one job's element may be larger).
constexpr size_t kBatchBytes = 1 << 20;

// No text of a job is longer than one request can carry; a saved job with a longer one is
// refused as unreadable.
constexpr size_t kMaxJobTextBytes = velmora::platform::kMaxRequestMessageBytes;
// A longer element is refused without being parsed: it stays below the parser's bound for one
// text (10 MB), past which the whole batch, and then the whole list, would be unreadable. A job
// from a request (64 KiB of texts in all, each byte escaped to at most 17) is far shorter.
constexpr size_t kMaxJobElementBytes = 8 << 20;

void logRefusedJobs(size_t count) {
  if (count == 0) return;
  CALIB_ERROR(
      CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
             "saved calibration jobs too large to be read are left out. count:" + std::to_string(count)));
}

void logXmlError(const std::string& message, unsigned status) {
  CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, status, message, nullptr));
}

// ---- writing ----

// The text without what XML 1.0 cannot hold: bytes that are not UTF-8, control characters other
// than tab, line feed and carriage return, surrogates, U+FFFE and U+FFFF.
std::string xmlCharacters(const std::string& text) {
  std::string kept;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const size_t length = velmora::calibctrl::decodeUtf8(text, i, &c);
    const bool allowed =
        length != 0 && c != 0xFFFE && c != 0xFFFF && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
    if (allowed) kept.append(text, i, length);
    i += allowed ? length : 1;
  }
  return kept;
}

// What XML cannot hold is dropped before the text is escaped.
std::string escaped(const std::string& text, bool attribute) {
  return velmora::xmlsupport::escaped(xmlCharacters(text), attribute
                                                               ? velmora::xmlsupport::XmlPlace::kAttribute
                                                               : velmora::xmlsupport::XmlPlace::kContent);
}

// A CDATA section; "]]>" is split over two sections and a carriage return stands between two.
std::string cdata(const std::string& text) {
  const std::string kept = xmlCharacters(text);
  std::string out = "<![CDATA[";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept.compare(i, 3, "]]>") == 0) {
      out += "]]]]><![CDATA[>";
      i += 2;
    } else if (kept[i] == '\r') {
      out += "]]>&#13;<![CDATA[";
    } else {
      out += kept[i];
    }
  }
  return out + "]]>";
}

std::string element(const char* name, const std::string& content) {
  return std::string("  <") + name + ">" + content + "</" + name + ">\n";
}

// ---- reading ----

uint32_t leadingUnsigned(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(value);
}

int32_t numberOrZero(const std::string& text) {
  return string_util::isNumeric(text) ? string_util::ttoi(text) : 0;
}

// Whether a job of that start time is logged as read (a bounded read leaves the older ones out).
using LogWanted = std::function<bool(int64_t startTime)>;

// The job of one "monitor" element; null, and `tooLarge` set, when a text is past the bound.
CCalibration* jobFrom(CApiXmlpxdProxy* proxy, void* monitor, const LogWanted& logWanted, bool* tooLarge) {
  *tooLarge = false;
  auto bounded = [&](std::string text) {
    if (text.size() > kMaxJobTextBytes) {
      *tooLarge = true;
      text.clear();
    }
    return text;
  };
  auto value = [&](const char* name) {
    return bounded(CCalibrationDataConverter::getChildNodeValueByName(proxy, monitor, name));
  };
  auto portAttribute = [&](const char* attribute) {
    return bounded(CCalibrationDataConverter::getChildNodeAttributeByName(proxy, monitor, "port", attribute));
  };
  CCalibration* job = CCalibration::calibration();
  if (!job) return nullptr;
  CConnectInfo& connection = job->getConnectInfo();
  CPrinterInfo& printer = job->getPrinterInfo();
  printer.setName(value("name"));
  connection.setPortName(value("port"));
  connection.setPortTypeWithString(portAttribute("type"));
  const std::string location = value("location_id");
  connection.setLocationID(string_util::isNumeric(location) ? leadingUnsigned(location) : 0);
  connection.setNicIndex(numberOrZero(value("nicindex")));
  connection.setSyncType(CConnectInfo::intToSyncType(numberOrZero(value("sync_type"))));
  connection.setPortOption(portAttribute("option"));
  const std::string mac = value("mac_address");
  printer.setMacAddresses(mac.empty() ? std::vector<std::string>() : std::vector<std::string>{mac});
  printer.setMediaID(value("media"));
  printer.setMediaName(bounded(CCalibrationDataConverter::getChildNodeValueByAttribute(
      proxy, monitor, "mediaTypeName", "lang", "DEFAULT")));
  printer.setInputBin(value("bin"));
  job->setStartDateTime(string_util::ttoll(value("time")));
  job->setJobID(value("job_id"));
  // A missing or unreadable status counts as failed: never as completed.
  const std::string statusText = value("status");
  if (*tooLarge) {
    velmora::calibctrl::releaseCalibration(job);
    return nullptr;
  }
  bool read = false;
  const int64_t number = string_util::isNumeric(statusText) ? string_util::ttoll(statusText, &read) : 0;
  const int32_t status = read && number >= INT32_MIN && number <= INT32_MAX
                             ? static_cast<int32_t>(number)
                             : CCalibrationStatus::kCalibrationStatusFailed;
  if (status != job->getKind() && (!logWanted || logWanted(job->getStartDateTime()))) {
    // One job of a list of any length: at debug level.
    CALIB_DEBUG(nullptr, "calibration status:" + std::to_string(status) + " " + job->getDescription());
  }
  job->getStatus().setKind(CCalibrationStatus::intToStatusKind(status));
  return job;
}

std::vector<CCalibration*> readCalibrations(const std::string& text, bool* parsed, bool* parserUnusable,
                                            size_t* refused, const LogWanted& logWanted);

}  // namespace

std::string CCalibrationDataConverter::calibrationsToXMLString(
    const std::vector<CCalibration*>& calibrations) {
  std::string text = "<monitorprinter>\n";
  for (CCalibration* job : calibrations) {
    if (!job) continue;
    const CConnectInfo& connection = job->getConnectInfo();
    const CPrinterInfo& printer = job->getPrinterInfo();
    text += " <monitor>\n";
    text += element("name", cdata(printer.getName()));
    text += element("mac_address", escaped(printer.getPrimaryMacAddress(), false));
    text += "  <port type=\"" + escaped(string_util::lowerCaseString(connection.getStringPortType()), true) +
            "\" option=\"" + escaped(connection.getPortOption(), true) + "\">" +
            escaped(connection.getPortName(), false) + "</port>\n";
    text += element("location_id", std::to_string(connection.getLocationID()));
    text += element("nicindex", std::to_string(connection.getNicIndex()));
    text += element("sync_type", std::to_string(static_cast<int32_t>(connection.getSyncType())));
    text += element("media", escaped(printer.getMediaID(), false));
    text += "  <mediaTypeName lang=\"DEFAULT\">" + cdata(printer.getMediaName()) + "</mediaTypeName>\n";
    text += element("bin", escaped(printer.getInputBin(), false));
    text += element("job_id", escaped(job->getJobID(), false));
    text += element("time", std::to_string(job->getStartDateTime()));
    text += element("status", std::to_string(static_cast<int32_t>(job->getKindToSave())));
    text += " </monitor>\n";
  }
  return text + "</monitorprinter>\n";
}

std::vector<CCalibration*> CCalibrationDataConverter::XMLStringToCalibrations(const std::string& text,
                                                                              bool* parsed,
                                                                              bool* parserUnusable,
                                                                              size_t* refused) {
  size_t tooLarge = 0;
  std::vector<CCalibration*> jobs = readCalibrations(text, parsed, parserUnusable, &tooLarge, nullptr);
  logRefusedJobs(tooLarge);
  if (refused) *refused = tooLarge;
  return jobs;
}

namespace {

std::vector<CCalibration*> readCalibrations(const std::string& text, bool* parsed, bool* parserUnusable,
                                            size_t* refused, const LogWanted& logWanted) {
  if (parsed) *parsed = false;
  if (parserUnusable) *parserUnusable = false;
  CApiXmlpxdProxy* proxy = CApiXmlpxdProxy::sharedXmlpxdProxy();
  unsigned status = 0;
  void* document = proxy->createDocByBin(text.data(), text.size(), 0, &status);
  if (!document || status != 0) {
    // Without its plug-in the parser answers 1 for every text: that says nothing of this one.
    if (parserUnusable) *parserUnusable = !proxy->isInitialized() || status == XPD_E_NO_MEMORY;
    logXmlError("CreateDocByBin did fail", status);
    if (document) proxy->deleteDoc(document);
    return {};
  }
  void* root = proxy->getDocumentElement(document, &status);
  if (!root || status != 0) {
    logXmlError("GetDocumentElement did fail", status);
    if (root) proxy->deleteNode(root);
    proxy->deleteDoc(document);
    return {};
  }
  if (parsed) *parsed = true;
  std::vector<CCalibration*> jobs;
  {
    CPNodeList monitors;
    proxy->getElementsByElementName(root, "monitor", &monitors, &status);
    if (status != 0) logXmlError("GetElementsByElementName did fail", status);
    for (void* monitor : monitors) {
      bool tooLarge = false;
      if (CCalibration* job = jobFrom(proxy, monitor, logWanted, &tooLarge)) jobs.push_back(job);
      if (tooLarge) ++*refused;
    }
  }
  std::stable_sort(jobs.begin(), jobs.end(), CCalibrationDataConverter::CompareCalibFromTheOldest);
  proxy->deleteNode(root);
  proxy->deleteDoc(document);
  return jobs;
}

}  // namespace

std::vector<CCalibration*> CCalibrationDataConverter::XMLStringToNewestCalibrations(
    const std::string& text, size_t keep, bool* parsed, bool* parserUnusable, size_t* refused,
    const std::function<bool()>& stop) {
  if (refused) *refused = 0;
  // Latest start times last; among equal times the later in the text is the newer.
  std::multimap<std::pair<int64_t, size_t>, CCalibration*> kept;
  size_t order = 0;
  auto keepJobs = [&](std::vector<CCalibration*> jobs) {
    for (CCalibration* job : jobs) {
      kept.emplace(std::make_pair(job->getStartDateTime(), order++), job);
      if (kept.size() <= keep) continue;
      velmora::calibctrl::releaseCalibration(kept.begin()->second);
      kept.erase(kept.begin());
    }
  };
  // The start times of the newest jobs read so far, as each job is read.
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> newestTimes;
  const LogWanted wouldBeKept = [&](int64_t startTime) {
    if (keep == 0) return false;
    if (newestTimes.size() == keep) {
      if (startTime < newestTimes.top()) return false;
      newestTimes.pop();
    }
    newestTimes.push(startTime);
    return true;
  };
  auto result = [&] {
    std::vector<CCalibration*> jobs;
    jobs.reserve(kept.size());
    for (const auto& entry : kept) jobs.push_back(entry.second);
    return jobs;
  };
  auto wholeDocument = [&] {
    for (const auto& entry : kept) velmora::calibctrl::releaseCalibration(entry.second);
    kept.clear();
    keepJobs(XMLStringToCalibrations(text, parsed, parserUnusable, refused));
    return result();
  };
  std::vector<velmora::calibctrl::TextSpan> spans;
  // What the element scan cannot follow, the parser reads whole and judges.
  if (!velmora::calibctrl::findMonitorElements(text, &spans, stop)) return wholeDocument();
  size_t tooLarge = 0;
  size_t next = 0;
  do {
    if (stop && stop()) break;
    std::string batch = "<monitorprinter>";
    for (; next < spans.size() && batch.size() < kBatchBytes; ++next) {
      const size_t length = spans[next].second - spans[next].first;
      if (length > kMaxJobElementBytes) {
        ++tooLarge;
        continue;
      }
      batch.append(text, spans[next].first, length);
    }
    batch += "</monitorprinter>";
    bool batchParsed = false;
    std::vector<CCalibration*> jobs =
        readCalibrations(batch, &batchParsed, parserUnusable, &tooLarge, wouldBeKept);
    if (!batchParsed) return wholeDocument();
    keepJobs(std::move(jobs));
  } while (next < spans.size());
  logRefusedJobs(tooLarge);
  if (refused) *refused = tooLarge;
  if (parsed) *parsed = true;
  return result();
}

bool CCalibrationDataConverter::CompareCalibFromTheOldest(CCalibration* a, CCalibration* b) {
  if (!a) return false;
  if (!b) return true;
  return a->getStartDateTime() < b->getStartDateTime();
}

namespace {

// The elements of that name below `element`; false (logged) when the query failed.
bool elementsNamed(CApiXmlpxdProxy* proxy, void* element, const std::string& name, CPNodeList* found) {
  unsigned status = 0;
  proxy->getElementsByElementName(element, name, found, &status);
  if (status == 0) return true;
  logXmlError("GetElementsByElementName did fail", status);
  return false;
}

using TextQuery = uint64_t (CApiXmlpxdProxy::*)(void*, std::string*, unsigned*);

// One text of a node; false (logged with `failure`) when the query failed.
bool textOf(CApiXmlpxdProxy* proxy, TextQuery query, void* node, std::string* out, const char* failure) {
  unsigned status = 0;
  (proxy->*query)(node, out, &status);
  if (status == 0) return true;
  logXmlError(failure, status);
  return false;
}

enum class Lookup { Found, Absent, ListFailed, TextFailed };

// The value of the element's first attribute of that name.
Lookup attributeValue(CApiXmlpxdProxy* proxy, void* element, const std::string& attribute,
                      std::string* value) {
  CPNodeList attributes;
  unsigned status = 0;
  proxy->getAttributes(element, &attributes, &status);
  if (status != 0) {
    logXmlError("GetAttributes did fail", status);
    return Lookup::ListFailed;
  }
  for (void* candidate : attributes) {
    std::string name;
    if (!textOf(proxy, &CApiXmlpxdProxy::getAttributeName, candidate, &name, "GetAttributeName did fail")) {
      return Lookup::TextFailed;
    }
    if (name != attribute) continue;
    return textOf(proxy, &CApiXmlpxdProxy::getAttributeValue, candidate, value, "GetAttributeValue did fail")
               ? Lookup::Found
               : Lookup::TextFailed;
  }
  return Lookup::Absent;
}

}  // namespace

std::string CCalibrationDataConverter::getChildNodeValueByName(CApiXmlpxdProxy* proxy, void* element,
                                                               const std::string& name) {
  CPNodeList found;
  std::string value;
  if (!elementsNamed(proxy, element, name, &found) || found.size() == 0) return {};
  return textOf(proxy, &CApiXmlpxdProxy::getElementValue, *found.begin(), &value, "GetElementValue did fail")
             ? value
             : std::string();
}

std::string CCalibrationDataConverter::getChildNodeAttributeByName(CApiXmlpxdProxy* proxy, void* element,
                                                                   const std::string& name,
                                                                   const std::string& attribute) {
  CPNodeList found;
  std::string value;
  if (!elementsNamed(proxy, element, name, &found) || found.size() == 0) return {};
  return attributeValue(proxy, *found.begin(), attribute, &value) == Lookup::Found ? value : std::string();
}

std::string CCalibrationDataConverter::getChildNodeValueByAttribute(CApiXmlpxdProxy* proxy, void* element,
                                                                    const std::string& name,
                                                                    const std::string& attribute,
                                                                    const std::string& value) {
  CPNodeList found;
  if (!element || !elementsNamed(proxy, element, name, &found)) return {};
  for (void* candidate : found) {
    std::string candidateValue;
    const Lookup lookup = attributeValue(proxy, candidate, attribute, &candidateValue);
    if (lookup == Lookup::ListFailed) return {};
    if (lookup != Lookup::Found || candidateValue != value) continue;  // a failed name or value: the next one
    std::string text;
    return textOf(proxy, &CApiXmlpxdProxy::getElementValue, candidate, &text, "GetElementValue did fail")
               ? text
               : std::string();
  }
  return {};
}

// ---- the file ----

namespace velmora::calibctrl {
namespace {

// How many names ".bad", ".bad.2" ... a folder at the list path may be moved to.
constexpr int kAsideNames = 9;

void logFileError(const std::string& message, const std::string& path, int error) {
  const CError::UserInfo userInfo{{"path", path}};
  CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, static_cast<uint32_t>(error),
                     message, &userInfo));
}

bool writeAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<CCalibration*> SavedCalibrationList::load(size_t keepNewest, const std::function<bool()>& stop) {
  keepAsideBeforeSave_ = false;
  folderAtPath_ = false;
  notReplaceable_ = false;
  // Our own file: a FIFO, device or link at its path is refused at once, never waited on.
  std::string text;
  const velmora::platform::FileOpenResult read = velmora::platform::readRegularFile(
      path_, velmora::platform::FinalLink::refuse, XPD_MAX_DOCUMENT_BYTES, &text);
  if (read == velmora::platform::FileOpenResult::missing) return {};
  const bool readable = read == velmora::platform::FileOpenResult::ok;
  if (!readable)
    logFileError(std::string("the saved calibration list ") + velmora::platform::describe(read) + ".", path_,
                 errno);
  const int readError = readable ? 0 : errno;
  // A list that may be sound but could not be read now; what is no regular file at all (a FIFO,
  // a link) is no list and is replaced, and a file past the parser's bound is refused for its
  // content, as the parser would.
  const bool unreadList =
      read == velmora::platform::FileOpenResult::denied || read == velmora::platform::FileOpenResult::failed;
  const bool notAList = read == velmora::platform::FileOpenResult::link ||
                        read == velmora::platform::FileOpenResult::notRegular;
  bool parsed = false;
  bool parserUnusable = false;
  size_t refused = 0;
  std::vector<CCalibration*> jobs;
  if (readable)
    jobs = CCalibrationDataConverter::XMLStringToNewestCalibrations(text, keepNewest, &parsed,
                                                                    &parserUnusable, &refused, stop);
  if (stop && stop()) {
    for (CCalibration* job : jobs) releaseCalibration(job);
    logFileError("the saved calibration list was not read to its end; it is not replaced.", path_, 0);
    notReplaceable_ = true;
    return {};
  }
  if (parsed && refused > 0) {
    logFileError(
        "the saved calibration list holds jobs that cannot be read; it is kept aside at the next save.",
        path_, 0);
    keepAsideBeforeSave_ = true;
  }
  if (parsed) return jobs;
  if (notAList) {
    // No save could rename its file over a folder: it goes aside first, with what it holds.
    struct stat st {};
    folderAtPath_ = ::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    keepAsideBeforeSave_ = folderAtPath_;
    return jobs;
  }
  if (unreadList || parserUnusable) {
    // The list may well be sound: it is neither kept aside nor replaced.
    logFileError("the saved calibration list could not be loaded; it is left as it is and not replaced.",
                 path_, readError);
    notReplaceable_ = true;
    return jobs;
  }
  logFileError("the saved calibration list cannot be read; it is kept aside at the next save.", path_, 0);
  keepAsideBeforeSave_ = true;
  return jobs;
}

bool SavedCalibrationList::keepAside() const {
  const std::string aside = path_ + ".bad";
  // A folder never replaces what an earlier one left aside: it takes the first free name.
  std::string target = aside;
  for (int n = 2; folderAtPath_ && n <= kAsideNames && ::access(target.c_str(), F_OK) == 0; ++n)
    target = aside + "." + std::to_string(n);
  if (::rename(path_.c_str(), target.c_str()) != 0 && errno != ENOENT) {
    logFileError(folderAtPath_ ? "the folder at the saved calibration list path could not be moved aside."
                               : "the unreadable calibration list could not be kept aside.",
                 target, errno);
    return false;
  }
  if (folderAtPath_) logFileError("the folder at the saved calibration list path is moved aside.", target, 0);
  return true;
}

bool SavedCalibrationList::save(const std::vector<CCalibration*>& calibrations) {
  if (notReplaceable_) {
    logFileError("the saved calibration list was not loaded; it is not replaced.", path_, 0);
    return false;
  }
  if (keepAsideBeforeSave_) {
    if (!keepAside()) return false;
    keepAsideBeforeSave_ = false;
    folderAtPath_ = false;
  }
  return replaceWith(CCalibrationDataConverter::calibrationsToXMLString(calibrations));
}

bool SavedCalibrationList::add(const std::vector<CCalibration*>& calibrations) {
  std::string text;
  const velmora::platform::FileOpenResult read = velmora::platform::readRegularFile(
      path_, velmora::platform::FinalLink::refuse, XPD_MAX_DOCUMENT_BYTES, &text);
  if (read == velmora::platform::FileOpenResult::missing) return save(calibrations);
  // The root's end tag, as the writer ends the list: the new jobs go before it.
  constexpr std::string_view kRootEnd = "</monitorprinter>";
  const size_t end = read == velmora::platform::FileOpenResult::ok ? text.rfind(kRootEnd) : std::string::npos;
  if (end == std::string::npos ||
      text.find_first_not_of(" \t\r\n", end + kRootEnd.size()) != std::string::npos) {
    logFileError("the calibration jobs could not be added to the saved list.", path_, 0);
    return false;
  }
  const std::string added = CCalibrationDataConverter::calibrationsToXMLString(calibrations);
  const size_t first = added.find('\n') + 1;
  text.insert(end, added, first, added.rfind(kRootEnd) - first);
  return replaceWith(text);
}

bool SavedCalibrationList::replaceWith(const std::string& text) const {
  // What a save killed before its rename left behind goes first.
  velmora::platform::removeStaleTempFilesBeside(path_);
  std::string temporary;
  const int fd = velmora::platform::createTempFileBeside(path_, 0600, &temporary);
  if (fd < 0) {
    logFileError("the calibration list could not be written.", temporary, errno);
    return false;
  }
  const bool written = writeAll(fd, text) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    logFileError("the calibration list could not be written.", path_, written ? errno : writeError);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace velmora::calibctrl
