#pragma once
// The console's reading of a printer's IEEE 1284 device id: model name, serial number, command
// set and whether it lists the QOLT protocol, on the shared device-id holder.

#include <string>

#include "DeviceID1284/device_id_1284.h"

class CPrinterDeviceID1284 : public CDeviceID1284 {
 public:
  // False only for an absent text (the pairs held are kept then).
  bool Parse(const char* deviceId);
  // "SERIALNUMBER", else "PSE", else empty.
  std::string GetSerialNumber() const;
  // True when the command set, split at ",", lists name ignoring case.
  bool FindCommandValue(const char* name) const;
  bool SupportsQOLT() const { return FindCommandValue("QOLT"); }
};
