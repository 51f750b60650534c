#pragma once
// PDResolveName and PDGetAdminUrl over the name resolution of the device communication library.

#include <string>

#include "velmora/discovery.h"

namespace velmora::pdiscovery {

unsigned resolveName(const char* name, unsigned options, tagPDResolvedAddr** addresses, int* count);
unsigned getAdminUrl(const char* name, int scope, char* url, int size);

}  // namespace velmora::pdiscovery
