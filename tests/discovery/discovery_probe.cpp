// discovery_probe: one PDSearchPrinter or PDResolveName call through the discovery plug-in beside
// it, for tests that run it inside a private network namespace. Prints one line per found printer
// or address and the result.
//   discovery_probe TYPE TIMEOUT_MS [CANCEL_INTERVAL CANCEL_AT_QUERY]
//   notify|<deviceName>|<serviceName>|<portType>|<reserved>|<ipv4Search>|<pairs>|<count in call>
//   at|<deviceName>|<port>
//   result|<result>|<notify calls>
//   discovery_probe resolve NAME OPTIONS
//   address|<family>|<address>
//   resolved|<result>|<count>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bundle.h"
#include "velmora/discovery_binding.h"

namespace {

// Counts callbacks, not printers: one call with three records adds 1 here but prints three notify
// lines.
int g_calls = 0;
int g_queries = 0;
int g_cancelAt = 0;

void notify(const tagPDPrinterInfo* records, unsigned long count, void*) {
  ++g_calls;
  for (unsigned long i = 0; i < count; ++i) {
    const tagPDPrinterInfo& r = records[i];
    // A record without a device id prints 99 in the pairs field, which keeps it apart from a
    // device id that holds 0 pairs.
    std::printf("notify|%s|%s|%u|%d|%d|%llu|%lu\n", r.deviceName, r.serviceName, r.portType, r.reserved,
                r.ipv4Search, r.deviceId ? static_cast<unsigned long long>(r.deviceId->count) : 99ull, count);
    std::printf("at|%s|%s\n", r.deviceName, r.port);
  }
  // Output to a pipe is block-buffered, so flushing here gets the lines of this callback out
  // before the search ends.
  std::fflush(stdout);
}

// With g_cancelAt 3, the first two queries leave *cancel untouched and the third and later ones
// set it to 1. With 0 the test stops at its first half, so nothing is counted or cancelled.
void cancelQuery(int, int* cancel, void*) {
  if (g_cancelAt != 0 && ++g_queries >= g_cancelAt) *cancel = 1;
}

}  // namespace

// Returns 0 whatever PDResolveName answered; a caller has to read the result from the resolved
// line. Base 0 lets OPTIONS be decimal, 0x hexadecimal or octal with a leading 0.
int resolve(velmora::DiscoveryBinding& discovery, const char* name, const char* options) {
  tagPDResolvedAddr* addresses = nullptr;
  int count = 0;
  const unsigned result = discovery.PDResolveName(
      name, static_cast<unsigned>(std::strtoul(options, nullptr, 0)), &addresses, &count);
  for (int i = 0; addresses && i < count; ++i)
    std::printf("address|%u|%s\n", addresses[i].family, addresses[i].address);
  // Released only after the loop, which still reads the address texts out of the array.
  if (addresses) discovery.PDReleaseAddr(addresses);
  std::printf("resolved|%u|%d\n", result, count);
  return 0;
}

int main(int argc, char** argv) {
  // Four arguments are accepted only with the word resolve; a search has argc 3, or 5 with both
  // cancel values, so a cancel interval alone gets the usage text.
  const bool resolving = argc == 4 && std::string(argv[1]) == "resolve";
  if (argc != 3 && argc != 5 && !resolving) {
    std::fprintf(stderr,
                 "usage: %s TYPE TIMEOUT_MS [CANCEL_INTERVAL CANCEL_AT_QUERY] | resolve NAME OPTIONS\n",
                 argv[0]);
    return 2;
  }
  velmora::platform::Bundle bundle(velmora::platform::mainBundle().builtInPlugInsPath + "/" +
                                   PDISCOVERY_BUNDLE_NAME);
  velmora::DiscoveryBinding discovery;
  if (!bundle.bindAll(discovery)) {
    std::fprintf(stderr, "cannot bind the discovery plug-in: %s\n", bundle.error().c_str());
    return 1;
  }
  if (resolving) return resolve(discovery, argv[2], argv[3]);
  tagPDSearchInfo request{};
  request.searchType = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
  request.searchTimeout = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (argc == 5) {
    request.cancelInterval = static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 10));
    g_cancelAt = std::atoi(argv[4]);
  }
  // The cancel callback is passed only when both cancel values were given. The user argument is
  // null because both callbacks keep their state in the globals above.
  const unsigned result =
      discovery.PDSearchPrinter(&request, &notify, argc == 5 ? &cancelQuery : nullptr, nullptr);
  std::printf("result|%u|%d\n", result, g_calls);
  return 0;
}
