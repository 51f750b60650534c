#pragma once
// The calibration request record: the texts of one received request.

#include <calibCtrl/calibration_records.h>
#include <calibCtrl/error.h>

#include <map>
#include <string>

class CProcessInfo {
 public:
  using Dictionary = std::map<std::string, std::string>;

  // A new record with every field empty.
  static CProcessInfo processInfo() { return CProcessInfo(); }
  // The ten request keys that have a field (velmora/calibration_request.h) read into their fields;
  // any other key is ignored and a missing one leaves its field empty.
  static CProcessInfo processInfoWithDictionary(const Dictionary& request);

  // "ipv4" 1, "ipv6" 2, "usb" 3 compared without regard to case, anything else 0.
  CConnectInfo::PortType getPortType() const;
  std::string getPortName() const { return ipAddress; }
  bool hasPort() const { return !ipAddress.empty() || !locationID.empty(); }
  // Checks the address fields for the port type. The error's category becomes 2000 whatever the
  // outcome; on failure its message says why, it is logged and the answer is false.
  bool isValid(CError* error) const;
  std::string getDescription() const;

  std::string processName;  // never filled from a request
  std::string printerName;
  std::string ipAddress;
  std::string locationID;
  std::string mediaID;
  std::string inputBin;
  std::string portType;
  std::string portOption;
  std::string nicIndex;
  std::string printerId;
  std::string mediaName;
};
