#pragma once
// Binding table of the discovery plug-in "qelbclPDiscovery.plugin" (see binding_table.h).

#include "velmora/binding_table.h"
#include "velmora/discovery.h"

#define VELMORA_DISCOVERY_EXPORTS(X) \
  X(PDSearchPrinter) X(PDParseDeviceId) X(PDResolveName) X(PDReleaseAddr) X(PDGetAdminUrl)

namespace velmora {
VELMORA_BINDING_TABLE(DiscoveryBinding, VELMORA_DISCOVERY_EXPORTS);
}  // namespace velmora
