#pragma once
// The outside SNMP search plug-in "qelidsd.plugin" beside this plug-in, bound for one search.

#include "platform/bundle.h"

namespace velmora::pdiscovery {

// 0 when bound: *plugIn holds the loaded bundle and *interface is the search interface, both to
// be given back with releaseProcAddress. -1 otherwise (nothing to release).
int initProcAddress(platform::Bundle* plugIn, void** interface);
void releaseProcAddress(platform::Bundle* plugIn, void* interface);

}  // namespace velmora::pdiscovery
