// Avahi's own client API (not its DNS-SD compatibility layer, which never reports the end of a
// batch): one client, one simple poll and one service browser per browse session.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <atomic>

#include "PDiscovery/service_browser.h"
#include "admbase/replaceable.h"
#include "logsink/logsink.h"

namespace velmora::pdiscovery {
namespace {

// Avahi's callbacks get this object as their context pointer, so it must stay at one address for
// as long as the client lives; copying is deleted for that reason too.
class AvahiBrowseSession : public IBrowseSession {
 public:
  explicit AvahiBrowseSession(IBrowseEvents& events) : events_(events) {}
  // Released in the reverse order of creation: the browser hangs on the client and the client on
  // the poll. Freeing the client first would take the browser with it and leave browser_ dangling.
  // The null checks serve an open that stopped half way.
  ~AvahiBrowseSession() override {
    if (browser_) avahi_service_browser_free(browser_);
    if (client_) avahi_client_free(client_);
    if (poll_) avahi_simple_poll_free(poll_);
  }
  AvahiBrowseSession(const AvahiBrowseSession&) = delete;
  AvahiBrowseSession& operator=(const AvahiBrowseSession&) = delete;

  // Each handle is stored as soon as it exists, so a failing step just returns and leaves the
  // release to the destructor.
  bool open(const std::string& type, const std::string& domain, BrowseRefusal* refusal) {
    *refusal = BrowseRefusal::Failed;
    poll_ = avahi_simple_poll_new();
    if (!poll_) return false;
    int error = 0;
    // Avahi can call onClient before this call returns, while client_ is still null, so that
    // callback must not use client_.
    client_ = avahi_client_new(avahi_simple_poll_get(poll_), AvahiClientFlags(0), &onClient, this, &error);
    if (!client_) {
      // Avahi's error codes are negative, so the sign is turned for the unsigned log code.
      COMLOG_E(static_cast<unsigned>(-error), "avahi_client_new failed: %s", avahi_strerror(error));
      // Also what Avahi answers without the system bus that leads to the daemon.
      if (error == AVAHI_ERR_NO_DAEMON) *refusal = BrowseRefusal::NoDaemon;
      return false;
    }
    // With interface and protocol left open, one instance can be announced several times, for
    // example over IPv4 and again over IPv6.
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                         domain.empty() ? nullptr : domain.c_str(), AvahiLookupFlags(0),
                                         &onBrowse, this);
    if (!browser_) {
      COMLOG_E(0, "avahi_service_browser_new failed: %s", avahi_strerror(avahi_client_errno(client_)));
      return false;
    }
    return true;
  }

  bool iterate(unsigned timeoutMs) override {
    // A callback may already have set the flag during open; the second test below catches one that
    // ran inside this iteration.
    if (failed_) return false;
    const int r = avahi_simple_poll_iterate(poll_, static_cast<int>(timeoutMs));
    return r == 0 && !failed_;
  }

  void wakeup() override { avahi_simple_poll_wakeup(poll_); }

 private:
  // Only records the failure. The client must not be freed inside its own callback, so the news
  // travels through the next result of iterate.
  static void onClient(AvahiClient*, AvahiClientState state, void* self) {
    if (state == AVAHI_CLIENT_FAILURE) static_cast<AvahiBrowseSession*>(self)->failed_ = true;
  }

  static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                       const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
                       void* context) {
    auto* self = static_cast<AvahiBrowseSession*>(context);
    // Removals fall to the default branch, so a service that vanishes while browsing is not
    // withdrawn.
    switch (event) {
      case AVAHI_BROWSER_NEW:
        if (name && type && domain) self->events_.serviceFound(name, type, domain);
        break;
      case AVAHI_BROWSER_ALL_FOR_NOW: self->events_.allForNow(); break;
      case AVAHI_BROWSER_FAILURE:
        COMLOG_E(0, "avahi browser failed");
        self->failed_ = true;
        break;
      default: break;
    }
  }

  // Held by reference: the receiver of the events has to outlive the session.
  IBrowseEvents& events_;
  AvahiSimplePoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiServiceBrowser* browser_ = nullptr;
  std::atomic<bool> failed_{false};
};

class AvahiServiceBrowser : public IServiceBrowser {
 public:
  std::unique_ptr<IBrowseSession> start(const std::string& type, const std::string& domain,
                                        IBrowseEvents& events, BrowseRefusal* refusal) const override {
    auto session = std::make_unique<AvahiBrowseSession>(events);
    if (!session->open(type, domain, refusal)) return nullptr;
    return session;
  }
};

}  // namespace

// Never destroyed: a worker's search may still browse while the process's exit handlers run.
const IServiceBrowser& avahiServiceBrowser() {
  static const AvahiServiceBrowser* const browser = new AvahiServiceBrowser;
  return *browser;
}

namespace {
// Takes the function and not its result, so this initializer does not itself create the Avahi
// browser.
admbase::Replaceable<IServiceBrowser> g_browser{&avahiServiceBrowser};
}  // namespace

const IServiceBrowser& serviceBrowser() { return g_browser.get(); }

const IServiceBrowser* setServiceBrowser(const IServiceBrowser* browser) {
  return g_browser.replace(browser);
}

}  // namespace velmora::pdiscovery
