/*
 * Lets a test load the discovery plug-in, build a search request and collect what is reported. The
 * request goes to PDSearchPrinter with Results::notify as the callback and a Results pointer as
 * the user argument, which notify casts back. Callbacks append under the mutex and ports() locks
 * the same one, so a caller must not already hold it.
 */
#pragma once
// The discovery plug-in as the console sees it: the bundle beside the test loaded by path, its
// exports bound by name, and a notify callback that copies what it is shown.

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bound_plugin.h"
#include "velmora/discovery_binding.h"

namespace velmora::discovery::test {

// A named array, because a string literal cannot be a template argument; the assertion keeps it
// equal to the binding's name.
inline constexpr char kDiscoveryBundle[] = "qelbclPDiscovery.plugin";
static_assert(std::string_view(kDiscoveryBundle) == PDISCOVERY_BUNDLE_NAME);
using DiscoveryPlugin = velmora::test::PluginBesideTest<velmora::DiscoveryBinding, kDiscoveryBundle>;

struct Found {
  tagPDPrinterInfo record;
  std::map<std::string, std::string> pairs;
  unsigned flags = 0;
};

struct Results {
  std::mutex mutex;
  std::vector<Found> found;
  PFN_PDParseDeviceId parse = nullptr;

  static void notify(const tagPDPrinterInfo* records, unsigned long count, void* user) {
    auto* self = static_cast<Results*>(user);
    std::lock_guard lock(self->mutex);
    for (unsigned long i = 0; i < count; ++i) {
      Found f;
      std::memcpy(&f.record, &records[i], sizeof f.record);
      // The copied record keeps the original deviceId pointer, so the pairs are copied into
      // strings; a repeated key keeps its last value.
      if (const tagPDDeviceId* id = records[i].deviceId) {
        for (uint64_t k = 0; k < id->count; ++k) f.pairs[id->pairs[k].key] = id->pairs[k].value;
        if (self->parse) f.flags = self->parse(id);
      }
      self->found.push_back(f);
    }
  }
  std::set<std::string> ports() {
    std::lock_guard lock(mutex);
    std::set<std::string> out;
    for (const Found& f : found) out.insert(f.record.port);
    return out;
  }
};

// Only the pointer optionText is stored, so its text must outlive the search; an overlong address
// is cut to fit ipaddr.
inline tagPDSearchInfo searchRequest(uint32_t typeAndOptions, const char* address, uint32_t timeoutMs,
                                     const char* optionText = nullptr, uint16_t cancelInterval = 0) {
  tagPDSearchInfo r{};
  r.searchType = typeAndOptions;
  std::snprintf(r.ipaddr, sizeof r.ipaddr, "%s", address);
  r.searchTimeout = timeoutMs;
  r.optionText = optionText;
  r.cancelInterval = cancelInterval;
  return r;
}

}  // namespace velmora::discovery::test
