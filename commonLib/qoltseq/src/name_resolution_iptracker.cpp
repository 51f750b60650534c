// Resolution of Bonjour names through IpTracker.

#include <memory>
#include <new>

#include "IpTracker/name_resolver.h"
#include "qoltseq/name_resolution.h"

namespace velmora::qoltseq {

int resolveWithIpTracker(const char* name, unsigned options, std::vector<ResolvedAddress>* out) {
  if (name == nullptr || out == nullptr) return IPTRACK_E_INVALID_PARAMETER;
  // Cleared before the resolver is created, so that the kNoResolver return leaves no addresses of
  // a former call behind.
  out->clear();
  std::unique_ptr<CNameResolver> resolver(generateResolver(name, IPT_FIRM_BY_NAME));
  if (resolver == nullptr) return kNoResolver;
  try {
    std::vector<ipaddr_t> addresses;
    const int code = resolver->resolve(name, options, &addresses);
    // Copied whatever code says, so callers have to check the code and not just the list.
    for (const ipaddr_t& a : addresses) out->push_back({a.family, a.address, a.scopeId});
    return code;
  } catch (const std::bad_alloc&) {
    out->clear();
    return IPTRACK_E_MEMORY;
  }
}

}  // namespace velmora::qoltseq
