/*
 * Takes a printer's device ID string apart and then answers queries on its content; a null
 * argument is logged and gives false, with nothing parsed or searched.
 */
#include "MngPrinterListModel/DeviceID1284.h"

#include "Logger/LogEntry.h"

bool CPrinterDeviceID1284::Parse(const char* deviceId) {
  if (!deviceId) {
    VELMORA_APPLOG_E(0, "Invalid Parameter.");
    return false;
  }
  parsePairs(deviceId);
  return true;
}

std::string CPrinterDeviceID1284::GetSerialNumber() const { return firstValueOf("SERIALNUMBER", "PSE"); }

bool CPrinterDeviceID1284::FindCommandValue(const char* name) const {
  if (!name) {
    VELMORA_APPLOG_E(0, "Invalid Parameter.");
    return false;
  }
  return commandListsIgnoringCase(name);
}
