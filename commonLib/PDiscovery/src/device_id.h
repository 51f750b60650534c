#pragma once
// The discovery plug-in's view of an IEEE 1284 device id: the shared holder with the parsing and
// the packed record the plug-in hands its callers.

#include <map>
#include <string>

#include "DeviceID1284/device_id_1284.h"
#include "velmora/discovery.h"

namespace velmora::pdiscovery {

class CDeviceID1284 : public ::CDeviceID1284 {
 public:
  // Parses text into the holder's map (emptied first; null text leaves it empty) and returns a copy.
  std::map<std::string, std::string> ParseDeviceID(const char* text);
  // "SERIALNUMBER", else "PSE", else empty.
  std::string GetSerialNo() const;
  // The command set lists name, ignoring case; false for a null name.
  bool FindCommandValue(const char* name) const;
  // *out = a zeroed copy of length bytes of text plus a terminator (non-throwing); false for null
  // arguments, and false with *out null when memory is short.
  bool createKeyValue(char** out, const char* text, size_t length) const;
  // A new record with one pair per entry, in map order; null for an empty map or short memory.
  static tagPDDeviceId* CreatePDDeviceId(const std::map<std::string, std::string>& pairs);
  // Frees a record of CreatePDDeviceId and nulls the pointer; null is allowed.
  static void DeletePDDeviceId(tagPDDeviceId** id);
};

// The support flags of a record (PDParseDeviceId).
unsigned supportFlags(const tagPDDeviceId* id);

}  // namespace velmora::pdiscovery
