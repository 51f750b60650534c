#include "qoltseq/name_resolution.h"

#include <atomic>

#include "logsink/logsink.h"

namespace qoltseq {

#ifdef QOLTSEQ_HAVE_IPTRACKER
int resolveWithIpTracker(const char* name, unsigned options, std::vector<ResolvedAddress>* out);
#endif

namespace {

int builtInResolve(const char* name, unsigned options, std::vector<ResolvedAddress>* out) {
#ifdef QOLTSEQ_HAVE_IPTRACKER
  return resolveWithIpTracker(name, options, out);
#else
  (void)options;
  if (name == nullptr || out == nullptr) return 1;
  out->clear();
  COMLOG_E(30, "name resolution is not part of this build; cannot resolve (%s).", name);
  return 30;
#endif
}

std::atomic<NameResolveFunction> g_resolve{nullptr};

}  // namespace

int resolveName(const char* name, unsigned options, std::vector<ResolvedAddress>* out) {
  NameResolveFunction fn = g_resolve.load();
  return (fn != nullptr ? fn : builtInResolve)(name, options, out);
}

NameResolveFunction setNameResolveFunction(NameResolveFunction fn) { return g_resolve.exchange(fn); }

}  // namespace qoltseq
