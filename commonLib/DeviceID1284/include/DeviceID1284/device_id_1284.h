#pragma once
// IEEE 1284 device id holder shared by the console's printer list and the discovery plug-in: a
// map from key to value (byte order of the keys, one value per key) and the two getters both
// use. Each side derives its own parser and queries from it.

#include <map>
#include <string>

class CDeviceID1284 {
 public:
  CDeviceID1284();
  virtual ~CDeviceID1284();
  CDeviceID1284(const CDeviceID1284&) = default;
  CDeviceID1284& operator=(const CDeviceID1284&) = default;

  // "MODEL", else "MDL", else empty (keys compared exactly).
  std::string GetModelName() const;
  // "COMMAND SET", else "CMD", else empty.
  std::string GetCommand() const;

 protected:
  // Empties the map and fills it from text: every piece before a ";" whose first ":" is not its
  // first character is one pair (value: everything after that ":"); text after the last ";"
  // is ignored; a repeated key keeps its last value; nothing is trimmed. Null text: empty map.
  void parsePairs(const char* text);
  // True when the command set, split at every ",", has an element equal to name ignoring case.
  bool commandListsIgnoringCase(const char* name) const;
  // The value of the first key present, else empty.
  std::string firstValueOf(const char* key, const char* fallbackKey) const;

  std::map<std::string, std::string> m_keyValues;
};
