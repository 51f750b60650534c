// discovery_probe: one PDSearchPrinter call through the staged plug-in, for tests that run it
// inside a private network namespace. Prints one line per found printer and the result.
//   discovery_probe TYPE TIMEOUT_MS [CANCEL_INTERVAL CANCEL_AT_QUERY]
//   notify|<deviceName>|<serviceName>|<portType>|<reserved>|<ipv4Search>|<pairs>|<count in call>
//   result|<result>|<notify calls>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "velmora/discovery.h"

namespace {

// Incremented once per callback however many records it brings, and printed last on the result
// line.
int g_calls = 0;
int g_queries = 0;
int g_cancelAt = 0;

void notify(const tagPDPrinterInfo* records, unsigned long count, void*) {
  ++g_calls;
  for (unsigned long i = 0; i < count; ++i) {
    const tagPDPrinterInfo& r = records[i];
    // 99 in the pairs field stands for a null deviceId, since 0 would look like a device id
    // without pairs.
    std::printf("notify|%s|%s|%u|%d|%d|%llu|%lu\n", r.deviceName, r.serviceName, r.portType, r.reserved,
                r.ipv4Search, r.deviceId ? static_cast<unsigned long long>(r.deviceId->count) : 99ull, count);
  }
  std::fflush(stdout);
}

// Counts queries only when g_cancelAt is not 0; with 1 the very first query cancels, with 2 the
// second, and each later query sets the flag again.
void cancelQuery(int, int* cancel, void*) {
  if (g_cancelAt != 0 && ++g_queries >= g_cancelAt) *cancel = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s TYPE TIMEOUT_MS [CANCEL_INTERVAL CANCEL_AT_QUERY]\n", argv[0]);
    return 2;
  }
  const std::string path = std::string(VELMORA_PLUGINS_DIR) + "/" + PD_PLUGIN_BUNDLE_NAME;
  // RTLD_NOW resolves the plug-in's undefined functions at once, so a missing one fails here and
  // not in the middle of a search. The handle is never closed, as the plug-in is needed until the
  // process ends.
  void* bundle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // dlsym is skipped when the load failed, so the dlerror text below still describes the dlopen
  // failure.
  auto search = bundle ? reinterpret_cast<PFN_PDSearchPrinter>(dlsym(bundle, "PDSearchPrinter")) : nullptr;
  if (!search) {
    std::fprintf(stderr, "cannot bind PDSearchPrinter of %s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  tagPDSearchInfo request{};
  request.searchType = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
  request.searchTimeout = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (argc == 5) {
    request.cancelInterval = static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 10));
    g_cancelAt = std::atoi(argv[4]);
  }
  // The exit code stays 0 even if the search finds nothing; its outcome is in the result line.
  const unsigned result = search(&request, &notify, argc == 5 ? &cancelQuery : nullptr, nullptr);
  std::printf("result|%u|%d\n", result, g_calls);
  return 0;
}
