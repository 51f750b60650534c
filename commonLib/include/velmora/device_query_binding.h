#pragma once
// Binding table of the device-query plug-in "qelbclDevice.plugin" (see binding_table.h), in the
// order its callers bind it: first the exports bound when a caller takes the plug-in into use,
// then those the console's device access looks up at each call (a missing one fails only that
// call).

#include "velmora/binding_table.h"
#include "velmora/device_query.h"

#define VELMORA_DEVICE_QUERY_REQUIRED_EXPORTS(X) \
  X(PDGetTimeZone)                               \
  X(PDGetFirmVersion)                            \
  X(PDQuerySupportService)                       \
  X(PDReleaseSupportService)                     \
  X(PDGetDeviceLocation)                         \
  X(PDGetMacAddress)                             \
  X(PDReleaseMacAddress)                         \
  X(PDGetAdjustCalibration) X(PDGetCapabilityInfo) X(PDGetDeviceId) X(PDSimpleCommunication)
#define VELMORA_DEVICE_QUERY_PER_CALL_EXPORTS(X) X(PDGetStatuses) X(PDReleaseIString) X(PDReceiveData)
#define VELMORA_DEVICE_QUERY_EXPORTS(X) \
  VELMORA_DEVICE_QUERY_REQUIRED_EXPORTS(X) VELMORA_DEVICE_QUERY_PER_CALL_EXPORTS(X)

namespace velmora {
VELMORA_BINDING_TABLE(DeviceQueryBinding, VELMORA_DEVICE_QUERY_EXPORTS);
}  // namespace velmora
