#pragma once
// The DNS-SD service browser behind the Bonjour search: Avahi's native client API in the
// product, a scripted fake in tests.

#include <memory>
#include <string>

namespace velmora::pdiscovery {

class IBrowseEvents {
 public:
  virtual ~IBrowseEvents() = default;
  // One service instance, with type and domain as the backend reports them (trailing dots or
  // not); the same instance may come more than once (per interface and protocol).
  virtual void serviceFound(const std::string& name, const std::string& type, const std::string& domain) = 0;
  // The first batch of answers has been delivered.
  virtual void allForNow() = 0;
};

class IBrowseSession {
 public:
  virtual ~IBrowseSession() = default;
  // Delivers what has arrived, waiting at most timeoutMs; events come on the calling thread.
  // False when the browser has failed.
  virtual bool iterate(unsigned timeoutMs) = 0;
  // Makes a running iterate return soon; callable from any thread.
  virtual void wakeup() = 0;
};

// Why browsing did not start.
enum class BrowseRefusal {
  NoDaemon,  // the DNS-SD daemon (avahi-daemon) is not running or cannot be reached
  Failed,    // any other reason (a bad type, no memory)
};

class IServiceBrowser {
 public:
  virtual ~IServiceBrowser() = default;
  // Starts browsing for type ("_x._tcp", no trailing dot) in domain (empty: the default
  // domains). Null when browsing cannot start, with the reason in *refusal.
  virtual std::unique_ptr<IBrowseSession> start(const std::string& type, const std::string& domain,
                                                IBrowseEvents& events, BrowseRefusal* refusal) const = 0;
};

const IServiceBrowser& avahiServiceBrowser();

// The browser the Bonjour search uses: Avahi's unless replaced. Replacing (tests) returns the
// previous replacement; null restores Avahi's. The browser must outlive every search using it.
const IServiceBrowser& serviceBrowser();
const IServiceBrowser* setServiceBrowser(const IServiceBrowser* browser);

}  // namespace velmora::pdiscovery
