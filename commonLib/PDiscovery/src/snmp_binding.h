#pragma once
// The outside SNMP search plug-in "qelidsd.plugin" beside this plug-in, bound for one search.

namespace velmora::pdiscovery {

// 0 when bound: *plugIn is the loaded bundle and *interface the search interface, both to be
// given back with releaseProcAddress. -1 otherwise (nothing to release).
int initProcAddress(void** plugIn, void** interface);
void releaseProcAddress(void* plugIn, void* interface);

}  // namespace velmora::pdiscovery
