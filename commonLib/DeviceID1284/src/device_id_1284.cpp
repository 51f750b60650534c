/*
 * Turns a device id text into a map and answers every query from that map. A deriving class calls
 * parsePairs, which replaces all earlier pairs; the getters then look up a preferred key and a
 * fallback key, and the command look-up splits whatever GetCommand returns.
 */
#include "DeviceID1284/device_id_1284.h"

#include <strings.h>

#include <cstring>

CDeviceID1284::CDeviceID1284() = default;
CDeviceID1284::~CDeviceID1284() = default;

std::string CDeviceID1284::firstValueOf(const char* key, const char* fallbackKey) const {
  auto it = m_keyValues.find(key);
  if (it == m_keyValues.end()) it = m_keyValues.find(fallbackKey);
  return it == m_keyValues.end() ? std::string() : it->second;
}

std::string CDeviceID1284::GetModelName() const { return firstValueOf("MODEL", "MDL"); }

std::string CDeviceID1284::GetCommand() const { return firstValueOf("COMMAND SET", "CMD"); }

void CDeviceID1284::parsePairs(const char* text) {
  m_keyValues.clear();
  if (!text) return;
  const std::string all = text;
  size_t start = 0;
  for (size_t end; (end = all.find(';', start)) != std::string::npos; start = end + 1) {
    const size_t colon = all.find(':', start);
    // A colon found past end belongs to a later piece: in "XYZ;K:a;" the first search returns 5
    // while end is 3, so "XYZ" is skipped.
    if (colon == std::string::npos || colon >= end || colon == start) continue;
    m_keyValues[all.substr(start, colon - start)] = all.substr(colon + 1, end - colon - 1);
  }
}

bool CDeviceID1284::commandListsIgnoringCase(const char* name) const {
  if (!name) return false;
  const std::string command = GetCommand();
  size_t start = 0;
  while (true) {
    // An empty command still yields one empty element, so an empty name matches it.
    const size_t comma = command.find(',', start);
    const std::string element =
        command.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (strcasecmp(element.c_str(), name) == 0) return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}
