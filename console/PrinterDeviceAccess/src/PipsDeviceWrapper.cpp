/*
 * Asks a printer, through a loaded device plug-in, for status texts and for named blocks of raw
 * data. Initialize fills m_exports with the required exports, while GetStatusInfo and ReceiveData
 * look up their own functions on each call and keep them only in locals. Both return 0 on success;
 * otherwise they log, return a code and leave the caller's container as it was.
 */
#include "PipsDeviceWrapper.h"

#include <algorithm>

#include "CommonUtil/CommonUtil.h"
#include "device_access_log.h"
#include "device_access_util.h"

using velmora::printerdeviceaccess::ScopeExit;
using velmora::printerdeviceaccess::textOf;

namespace {

constexpr unsigned kFirstDataBytes = 1024;

}  // namespace

const char* CPipsDeviceWrapper::GetDllName() const { return PD_BUNDLE_NAME; }

bool CPipsDeviceWrapper::Initialize() {
  return Bind({"device", "failed to load the library.", "GetProcAddress(%s) failed."},
              [this]() -> const char* {
                // Resetting first drops the pointers of an earlier Initialize, so a name that is
                // not found now cannot keep an old address.
                m_exports = velmora::DeviceQueryBinding{};
                const char* missing = nullptr;
#define DEVICE_BIND(name) LookUpNoting(m_exports.name, #name, &missing);
                VELMORA_DEVICE_QUERY_REQUIRED_EXPORTS(DEVICE_BIND)
#undef DEVICE_BIND
                return missing;
              });
}

unsigned CPipsDeviceWrapper::GetStatusInfo(const tagPipsConfig* config, uint64_t flags,
                                           std::map<uint64_t, std::string>* texts) {
  if (!texts) {
    DA_LOG_E(0, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  decltype(m_exports.PDGetStatuses) getStatuses = nullptr;
  if (!LookUp(getStatuses, "PDGetStatuses")) {
    DA_LOG_E(0, "failed to get the pointer of PDGetStatusInfo function.");
    return PIPS_ERR_GENERAL;
  }
  unsigned long long asked = flags;
  tagPipsIString* list = nullptr;
  unsigned count = 0;
  const unsigned code = getStatuses(config, &asked, &list, &count);
  decltype(m_exports.PDReleaseIString) release = nullptr;
  LookUp(release, "PDReleaseIString");
  // The guard is set up before the code check because a list may come back along with an error;
  // each return below then gives it back, after any texts have been copied.
  const ScopeExit giveBack([&] {
    if (!list) return;
    if (release)
      release(list, count);
    else
      DA_LOG_E(static_cast<uint32_t>(CommonUtil::GetLastError()),
               "failed to get the pointer of PDReleaseIString function.");
  });
  if (code != 0) {
    DA_LOG_E(code, "failed to get device status information. [%u]", static_cast<unsigned>(flags));
    return code;
  }
  // A null list with code 0 adds nothing and still counts as success.
  for (unsigned i = 0; list && i < count; ++i) (*texts)[list[i].flag] = textOf(list[i].pText);
  return 0;
}

unsigned CPipsDeviceWrapper::ReceiveData(const tagPipsConfig* config, const char* name,
                                         std::vector<unsigned char>* bytes, uint32_t kind) {
  if (!bytes) {
    DA_LOG_E(0, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  decltype(m_exports.PDReceiveData) receive = nullptr;
  if (!LookUp(receive, "PDReceiveData")) {
    DA_LOG_E(0, "failed to get the pointer of PDReceiveData function.");
    return PIPS_ERR_GENERAL;
  }
  // Every buffer keeps one byte beyond the length handed over, for the caller's terminator.
  std::vector<unsigned char> buffer(kFirstDataBytes + 1, 0);
  // Remembers what the buffer can hold, since the call may overwrite length. If 1024 is too small
  // and the answer is 5000, within the limit, the second buffer gets 5001 bytes and capacity
  // becomes 5000.
  unsigned capacity = kFirstDataBytes;
  unsigned length = capacity;
  unsigned code = receive(config, name, buffer.data(), &length, kind);
  if (code == PIPS_ERR_BUFFER_TOO_SMALL) {
    if (length == 0 || length > PD_MAX_DATA_BYTES) {
      code = PIPS_ERR_INVALID_RESPONSE;  // a size no answer may have
    } else {
      buffer.assign(size_t(length) + 1, 0);
      capacity = length;
      code = receive(config, name, buffer.data(), &length, kind);
    }
  }
  if (code != 0) {
    DA_LOG_E(code, "failed to receive data. [%s]", name ? name : "NULL");
    return code;
  }
  // The reported length is capped at capacity, so a larger value cannot read past the buffer.
  bytes->assign(buffer.begin(), buffer.begin() + std::min(length, capacity));
  return 0;
}
