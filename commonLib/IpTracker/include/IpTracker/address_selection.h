#pragma once
// The step of CNameResolver::resolve that picks addresses out of the platform's answers by the
// resolver options and the enabled families (separate so that it can be tested on fixed answers).

#include <netdb.h>

#include <vector>

#include "IpTracker/name_resolver.h"

// Appends the kept answers of the list to out, then applies IPTRACK_OPT_SINGLE. A loopback
// answer is kept whatever the interfaces carry.
void selectAddresses(const addrinfo* answers, unsigned options, unsigned enabledFamilies,
                     std::vector<ipaddr_t>* out);
