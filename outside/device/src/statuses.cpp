// Flag-selected texts of the "device" GetStatus answer: the EID and EPD addresses.

#include <cstdlib>
#include <map>
#include <string>

#include "device_common.h"
#include "local_api.h"
#include "qoltapi/qoltapi.h"

using namespace velmora::device;

namespace {

// Never destroyed: a worker may ask while the process's exit handlers run.
const std::map<uint64_t, std::string>& statusTags() {
  static const auto* const tags =
      new std::map<uint64_t, std::string>{{PD_STATUS_EID_URL, kEidUrl}, {PD_STATUS_EPD_URL, kEpdUrl}};
  return *tags;
}

}  // namespace

unsigned int localPDGetStatuses(const tagPipsConfig* config, unsigned long long* flags, tagPipsIString** list,
                                unsigned int* count) {
  // Cleared before the parameter check, so that even a refused call leaves a null list and a zero
  // count, which localPDReleaseIString accepts.
  if (list) *list = nullptr;
  if (count) *count = 0;
  if (!config || !flags || !list || !count) return PIPS_ERR_PARAMETER;
  std::map<uint64_t, std::string> wanted;
  // Bits missing from the table are ignored. This has to read *flags before it is zeroed below.
  for (const auto& [flag, tag] : statusTags())
    if (*flags & flag) wanted.emplace(flag, tag);
  *flags = 0;
  // With no known bit asked for, the printer is not queried.
  if (wanted.empty()) return PIPS_ERR_PARAMETER;

  CResponseFilter filter;
  if (unsigned result = runQuery(config, QOLTOP_GET_STATUS, &filter)) return result;
  uint64_t answered = 0;
  tagPipsIString* found = nullptr;
  unsigned foundCount = 0;
  if (unsigned result = retrieveQoltValues(filter, wanted, &answered, &found, &foundCount)) return result;
  if (foundCount == 0) return PIPS_ERR_NOT_FOUND;
  // One text that boundedText refuses fails the whole call. The list still belongs to this
  // function here, so it is freed before returning, and the caller's outputs stay null and zero.
  for (unsigned i = 0; i < foundCount; ++i) {
    std::string bounded;
    if (unsigned result = boundedText(found[i].pText, wanted[found[i].flag].c_str(), bounded)) {
      localPDReleaseIString(found, foundCount);
      return result;
    }
  }
  *list = found;
  *count = foundCount;
  *flags = answered;
  return PIPS_SUCCESS;
}

// The list and its texts must come from malloc. The texts go first, as their pointers lie in the
// list.
void localPDReleaseIString(tagPipsIString* list, unsigned int count) {
  if (list) {
    for (unsigned int i = 0; i < count; ++i) std::free(list[i].pText);
  }
  std::free(list);
}
