/*
 * Decodes a request dictionary into a record of texts and checks its address part. Decoding never
 * rejects a request: the values are taken as they come, and isValid is a separate later step that
 * picks its rules by port type and stops at the first fault. It does not look at the medium, bin,
 * printer or option fields, so these may be empty in a record that passes.
 */
#include "calibCommon/process_info.h"

#include <calibCtrl/string_util.h>
#include <velmora/calibration_request.h>

#include "calibCommon/logger_proxy.h"
#include "calibCommon/request_conversion.h"
#include "calibCommon/string_categories.h"

namespace {

namespace key = velmora::calibrationrequest;

// A missing key and a key with an empty value give the same result, so later checks cannot tell
// them apart.
std::string valueOf(const CProcessInfo::Dictionary& request, const char* key) {
  const auto found = request.find(key);
  return found == request.end() ? std::string() : found->second;
}

}  // namespace

CProcessInfo CProcessInfo::processInfoWithDictionary(const Dictionary& request) {
  CProcessInfo info;
  info.printerName = valueOf(request, key::kDisplayName);
  info.ipAddress = valueOf(request, key::kIpAddress);
  info.locationID = valueOf(request, key::kLocationId);
  info.mediaID = valueOf(request, key::kMediaId);
  info.inputBin = valueOf(request, key::kInputBin);
  info.portType = valueOf(request, key::kPortType);
  info.portOption = valueOf(request, key::kPortOption);
  info.nicIndex = valueOf(request, key::kNicIndex);
  info.printerId = valueOf(request, key::kPrinterId);
  info.mediaName = valueOf(request, key::kMediaName);
  return info;
}

CConnectInfo::PortType CProcessInfo::getPortType() const { return CConnectInfo::stringToPortType(portType); }

bool CProcessInfo::isValid(CError* error) const {
  using velmora::calibcommon::isIPv4;
  using velmora::calibcommon::isIPv6;
  using velmora::calibcommon::isNumeric;
  // With a null error the category and message go to this local, so a failure is still logged in
  // full.
  CError local;
  CError& target = error ? *error : local;
  target.setCategory(CError::kCategoryNullArgument);
  std::string fault;
  // In each case the empty test comes first, so that a missing value gets its own message instead
  // of a format fault.
  switch (getPortType()) {
    case CConnectInfo::kPortTypeUSB:
      if (locationID.empty())
        fault = "location id is empty.";
      else if (!isNumeric(locationID))
        fault = "location id is not a number.";
      break;
    // The interface index is tested for form and then for range: "12a" fails isNumeric, while
    // "4294967296" passes it but does not fit 32 bits.
    case CConnectInfo::kPortTypeIPv6:
      if (ipAddress.empty())
        fault = "ip address is empty.";
      else if (!isIPv6(ipAddress))
        fault = "invalid ip address:" + ipAddress;
      else if (nicIndex.empty())
        fault = "nicindex is empty.";
      else if (!isNumeric(nicIndex))
        fault = "nicindex is not a number.";
      else if (!velmora::calibcommon::requestNicIndex(nicIndex))
        fault = "nicindex is out of range.";
      break;
    case CConnectInfo::kPortTypeIPv4:
      if (ipAddress.empty())
        fault = "ip address is empty.";
      else if (!isIPv4(ipAddress))
        fault = "invalid ip address:" + ipAddress;
      break;
    // A port type text that is not known has the value 0 and reads "invalid port type:0".
    default: fault = "invalid port type:" + std::to_string(static_cast<int>(getPortType()));
  }
  // On success the message in the caller's error is left as it was; only its category has changed.
  if (fault.empty()) return true;
  target.setMessage(fault);
  // The format yields an empty text, so the error is logged with the fault message exactly as set
  // above.
  CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, target, "%s", "");
  return false;
}

std::string CProcessInfo::getDescription() const {
  return string_util::mapToDescription({{"processName", processName},
                                        {"printerName", printerName},
                                        {"ipAddress", ipAddress},
                                        {"locationID", locationID},
                                        {"mediaID", mediaID},
                                        {"inputBin", inputBin},
                                        {"portType", portType},
                                        {"portOption", portOption},
                                        {"nicIndex", nicIndex},
                                        {"printerId", printerId},
                                        {"mediaName", mediaName}});
}
