// Values of the "device" GetConfiguration answer: firmware version, location, time zone,
// calibration adjustment and MAC addresses.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "device_common.h"
#include "local_api.h"

using namespace velmora::device;

namespace {

// A time zone further than a day from UTC is no time zone.
constexpr int kMaxZoneMinutes = 24 * 60;

// The element `name` of the configuration answer as text.
unsigned configurationText(const tagPipsConfig* config, const char* name, std::string& text) {
  // The filter lives only for this call, so the text is copied out of it. Each value read this way
  // costs one request of its own.
  CResponseFilter filter;
  unsigned result = runQuery(config, QOLTOP_GET_CONFIGURATION, &filter);
  if (result == PIPS_SUCCESS) result = answerText(filter, name, text);
  return result;
}

// Shared failure path of the numeric queries, returning the code so that callers can log and leave
// in one statement. At most 32 bytes of the printer's text reach the log.
unsigned invalidNumber(const char* name, const std::string& text) {
  COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "%s is not a number: %.32s", name, text.c_str());
  return PIPS_ERR_INVALID_RESPONSE;
}

}  // namespace

unsigned int localPDGetFirmVersion(const tagPipsConfig* config, char* buffer, unsigned int* length) {
  return queryText(config, QOLTOP_GET_CONFIGURATION, kFirmwareVersion, buffer, length);
}

unsigned int localPDGetDeviceLocation(const tagPipsConfig* config, char* buffer, unsigned int* length) {
  return queryText(config, QOLTOP_GET_CONFIGURATION, kLocation, buffer, length);
}

// Minutes east of UTC, negative to the west. The caller's variable is written only on success.
unsigned int localPDGetTimeZone(const tagPipsConfig* config, int* minutesEast) {
  if (!config || !minutesEast) return PIPS_ERR_PARAMETER;
  std::string text;
  if (unsigned result = configurationText(config, kTimeZone, text)) return result;
  int32_t value = 0;
  // The conversion comes first, so the range test reads a value that was really parsed. Both
  // limits are accepted: 1440 and -1440 pass, while 1441 is refused as an invalid response.
  if (!admbase::string10_to_int32(text.c_str(), &value) || value < -kMaxZoneMinutes ||
      value > kMaxZoneMinutes)
    return invalidNumber(kTimeZone, text);
  *minutesEast = value;
  return PIPS_SUCCESS;
}

unsigned int localPDGetAdjustCalibration(const tagPipsConfig* config, unsigned int* value) {
  if (!config || !value) return PIPS_ERR_PARAMETER;
  std::string text;
  if (unsigned result = configurationText(config, kCalibrationAdjust, text)) return result;
  uint32_t number = 0;
  // No range is checked beyond what 32 unsigned bits can hold. As with the time zone, *value stays
  // as it was on failure.
  if (!admbase::string10_to_uint32(text.c_str(), &number)) return invalidNumber(kCalibrationAdjust, text);
  *value = number;
  return PIPS_SUCCESS;
}

namespace {

// Owned copies of both texts, collected in full before any memory for the caller is allocated, so
// a bad answer leaves nothing to undo.
struct MacEntry {
  std::string interface, address;
};

// Every "qolt:mac_address" of the answers, bounded in count and length.
unsigned macEntries(const CResponseFilter& filter, std::vector<MacEntry>& entries) {
  std::vector<const tagXmlElemKeyValue*> nodes;
  if (unsigned r = answerElements(filter, kMacAddress, PD_MAX_MAC_ADDRESSES, nodes)) return r;
  for (const tagXmlElemKeyValue* node : nodes) {
    MacEntry entry;
    // The interface attribute is optional: without it the entry gets an empty interface name. The
    // address is mandatory.
    const char* itf = filter.findFirstAttr(node, kMacInterface);
    if (unsigned r = boundedText(node->pValue ? node->pValue : "", kMacAddress, entry.address)) return r;
    if (unsigned r = boundedText(itf ? itf : "", kMacInterface, entry.interface)) return r;
    // One empty address fails the whole list instead of being skipped, so a caller never receives
    // a partial list.
    if (entry.address.empty()) {
      COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "an empty MAC address.");
      return PIPS_ERR_INVALID_RESPONSE;
    }
    entries.push_back(std::move(entry));
  }
  return PIPS_SUCCESS;
}

}  // namespace

// Hands over an array the caller must give back to localPDReleaseMacAddress together with the
// returned count. Both outputs are cleared before the request and set only once every entry is
// copied, so a failure past the argument check leaves null and 0.
unsigned int localPDGetMacAddress(const tagPipsConfig* config, tagPDMacAddressInfo** list,
                                  unsigned int* count) {
  if (!config || !list || !count) return PIPS_ERR_PARAMETER;
  *list = nullptr;
  *count = 0;
  CResponseFilter filter;
  std::vector<MacEntry> entries;
  unsigned result = runQuery(config, QOLTOP_GET_CONFIGURATION, &filter);
  if (result == PIPS_SUCCESS) result = macEntries(filter, entries);
  if (result != PIPS_SUCCESS) return result;

  // calloc matters for the failure path below: a pointer not yet filled is null, and free ignores
  // null. macEntries succeeds only with at least one entry, so the size is not zero.
  auto* array = static_cast<tagPDMacAddressInfo*>(std::calloc(entries.size(), sizeof(tagPDMacAddressInfo)));
  if (!array) return PIPS_ERR_NO_MEMORY;
  for (size_t i = 0; i < entries.size(); ++i) {
    array[i].pInterface = strdup(entries[i].interface.c_str());
    array[i].pMacAddress = strdup(entries[i].address.c_str());
    if (!array[i].pInterface || !array[i].pMacAddress) {
      // i + 1 includes the entry that failed, because one of its two strings may have been copied.
      // If entry 2 fails, the count is 3 and entries 0 to 2 are freed.
      localPDReleaseMacAddress(array, static_cast<unsigned int>(i + 1));
      COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation");
      return PIPS_ERR_NO_MEMORY;
    }
  }
  *list = array;
  *count = static_cast<unsigned int>(entries.size());
  return PIPS_SUCCESS;
}

// count must be the number that came with the list, since it decides which strings are freed. The
// list is passed by value, so the caller's own pointer is not reset and must not be released
// again.
void localPDReleaseMacAddress(tagPDMacAddressInfo* list, unsigned int count) {
  if (!list) return;
  for (unsigned int i = 0; i < count; ++i) {
    std::free(list[i].pInterface);
    std::free(list[i].pMacAddress);
  }
  std::free(list);
}
