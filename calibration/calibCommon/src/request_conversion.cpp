/*
 * Converts calibration data both ways: the text fields of a request are written into a
 * CCalibration, and a CCalibration is turned back into a key/value request for the monitor target.
 * readCalibration fills in the printer details and leaves the port to readConnection, which parses
 * its numbers through requestInteger and requestNicIndex. In both directions the port type decides
 * which connection fields are used.
 */
#include "calibCommon/request_conversion.h"

#include <velmora/calibration_request.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace velmora::calibcommon {
namespace {

namespace key = velmora::calibrationrequest;

// The port name a USB job carries: a job wants a port name or a location id, and the saved list
// keeps it.
constexpr char kUsbPortName[] = "USB";

}  // namespace

// Takes the leading decimal number and ignores what follows it: "12ab" gives 12, and text without
// digits, including empty text, gives 0. Only a number too large or too small for long long gives
// nullopt, which is why errno is cleared first.
std::optional<int64_t> requestInteger(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<int64_t>(value);
}

std::optional<int32_t> requestNicIndex(const std::string& text) {
  const std::optional<int64_t> value = requestInteger(text);
  if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*value);
}

// Any port type other than IPv6 and IPv4 is handled as USB. Numbers that are out of range fall
// back to 0 instead of failing the request.
void readConnection(const CProcessInfo& request, CConnectInfo& connection) {
  const CConnectInfo::PortType portType = request.getPortType();
  connection.setPortType(portType);
  if (portType == CConnectInfo::kPortTypeIPv6) {
    connection.setPortName(request.getPortName());
    connection.setNicIndex(requestNicIndex(request.nicIndex).value_or(0));
  } else if (portType == CConnectInfo::kPortTypeIPv4) {
    connection.setPortName(request.getPortName());
  } else {
    connection.setPortName(kUsbPortName);
    const int64_t location = requestInteger(request.locationID).value_or(0);
    // Keeps the low 32 bits, so "-1" is stored as 4294967295.
    connection.setLocationID(static_cast<uint32_t>(static_cast<uint64_t>(location)));
  }
  connection.setPortOption(request.portOption);
}

void readCalibration(const CProcessInfo& request, CCalibration& calibration) {
  CPrinterInfo& printer = calibration.getPrinterInfo();
  printer.setName(request.printerName);
  readConnection(request, calibration.getConnectInfo());
  printer.setMediaID(request.mediaID);
  printer.setInputBin(request.inputBin);
  printer.setMediaName(request.mediaName);
  printer.setMacAddresses({request.printerId});
}

CProcessInfo::Dictionary monitorRequestOf(const CCalibration& calibration) {
  const CConnectInfo& connection = calibration.getConnectInfo();
  const CPrinterInfo& printer = calibration.getPrinterInfo();
  CProcessInfo::Dictionary request;
  const std::string name = printer.getName();
  if (!name.empty()) request[key::kDisplayName] = name;
  const std::string portType = connection.getStringPortType();
  request[key::kPortType] = portType;
  if (portType == "usb") {
    // Location 0 counts as not set and is left out; requestInteger turns empty text back into 0.
    if (connection.getLocationID() != 0)
      request[key::kLocationId] = std::to_string(connection.getLocationID());
  } else if (!connection.getPortName().empty()) {
    request[key::kIpAddress] = connection.getPortName();
  }
  if (portType == "ipv6") request[key::kNicIndex] = std::to_string(connection.getNicIndex());
  request[key::kPortOption] = connection.getPortOption();
  if (!printer.getMediaID().empty()) request[key::kMediaId] = printer.getMediaID();
  if (!printer.getInputBin().empty()) request[key::kInputBin] = printer.getInputBin();
  request[key::kPrinterId] = printer.getPrimaryMacAddress();
  request[key::kMediaName] = printer.getMediaName();
  request[key::kTargetApp] = key::kMonitorTarget;
  return request;
}

}  // namespace velmora::calibcommon
