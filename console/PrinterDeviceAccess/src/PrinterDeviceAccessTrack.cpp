/*
 * Lets an outside callback inspect and adjust the connection record before a request is sent, and
 * keeps one process-wide logging record. Initialize stores the callback with its context, and
 * IpTracker_Track later hands both the context and the record to it. The Env class forwards to
 * this tracking and can publish its object's logging information. That record is copied in and out
 * under a mutex, so threads may set and read it concurrently.
 */
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"

#include <cstring>
#include <mutex>

#include "device_access_log.h"

using velmora::logger::kDebug;
using velmora::logger::kInfo;

CPrinterDeviceAccessTrack::CPrinterDeviceAccessTrack(unsigned retryCount, unsigned retryInterval,
                                                     CConnectionController* controller)
    : CPrinterDeviceAccess(retryCount, retryInterval, controller) {}

CPrinterDeviceAccessTrack::CPrinterDeviceAccessTrack(CancelChecker cancel, void* cancelArg,
                                                     unsigned retryCount, unsigned retryInterval,
                                                     CConnectionController* controller)
    : CPrinterDeviceAccess(cancel, cancelArg, retryCount, retryInterval, controller) {}

CPrinterDeviceAccessTrack::~CPrinterDeviceAccessTrack() = default;

// The context is stored as a bare pointer and passed back at each tracking call, so it must stay
// valid until then.
void CPrinterDeviceAccessTrack::Initialize(void* context, IpTrackerCallback callback) {
  m_pIptContext = context;
  m_IptTrack = callback;
}

// False means that no callback is set; whatever a callback answers, the result is true.
bool CPrinterDeviceAccessTrack::IpTracker_Track(_tagPipsConfig* config, bool /*flag*/) const {
  if (!m_IptTrack) {
    DA_LOG_D(0, "m_IptTrack is NULL.");
    return false;
  }
  const unsigned answer = m_IptTrack(m_pIptContext, config);
  if (answer == IPTRACK_UNCHANGED) return true;
  // Read after the callback, so the log shows the name it left. The length limits %.*s to the
  // array even without a terminator.
  const char* portName = config ? config->portName : "";
  const int nameLength = config ? static_cast<int>(strnlen(portName, sizeof config->portName)) : 0;
  if (answer == IPTRACK_PORTNAME_CHANGED)
    DA_LOG_I(answer, "PortName changed by IptTrack(). portName=%.*s", nameLength, portName);
  DA_LOG_D(answer, "IptTrack(). portName=%.*s", nameLength, portName);
  return true;
}

CPrinterDeviceAccessEnv::~CPrinterDeviceAccessEnv() = default;

bool CPrinterDeviceAccessEnv::IpTracker_Track(_tagPipsConfig* config, bool /*flag*/) const {
  return CPrinterDeviceAccessTrack::IpTracker_Track(config, false);
}

bool CPrinterDeviceAccessEnv::AdaptCommunEnv(const char*, _tagPipsConfig*, unsigned) const { return true; }

bool CPrinterDeviceAccessEnv::Initialize(void* context, IpTrackerCallback callback, const char*,
                                         const char*) {
  CPrinterDeviceAccessTrack::Initialize(context, callback);
  return true;
}

void CPrinterDeviceAccessEnv::SetCommunEnvLoggingInfo() const {
  velmora::printerdeviceaccess::setCommunEnvLoggingInfo(GetLoggingInfo());
}

namespace velmora::printerdeviceaccess {
namespace {

// One record for the whole process; replaced whole under its lock.
std::mutex gs_communenvLogInfoMutex;
LoggingInfo gs_communenvLogInfo{};

}  // namespace

// Null resets the record to its zeroed state.
void setCommunEnvLoggingInfo(const LoggingInfo* info) {
  const std::lock_guard lock(gs_communenvLogInfoMutex);
  gs_communenvLogInfo = info ? *info : LoggingInfo{};
}

// Returns a copy, so the caller reads it without holding the lock.
LoggingInfo communEnvLoggingInfo() {
  const std::lock_guard lock(gs_communenvLogInfoMutex);
  return gs_communenvLogInfo;
}

}  // namespace velmora::printerdeviceaccess

namespace velmora::printerdeviceaccess {

// Answers "unchanged" without using context or record, so tracking succeeds silently, whereas a
// null callback would make it return false.
IpTrackerAdaptor keepAddressTracker() {
  return {nullptr, [](void*, _tagPipsConfig*) -> unsigned { return IPTRACK_UNCHANGED; }};
}

}  // namespace velmora::printerdeviceaccess
