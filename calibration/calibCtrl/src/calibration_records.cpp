/*
 * Holds the records that threads share about a job: its status, the connection to its printer, the
 * printer's details and the retry settings. Each plain getter and setter locks the record's own
 * mutex for one field, and the copies, descriptions and conversions are built on these accessors.
 * Such a pass over several fields is therefore not one snapshot: a change made meanwhile may show
 * in some fields and not in others. Raw numbers and texts from outside are mapped to known
 * enumerators, with a fixed fallback for the rest. updateSyncType is the one method here that
 * calls out to a service, and it does so without holding the lock.
 */
#include "calibCtrl/calibration_records.h"

#include <algorithm>

#include "calibCtrl/logger.h"
#include "calibCtrl/services.h"
#include "calibCtrl/string_util.h"
#include "locked_field.h"

using velmora::calibctrl::CLogger;
using velmora::calibctrl::lockedRead;
using velmora::calibctrl::lockedWrite;

// ---- CCalibrationStatus ------------------------------------------------------------------------

CCalibrationStatus::CCalibrationStatus(const CCalibrationStatus& other) { *this = other; }

// Each value is read under the other record's lock, and that lock is released before this record's
// is taken. Two threads assigning two records to each other therefore cannot deadlock. The mutex
// itself is not copied.
CCalibrationStatus& CCalibrationStatus::operator=(const CCalibrationStatus& other) {
  if (this == &other) return *this;
  setKind(other.getKind());
  setUpdating(other.isUpdating());
  setUnread(other.isUnread());
  return *this;
}

// The lock is a plain std::mutex, which a thread must not take twice, so none of these accessors
// may be called by code that already holds mutex_.
CCalibrationStatus::Kind CCalibrationStatus::getKind() const { return lockedRead(mutex_, kind_); }
void CCalibrationStatus::setKind(Kind kind) { lockedWrite(mutex_, kind_, kind); }
bool CCalibrationStatus::isUpdating() const { return lockedRead(mutex_, updating_); }
void CCalibrationStatus::setUpdating(bool updating) { lockedWrite(mutex_, updating_, updating); }
bool CCalibrationStatus::isUnread() const { return lockedRead(mutex_, unread_); }
void CCalibrationStatus::setUnread(bool unread) { lockedWrite(mutex_, unread_, unread); }

std::string CCalibrationStatus::getDescription() const {
  return string_util::mapToDescription(
      {{"isUpdating", isUpdating() ? "1" : "0"}, {"kind", std::to_string(static_cast<int32_t>(getKind()))}});
}

// Accepts the unbroken run of enumerators from completed to warning, and init, which is tested on
// its own. Any other number becomes failed, so the order of the enumerators matters: a kind added
// outside that run would come back from its number as failed.
CCalibrationStatus::Kind CCalibrationStatus::intToStatusKind(int32_t number) {
  if ((number >= kCalibrationStatusCompleted && number <= kCalibrationStatusWarning) ||
      number == kCalibrationStatusInit) {
    return static_cast<Kind>(number);
  }
  return kCalibrationStatusFailed;
}

// Processing, cancelling and stopped map to kinds that isExecutingKind counts as executing. All
// other results, the default included, are final by isFinalKind, so a status not listed here ends
// the job instead of leaving it running.
CCalibrationStatus::Kind CCalibrationStatus::jobStatusToStatusKind(unsigned jobStatus) {
  using namespace velmora::calibinfomng;
  switch (jobStatus) {
    case kJobCompleted: return kCalibrationStatusCompleted;
    case kJobCompletedWithError: return kCalibrationStatusFailed;
    case kJobCancelled: return kCalibrationStatusCanceled;
    case kJobCompletedWithWarning: return kCalibrationStatusWarning;
    case kJobProcessing: return kCalibrationStatusProcessing;
    case kJobCancelling: return kCalibrationStatusCanceling;
    case kJobStopped: return kCalibrationStatusStopped;
    case kJobOther: return kCalibrationStatusOther;
    default: return kCalibrationStatusFailed;  // busy, unknown job, anything else
  }
}

// ---- CConnectInfo ------------------------------------------------------------------------------

CConnectInfo::CConnectInfo(const CConnectInfo& other) { *this = other; }

// The sync type is copied too, so a copy of a record whose type is already known does not ask the
// printer again in updateSyncType.
CConnectInfo& CConnectInfo::operator=(const CConnectInfo& other) {
  if (this == &other) return *this;
  setPortName(other.getPortName());
  setPortType(other.getPortType());
  setLocationID(other.getLocationID());
  setNicIndex(other.getNicIndex());
  setSyncType(other.getSyncType());
  setPortOption(other.getPortOption());
  return *this;
}

std::string CConnectInfo::getPortName() const { return lockedRead(mutex_, portName_); }
void CConnectInfo::setPortName(const std::string& portName) { lockedWrite(mutex_, portName_, portName); }
CConnectInfo::PortType CConnectInfo::getPortType() const { return lockedRead(mutex_, portType_); }
void CConnectInfo::setPortType(PortType portType) { lockedWrite(mutex_, portType_, portType); }
uint32_t CConnectInfo::getLocationID() const { return lockedRead(mutex_, locationId_); }
void CConnectInfo::setLocationID(uint32_t locationId) { lockedWrite(mutex_, locationId_, locationId); }
int32_t CConnectInfo::getNicIndex() const { return lockedRead(mutex_, nicIndex_); }
void CConnectInfo::setNicIndex(int32_t nicIndex) { lockedWrite(mutex_, nicIndex_, nicIndex); }
CConnectInfo::SyncType CConnectInfo::getSyncType() const { return lockedRead(mutex_, syncType_); }
void CConnectInfo::setSyncType(SyncType syncType) { lockedWrite(mutex_, syncType_, syncType); }
std::string CConnectInfo::getPortOption() const { return lockedRead(mutex_, portOption_); }
void CConnectInfo::setPortOption(const std::string& portOption) {
  lockedWrite(mutex_, portOption_, portOption);
}

std::string CConnectInfo::getStringPortType() const {
  switch (getPortType()) {
    case kPortTypeIPv4: return "ipv4";
    case kPortTypeIPv6: return "ipv6";
    case kPortTypeUSB: return "usb";
    // Also the text for kPortTypeNone; stringToPortType turns the empty text back into that type.
    default: return "";
  }
}

void CConnectInfo::setPortTypeWithString(const std::string& text) { setPortType(stringToPortType(text)); }

// The reverse of getStringPortType, but in any letter case: "USB" and "usb" both give
// kPortTypeUSB. Empty or unknown text gives kPortTypeNone.
CConnectInfo::PortType CConnectInfo::stringToPortType(const std::string& text) {
  if (string_util::caseInsensitiveEquals(text, "ipv4")) return kPortTypeIPv4;
  if (string_util::caseInsensitiveEquals(text, "ipv6")) return kPortTypeIPv6;
  if (string_util::caseInsensitiveEquals(text, "usb")) return kPortTypeUSB;
  return kPortTypeNone;
}

// Any number but the two known ones counts as unknown, and updateSyncType asks again for as long
// as the type is unknown.
CConnectInfo::SyncType CConnectInfo::intToSyncType(int32_t number) {
  return number == kSyncTypeAsync  ? kSyncTypeAsync
         : number == kSyncTypeSync ? kSyncTypeSync
                                   : kSyncTypeUnknown;
}

// A plain sum of the name's bytes, the port type, the location and the network interface index.
// The order of the characters does not count, so "ab" and "ba" add the same 195, and equal hashes
// do not prove equal connections. The sync type and the port option are left out: changing them
// keeps the hash.
uint64_t CConnectInfo::getHash() const {
  // Held once over all the fields, so the hash belongs to one state of the record. The fields are
  // read directly because the getters would lock the same mutex again.
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t hash = 0;
  // The cast to signed char gives the same sum whether or not the platform's char is signed: the
  // byte 0xE9 always counts as -23.
  for (char c : portName_) hash += static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
  hash += static_cast<uint64_t>(static_cast<uint32_t>(portType_));
  hash += locationId_;
  // Sign-extended to 64 bits, so an index of -1 takes one off the sum by unsigned wrap-around.
  hash += static_cast<uint64_t>(static_cast<int64_t>(nicIndex_));
  return hash;
}

std::string CConnectInfo::getDescription() const {
  return string_util::mapToDescription({{"locationID", std::to_string(getLocationID())},
                                        {"nicIndex", std::to_string(getNicIndex())},
                                        {"portName", getPortName()},
                                        {"portType", getStringPortType()},
                                        {"sync type", std::to_string(static_cast<int32_t>(getSyncType()))}});
}

// The sync type is not handed over, since this port is what the service is given to find it out.
velmora::calibinfomng::PrinterPort CConnectInfo::toPrinterPort() const {
  velmora::calibinfomng::PrinterPort port;
  port.portType = getStringPortType();
  port.portOption = getPortOption();
  port.portName = getPortName();
  port.locationId = getLocationID();
  port.nicIndex = getNicIndex();
  return port;
}

// Asks for the sync type only while it is unknown, and returns whether the type was already known
// or the call succeeded. The lock is not held during the call, so other threads can use the record
// meanwhile, and two threads that both find the type unknown both ask.
bool CConnectInfo::updateSyncType(velmora::calibinfomng::CancelCheck cancelCheck, void* cancelArg,
                                  const std::string& macAddress) {
  if (getSyncType() != kSyncTypeUnknown) return true;
  auto tagged = [this](const std::string& text) {
    return string_util::stringByPrependingObjectAddress(this, text, '@');
  };
  const CLogger::Options options{{"connect info", getDescription()}};
  CALIB_API(tagged("GetExecCalibSyncType start"), &options, "");
  unsigned syncType = 0;
  // Starts as failed, so that a service that could not be created takes the same path as a call
  // that failed.
  unsigned result = velmora::calibinfomng::kCalibInfoFailed;
  if (auto service = velmora::calibctrl::makeCalibInfoMng(cancelCheck, cancelArg)) {
    result = service->GetExecCalibSyncType(toPrinterPort(), &syncType, macAddress);
  }
  CALIB_API(tagged("GetExecCalibSyncType end"), nullptr, "");
  if (result != velmora::calibinfomng::kCalibInfoOk) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, result,
                       tagged("GetExecCalibSyncType did fail."), nullptr));
    // Drops whatever the failed call may have written; the type stays unknown and the next
    // updateSyncType tries again.
    syncType = kSyncTypeUnknown;
  }
  // Cut down before the cast, so that a large number such as 4000000000 cannot turn negative. This
  // works only while kSyncTypeUnknown is not below the two known types.
  setSyncType(intToSyncType(static_cast<int32_t>(std::min<unsigned>(syncType, kSyncTypeUnknown))));
  // True tells that the call succeeded, not that the type is known: a number that intToSyncType
  // does not know still leaves it unknown.
  return result == velmora::calibinfomng::kCalibInfoOk;
}

// ---- CPrinterInfo ------------------------------------------------------------------------------

CPrinterInfo::CPrinterInfo(const CPrinterInfo& other) { *this = other; }

CPrinterInfo& CPrinterInfo::operator=(const CPrinterInfo& other) {
  if (this == &other) return *this;
  setName(other.getName());
  setMediaID(other.getMediaID());
  setMediaName(other.getMediaName());
  setInputBin(other.getInputBin());
  setMacAddresses(other.getMacAddresses());
  return *this;
}

std::string CPrinterInfo::getName() const { return lockedRead(mutex_, name_); }
void CPrinterInfo::setName(const std::string& name) { lockedWrite(mutex_, name_, name); }
std::string CPrinterInfo::getMediaID() const { return lockedRead(mutex_, mediaId_); }
void CPrinterInfo::setMediaID(const std::string& mediaId) { lockedWrite(mutex_, mediaId_, mediaId); }
std::string CPrinterInfo::getMediaName() const { return lockedRead(mutex_, mediaName_); }
void CPrinterInfo::setMediaName(const std::string& mediaName) { lockedWrite(mutex_, mediaName_, mediaName); }
std::string CPrinterInfo::getInputBin() const { return lockedRead(mutex_, inputBin_); }
void CPrinterInfo::setInputBin(const std::string& inputBin) { lockedWrite(mutex_, inputBin_, inputBin); }
std::vector<std::string> CPrinterInfo::getMacAddresses() const { return lockedRead(mutex_, macAddresses_); }
void CPrinterInfo::setMacAddresses(const std::vector<std::string>& macAddresses) {
  lockedWrite(mutex_, macAddresses_, macAddresses);
}

std::string CPrinterInfo::getPrimaryMacAddress() const {
  // One lock covers both the test for empty and the read of the first entry; with two getter calls
  // the list could be emptied in between.
  std::lock_guard<std::mutex> lock(mutex_);
  return macAddresses_.empty() ? std::string() : macAddresses_.front();
}

std::string CPrinterInfo::getDescription() const {
  std::string macs;
  // The separator goes in only once there is text before it: "a" and "b" give "a;b", and an empty
  // list gives an empty text.
  for (const std::string& mac : getMacAddresses()) macs += (macs.empty() ? "" : ";") + mac;
  return string_util::mapToDescription(
      {{"inputBin", getInputBin()}, {"mac address", macs}, {"mediaID", getMediaID()}, {"name", getName()}});
}

// ---- CRetryInfo --------------------------------------------------------------------------------

CRetryInfo::CRetryInfo(uint32_t count, uint32_t interval) {
  // Goes through the setters so that their upper limits hold for constructed values too.
  setCount(count);
  setInterval(interval);
}

CRetryInfo::CRetryInfo(const CRetryInfo& other) { *this = other; }

CRetryInfo& CRetryInfo::operator=(const CRetryInfo& other) {
  if (this == &other) return *this;
  setCount(other.getCount());
  setInterval(other.getInterval());
  return *this;
}

uint32_t CRetryInfo::getCount() const { return lockedRead(mutex_, count_); }
// A count above kMaxCount is cut to it without an error, so a caller may read back less than it
// set. Zero is kept.
void CRetryInfo::setCount(uint32_t count) { lockedWrite(mutex_, count_, std::min(count, kMaxCount)); }
uint32_t CRetryInfo::getInterval() const { return lockedRead(mutex_, interval_); }
void CRetryInfo::setInterval(uint32_t interval) {
  lockedWrite(mutex_, interval_, std::min(interval, kMaxInterval));
}

std::string CRetryInfo::getDescription() const {
  return string_util::mapToDescription(
      {{"count", std::to_string(getCount())}, {"interval", std::to_string(getInterval())}});
}
