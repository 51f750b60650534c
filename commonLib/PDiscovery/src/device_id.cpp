/*
 * Parses IEEE 1284 device ids into key/value pairs, packs such pairs into a heap record of C
 * strings, and derives support flags from a record. Parsed pairs stay in the inherited holder,
 * where GetSerialNo and FindCommandValue look them up. Building, freeing and judging a record use
 * none of that state. A record from CreatePDDeviceId has to go back through DeletePDDeviceId,
 * which frees the strings, the array and the record itself.
 */
#include "device_id.h"

#include <cstring>
#include <new>
#include <vector>

#include "admbase/admbase.h"

namespace velmora::pdiscovery {
namespace {

// Compares whole elements and respects case, so a list holding just "VRMPu" does not count as
// listing "VRMP".
bool listsExactly(const char* value, const char* name) {
  std::vector<std::string> elements;
  admbase::split(value, ',', elements);
  for (const std::string& e : elements)
    if (e == name) return true;
  return false;
}

void freePairs(tagPDDeviceIdPair* pairs, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    delete[] pairs[i].key;
    delete[] pairs[i].value;
  }
  delete[] pairs;
}

}  // namespace

std::map<std::string, std::string> CDeviceID1284::ParseDeviceID(const char* text) {
  parsePairs(text);
  return m_keyValues;
}

std::string CDeviceID1284::GetSerialNo() const { return firstValueOf("SERIALNUMBER", "PSE"); }

bool CDeviceID1284::FindCommandValue(const char* name) const { return commandListsIgnoringCase(name); }

bool CDeviceID1284::createKeyValue(char** out, const char* text, size_t length) const {
  if (!out || !text) return false;
  *out = new (std::nothrow) char[length + 1]();
  if (!*out) return false;
  std::memcpy(*out, text, length);
  return true;
}

tagPDDeviceId* CDeviceID1284::CreatePDDeviceId(const std::map<std::string, std::string>& pairs) {
  if (pairs.empty()) return nullptr;
  auto* id = new (std::nothrow) tagPDDeviceId{};
  auto* array = new (std::nothrow) tagPDDeviceIdPair[pairs.size()]();
  // Either allocation may have succeeded alone; deleting the null one does nothing.
  if (!id || !array) {
    delete id;
    delete[] array;
    return nullptr;
  }
  const CDeviceID1284 maker;
  size_t made = 0;
  for (const auto& [key, value] : pairs) {
    if (!maker.createKeyValue(&array[made].key, key.c_str(), key.size()) ||
        !maker.createKeyValue(&array[made].value, value.c_str(), value.size())) {
      // The count includes the pair that failed, since its key may exist without its value. The
      // array starts zeroed, so a string not yet made is null and can be deleted.
      freePairs(array, made + 1);
      delete id;
      return nullptr;
    }
    ++made;
  }
  id->pairs = array;
  id->count = made;
  return id;
}

void CDeviceID1284::DeletePDDeviceId(tagPDDeviceId** id) {
  if (!id || !*id) return;
  freePairs((*id)->pairs, (*id)->count);
  delete *id;
  *id = nullptr;
}

unsigned supportFlags(const tagPDDeviceId* id) {
  if (!id || !id->pairs || id->count == 0) return 0;
  unsigned flags = 0;
  for (uint64_t i = 0; i < id->count; ++i) {
    const tagPDDeviceIdPair& p = id->pairs[i];
    if (!p.key || !p.value) continue;
    // A command set without the name does not end the loop, so a later "CMD" can still set the
    // flag.
    if ((std::strcmp(p.key, "COMMAND SET") == 0 || std::strcmp(p.key, "CMD") == 0) &&
        listsExactly(p.value, "QOLT")) {
      flags = PD_SUPPORTS_QOLT;
      break;
    }
  }
  // Here the first "SOJ" pair with a value decides alone, even if it lists neither name;
  // "VRMP,VRMPu" sets both bits.
  for (uint64_t i = 0; i < id->count; ++i) {
    const tagPDDeviceIdPair& p = id->pairs[i];
    if (!p.key || !p.value || std::strcmp(p.key, "SOJ") != 0) continue;
    if (listsExactly(p.value, "VRMP")) flags |= PD_SUPPORTS_VRMP;
    if (listsExactly(p.value, "VRMPu")) flags |= PD_SUPPORTS_VRMPU;
    break;
  }
  return flags;
}

}  // namespace velmora::pdiscovery
