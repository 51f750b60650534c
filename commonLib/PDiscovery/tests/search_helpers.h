#pragma once
// What a caller of PDSearchPrinter sees: the records it was notified of (copied during the call,
// as a caller must) and how its cancel callback answers.

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "velmora/discovery.h"

namespace velmora::pdiscovery::test {

struct SeenPrinter {
  tagPDPrinterInfo record;  // deviceId points nowhere after the call: use pairs
  std::map<std::string, std::string> pairs;
  unsigned long countInCall = 0;
};

struct Collector {
  std::mutex mutex;
  std::vector<SeenPrinter> seen;
  int calls = 0;
  std::atomic<int> cancelQueries{0};
  int cancelAtQuery = 0;  // set *cancel to 1 at this query (0: never)
  std::atomic<std::chrono::steady_clock::time_point> cancelledAt{};  // when it first did

  static void notify(const tagPDPrinterInfo* records, unsigned long count, void* user) {
    auto* self = static_cast<Collector*>(user);
    std::lock_guard lock(self->mutex);
    ++self->calls;
    for (unsigned long i = 0; i < count; ++i) {
      SeenPrinter p;
      std::memcpy(&p.record, &records[i], sizeof p.record);
      p.countInCall = count;
      if (const tagPDDeviceId* id = records[i].deviceId)
        for (uint64_t k = 0; k < id->count; ++k) p.pairs[id->pairs[k].key] = id->pairs[k].value;
      self->seen.push_back(p);
    }
  }
  static void cancelQuery(int reason, int* cancel, void* user) {
    auto* self = static_cast<Collector*>(user);
    const int n = ++self->cancelQueries;
    if (reason != 1 || self->cancelAtQuery == 0 || n < self->cancelAtQuery) return;
    if (n == self->cancelAtQuery) self->cancelledAt = std::chrono::steady_clock::now();
    *cancel = 1;
  }
};

inline tagPDSearchInfo searchRequest(uint32_t typeAndOptions, const char* address = "",
                                     uint32_t timeoutMs = 2000, uint16_t cancelInterval = 0,
                                     const char* optionText = nullptr) {
  tagPDSearchInfo r{};
  r.searchType = typeAndOptions;
  std::strncpy(r.ipaddr, address, sizeof r.ipaddr - 1);
  r.searchTimeout = timeoutMs;
  r.cancelInterval = cancelInterval;
  r.optionText = optionText;
  return r;
}

}  // namespace velmora::pdiscovery::test
