#pragma once
// Small helpers the manager's sources share.

#include "CalibInfoMng/PrinterCalibInfo.h"
#include "CalibInfoMng/calib_info_mng_api.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"

namespace velmora::calibinfomng {

inline PrinterPort portOf(const CPrinterCalibInfo& record) {
  PrinterPort port;
  record.GetPortInfo(&port.portName, &port.portType, &port.portOption, &port.locationId, &port.nicIndex);
  return port;
}

// The fetch state a failed device query leaves: 4 for a transport failure, else 5.
inline uint32_t failedStateOf(int deviceResult) {
  return deviceResult == PRDEVAC_COMMUNICATION ? HOLD_STATUS_COMMUNICATION_FAILED : HOLD_STATUS_FAILED;
}

}  // namespace velmora::calibinfomng
