#pragma once
// The DNS-SD service resolution behind CBonjourResolver: Avahi's native client API in the
// product, a fake in tests.

#include <string>

#include "IpTracker/name_resolver.h"

enum class ServiceResolveStatus {
  Replied,        // result filled from one reply (its errorCode may report a failure)
  RequestFailed,  // the request could not be started
  WaitFailed,     // waiting for the reply failed
  ProcessFailed,  // the reply could not be processed
  TimedOut,       // no reply in time
};

class IServiceResolver {
 public:
  virtual ~IServiceResolver() = default;
  // Resolves one service instance on all interfaces, waiting at most timeoutMs. Called from
  // any thread; implementations keep no state between calls.
  virtual ServiceResolveStatus resolve(const std::string& instance, const std::string& type,
                                       const std::string& domain, unsigned timeoutMs,
                                       SERVICE_RESOLVE_RESULT* result) const = 0;
};

// Avahi's client library over the system's daemon.
const IServiceResolver& avahiServiceResolver();

// The resolver used by a CBonjourResolver made without one (generateResolver): the Avahi one
// unless replaced. Replacing (tests) returns the previous override; null restores Avahi. The
// object must outlive every resolution that may use it.
const IServiceResolver& defaultServiceResolver();
const IServiceResolver* setDefaultServiceResolver(const IServiceResolver* resolver);
