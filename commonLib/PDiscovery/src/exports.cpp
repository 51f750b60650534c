// The five exports of "qelbclPDiscovery.plugin". No exception leaves them: a failure of the
// search or of the name exports answers 3, as any other error does; a failure of the device-id
// parser answers no support flags, since every other answer of it reads as flags (3 would say
// the printer speaks QOLT).
#include <cstdlib>
#include <utility>

#include "device_id.h"
#include "logsink/logsink.h"
#include "name_exports.h"
#include "search_driver.h"
#include "velmora/discovery.h"
#include "velmora/export_guard.h"

#define PDISCOVERY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <class Body>
unsigned guarded(const char* name, Body&& body, unsigned failed = PD_ERROR) {
  return velmora::guardExport(
      failed, failed, std::forward<Body>(body), [name](velmora::ExportFailure failure) {
        COMLOG_E(PD_ERROR, "%s: %s", name,
                 failure == velmora::ExportFailure::NoMemory ? "out of memory" : "unexpected exception");
      });
}

}  // namespace

PDISCOVERY_EXPORT unsigned int PDSearchPrinter(const tagPDSearchInfo* request, PDNotifyCallback notify,
                                               PDCancelQueryCallback cancelQuery, void* user) {
  return guarded("PDSearchPrinter",
                 [&] { return velmora::pdiscovery::searchPrinter(request, notify, cancelQuery, user); });
}

PDISCOVERY_EXPORT unsigned int PDParseDeviceId(const tagPDDeviceId* id) {
  return guarded(
      "PDParseDeviceId", [&] { return velmora::pdiscovery::supportFlags(id); }, 0u);
}

PDISCOVERY_EXPORT unsigned int PDResolveName(const char* name, unsigned options,
                                             tagPDResolvedAddr** addresses, int* count) {
  return guarded("PDResolveName",
                 [&] { return velmora::pdiscovery::resolveName(name, options, addresses, count); });
}

PDISCOVERY_EXPORT void PDReleaseAddr(void* addresses) { std::free(addresses); }

PDISCOVERY_EXPORT unsigned int PDGetAdminUrl(const char* name, int scope, char* url, int size) {
  return guarded("PDGetAdminUrl", [&] { return velmora::pdiscovery::getAdminUrl(name, scope, url, size); });
}
