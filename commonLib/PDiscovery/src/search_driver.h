#pragma once
// PDSearchPrinter: binds the SNMP search plug-in, runs one or two search threads and the
// optional cancel thread, and combines their results.

#include "velmora/discovery.h"

namespace velmora::pdiscovery {

unsigned searchPrinter(const tagPDSearchInfo* request, PDNotifyCallback notify,
                       PDCancelQueryCallback cancelQuery, void* user);

// The result of a search of type 0 from its IPv4 and IPv6 halves.
unsigned combineResults(unsigned first, unsigned second);

}  // namespace velmora::pdiscovery
