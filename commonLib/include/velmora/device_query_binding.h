#pragma once
// The exports of "qelbclDevice.plugin" as its callers bind them by name: one table for the
// console's device access and the tests alike, whatever loads the bundle.
//
//   DeviceQueryExports exports;
//   const char* missing = exports.bindAll([&](const char* name) { return bundle.symbol(name); });
//   // missing: the first name (in binding order) the bundle lacks, or null

#include "velmora/device_query.h"

struct DeviceQueryExports {
  // Bound when a caller takes the plug-in into use, in this order.
  PFN_PDGetTimeZone getTimeZone = nullptr;
  PFN_PDGetFirmVersion getFirmVersion = nullptr;
  PFN_PDQuerySupportService querySupportService = nullptr;
  PFN_PDReleaseSupportService releaseSupportService = nullptr;
  PFN_PDGetDeviceLocation getDeviceLocation = nullptr;
  PFN_PDGetMacAddress getMacAddress = nullptr;
  PFN_PDReleaseMacAddress releaseMacAddress = nullptr;
  PFN_PDGetAdjustCalibration getAdjustCalibration = nullptr;
  PFN_PDGetCapabilityInfo getCapabilityInfo = nullptr;
  PFN_PDGetDeviceId getDeviceId = nullptr;
  PFN_PDSimpleCommunication simpleCommunication = nullptr;
  // Looked up at each call by the console; a missing one fails only that call.
  PFN_PDGetStatuses getStatuses = nullptr;
  PFN_PDReleaseIString releaseIString = nullptr;
  PFN_PDReceiveData receiveData = nullptr;

  // Binds the first group through lookup(name) -> void*; the name of the first export missing,
  // or null when all are bound. Stops at the first missing one.
  template <class Lookup>
  const char* bindRequired(Lookup lookup) {
    const char* missing = nullptr;
    bind(lookup, missing, getTimeZone, "PDGetTimeZone");
    bind(lookup, missing, getFirmVersion, "PDGetFirmVersion");
    bind(lookup, missing, querySupportService, "PDQuerySupportService");
    bind(lookup, missing, releaseSupportService, "PDReleaseSupportService");
    bind(lookup, missing, getDeviceLocation, "PDGetDeviceLocation");
    bind(lookup, missing, getMacAddress, "PDGetMacAddress");
    bind(lookup, missing, releaseMacAddress, "PDReleaseMacAddress");
    bind(lookup, missing, getAdjustCalibration, "PDGetAdjustCalibration");
    bind(lookup, missing, getCapabilityInfo, "PDGetCapabilityInfo");
    bind(lookup, missing, getDeviceId, "PDGetDeviceId");
    bind(lookup, missing, simpleCommunication, "PDSimpleCommunication");
    return missing;
  }

  // Both groups; the first missing name, or null.
  template <class Lookup>
  const char* bindAll(Lookup lookup) {
    const char* missing = bindRequired(lookup);
    bind(lookup, missing, getStatuses, "PDGetStatuses");
    bind(lookup, missing, releaseIString, "PDReleaseIString");
    bind(lookup, missing, receiveData, "PDReceiveData");
    return missing;
  }

 private:
  template <class Lookup, class Fn>
  static void bind(Lookup& lookup, const char*& missing, Fn& fn, const char* name) {
    if (missing) return;
    fn = reinterpret_cast<Fn>(lookup(name));
    if (!fn) missing = name;
  }
};
