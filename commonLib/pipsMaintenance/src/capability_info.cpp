// Maintenance capabilities and the test-print sync type.

#include <cstring>
#include <new>

#include "capability_filter.h"
#include "local_api.h"

// The flags go both ways: the caller passes the capabilities it wants and gets back those that
// were delivered.
unsigned int localPmGetCapabilityInfo(const tagPipsConfig* config, tagPMCapabilityInfo** info,
                                      unsigned int* flags) {
  if (config == nullptr || info == nullptr || flags == nullptr) return PIPS_ERR_PARAMETER;
  *info = nullptr;
  CMaintenanceCapabilityFilter filter;
  const unsigned int result = GetMaintenanceCapabilityResponse(config, &filter);
  if (result != PIPS_SUCCESS) {
    *flags = 0;
    return result;
  }
  tagPMCapabilityInfo* record = new (std::nothrow) tagPMCapabilityInfo;
  if (record == nullptr) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "new tagPMCapabilityInfo failed.");
    return PIPS_ERR_NO_MEMORY;
  }
  // The release function decides by null pointers what to free, so groups that are never filled
  // must read as null.
  memset(record, 0, sizeof(*record));
  *info = record;

  tag_TESTPRINT_CAP_t* caps = nullptr;
  unsigned long count = 0;
  // The filter is asked only when the test-print bit was requested; on success the record takes
  // over the array and its strings.
  if ((*flags & PM_GET_CAPABILITY_TESTPRINT) != 0 && filter.getTestPrintCap(&caps, &count) == PIPS_SUCCESS) {
    record->pTestprint = caps;
    record->testprintNum = count;
    *flags = PM_GET_CAPABILITY_TESTPRINT;
    return PIPS_SUCCESS;
  }
  *flags = 0;
  // Nothing was obtained, yet the result is still success: the caller sees a null record and flags
  // of 0, so it has to check those before using the record.
  localPmReleaseCapabilityInfo(record);
  *info = nullptr;
  return PIPS_SUCCESS;
}

// Works from the inside out: the strings of each entry, then the array, then the record.
void localPmReleaseCapabilityInfo(tagPMCapabilityInfo* info) {
  if (info == nullptr) return;
  if (info->pCleaning != nullptr) {
    for (uint64_t i = 0; i < info->cleaningNum; ++i) ReleaseCleaning_CapInfo(&info->pCleaning[i]);
    delete[] info->pCleaning;
    info->pCleaning = nullptr;
  }
  if (info->pRollerCleaning != nullptr) {
    for (uint64_t i = 0; i < info->rollerCleaningNum; ++i)
      ReleaseRollerCleaning_CapInfo(&info->pRollerCleaning[i]);
    delete[] info->pRollerCleaning;
    info->pRollerCleaning = nullptr;
  }
  if (info->pTestprint != nullptr) {
    for (uint64_t i = 0; i < info->testprintNum; ++i) ReleaseTestprint_CapInfo(&info->pTestprint[i]);
    delete[] info->pTestprint;
    info->pTestprint = nullptr;
  }
  delete info;
}

unsigned int localPmGetTestPrintSyncType(const tagPipsConfig* config, unsigned int* syncType) {
  if (config == nullptr || syncType == nullptr) return PIPS_ERR_PARAMETER;
  const uint32_t portType = config->portType;
  const int connectionType = static_cast<int>(portType & PIPS_PORT_TYPE_MASK);
  const bool usb = connectionType == PIPS_PORT_USB || connectionType == PIPS_PORT_USB_ALT;
  // For a USB port opened as not exclusive the answer is fixed, so the printer isn't queried.
  if (usb && (portType & PIPS_PORTOPT_NOT_EXCLUSIVE) != 0) {
    *syncType = PM_SYNC_TYPE_IMMEDIATE;
    return PIPS_SUCCESS;
  }
  CMaintenanceCapabilityFilter filter;
  const unsigned int result = GetMaintenanceCapabilityResponse(config, &filter);
  // When the query fails the caller's sync type is left unwritten.
  if (result != PIPS_SUCCESS) return result;
  return filter.getEndjobResponseType(connectionType, syncType);
}
