/*
 * Sends each lookup through one atomic function pointer, falling back to resolveWithIpTracker
 * while that pointer is null.
 */
#include "qoltseq/name_resolution.h"

#include <atomic>

namespace velmora::qoltseq {

int resolveWithIpTracker(const char* name, unsigned options, std::vector<ResolvedAddress>* out);

namespace {

std::atomic<NameResolveFunction> g_resolve{nullptr};

}  // namespace

int resolveName(const char* name, unsigned options, std::vector<ResolvedAddress>* out) {
  NameResolveFunction fn = g_resolve.load();
  return (fn != nullptr ? fn : resolveWithIpTracker)(name, options, out);
}

// Hands back the previous override, null if there was none, so that a caller can restore it
// afterwards.
NameResolveFunction setNameResolveFunction(NameResolveFunction fn) { return g_resolve.exchange(fn); }

}  // namespace velmora::qoltseq
