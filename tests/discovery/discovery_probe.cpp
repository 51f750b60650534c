// discovery_probe: one PDSearchPrinter call through the discovery plug-in beside it, for tests
// that run it inside a private network namespace. Prints one line per found printer and the result.
//   discovery_probe TYPE TIMEOUT_MS [CANCEL_INTERVAL CANCEL_AT_QUERY]
//   notify|<deviceName>|<serviceName>|<portType>|<reserved>|<ipv4Search>|<pairs>|<count in call>
//   result|<result>|<notify calls>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bundle.h"
#include "velmora/discovery_binding.h"

namespace {

int g_calls = 0;
int g_queries = 0;
int g_cancelAt = 0;

void notify(const tagPDPrinterInfo* records, unsigned long count, void*) {
  ++g_calls;
  for (unsigned long i = 0; i < count; ++i) {
    const tagPDPrinterInfo& r = records[i];
    std::printf("notify|%s|%s|%u|%d|%d|%llu|%lu\n", r.deviceName, r.serviceName, r.portType, r.reserved,
                r.ipv4Search, r.deviceId ? static_cast<unsigned long long>(r.deviceId->count) : 99ull, count);
  }
  std::fflush(stdout);
}

void cancelQuery(int, int* cancel, void*) {
  if (g_cancelAt != 0 && ++g_queries >= g_cancelAt) *cancel = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s TYPE TIMEOUT_MS [CANCEL_INTERVAL CANCEL_AT_QUERY]\n", argv[0]);
    return 2;
  }
  velmora::platform::Bundle bundle(velmora::platform::mainBundle().builtInPlugInsPath + "/" +
                                   PDISCOVERY_BUNDLE_NAME);
  velmora::DiscoveryBinding discovery;
  if (!bundle.bindAll(discovery)) {
    std::fprintf(stderr, "cannot bind the discovery plug-in: %s\n", bundle.error().c_str());
    return 1;
  }
  tagPDSearchInfo request{};
  request.searchType = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
  request.searchTimeout = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (argc == 5) {
    request.cancelInterval = static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 10));
    g_cancelAt = std::atoi(argv[4]);
  }
  const unsigned result =
      discovery.PDSearchPrinter(&request, &notify, argc == 5 ? &cancelQuery : nullptr, nullptr);
  std::printf("result|%u|%d\n", result, g_calls);
  return 0;
}
