// DNS-SD service resolution over Avahi's native client API. Each call has its own poll loop and
// client, so calls from several threads never share state.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <chrono>
#include <memory>
#include <string>

#include "IpTracker/service_resolver.h"
#include "admbase/replaceable.h"
#include "logsink/logsink.h"

namespace {

// Links one resolve call to its callback. It lives on that call's stack and result points to the
// caller's object, so the Avahi resolver must not outlive the call.
struct Reply {
  bool done = false;
  SERVICE_RESOLVE_RESULT* result = nullptr;
};

// Avahi names carry no final dot.
std::string withoutFinalDot(const std::string& text) {
  return !text.empty() && text.back() == '.' ? text.substr(0, text.size() - 1) : text;
}

std::vector<uint8_t> serializeTxt(AvahiStringList* txt) {
  size_t size = 0;
  for (AvahiStringList* i = txt; i; i = avahi_string_list_get_next(i))
    size += 1 + std::min<size_t>(avahi_string_list_get_size(i), 255);
  // Entries of 3 and 2 bytes need 4 + 3 = 7 bytes, one length byte each. An empty list still gets
  // one byte of storage to write to, and the resize below cuts the buffer to what was really
  // written.
  std::vector<uint8_t> bytes(size == 0 ? 1 : size);
  bytes.resize(avahi_string_list_serialize(txt, bytes.data(), bytes.size()));
  return bytes;
}

std::string addressText(const AvahiAddress* address, AvahiIfIndex interface) {
  if (!address) return {};
  char text[AVAHI_ADDRESS_STR_MAX] = "";
  if (!avahi_address_snprint(text, sizeof text, address)) return {};
  std::string out = text;
  // Link-local means fe80::/10, so only the top two bits of the second byte count: 0xBF & 0xC0 is
  // 0x80 and matches, 0xC0 does not. Such an address is ambiguous without its interface, hence
  // "fe80::1%3" for interface 3.
  const bool linkLocal = address->proto == AVAHI_PROTO_INET6 && address->data.ipv6.address[0] == 0xFE &&
                         (address->data.ipv6.address[1] & 0xC0) == 0x80;
  if (linkLocal && interface > 0) out += "%" + std::to_string(interface);
  return out;
}

// Called by Avahi from within avahi_simple_poll_iterate, on the thread that waits in resolve, so
// reply needs no lock.
void onResolved(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                const char*, const char*, const char*, const char* hostName, const AvahiAddress* address,
                uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
  auto* reply = static_cast<Reply*>(userdata);
  // The query covers all interfaces and protocols and may be answered more than once; the first
  // event wins and later ones must not overwrite it.
  if (reply->done) return;
  reply->done = true;
  SERVICE_RESOLVE_RESULT& r = *reply->result;
  try {
    if (event != AVAHI_RESOLVER_FOUND) {
      r.errorCode = -1;
      return;
    }
    r.errorCode = 0;
    // Avahi's index is signed and negative when unspecified; that becomes 0 rather than a huge
    // unsigned number.
    r.interfaceIndex = interface > 0 ? static_cast<uint32_t>(interface) : 0;
    r.hostTarget = hostName ? hostName : "";
    r.port = port;  // Avahi hands the port in host byte order
    r.txtRecord = serializeTxt(txt);
    r.address = addressText(address, interface);
  } catch (...) {
    // An exception must not unwind through Avahi's C code. Since done is already set, the wait
    // ends and the caller sees a failed reply, whose other fields may be partly filled.
    r.errorCode = -1;
  }
}

void onClientState(AvahiClient*, AvahiClientState, void*) {}

class AvahiResolver final : public IServiceResolver {
 public:
  ServiceResolveStatus resolve(const std::string& instance, const std::string& type,
                               const std::string& domain, unsigned timeoutMs,
                               SERVICE_RESOLVE_RESULT* result) const override {
    // Declared before the client so that it is destroyed after it: the client keeps its watches
    // and timers in this poll loop.
    std::unique_ptr<AvahiSimplePoll, decltype(&avahi_simple_poll_free)> poll(avahi_simple_poll_new(),
                                                                             avahi_simple_poll_free);
    if (!poll) return ServiceResolveStatus::RequestFailed;
    int error = 0;
    // Without the no-fail flag, creation fails at once when the daemon is not running, so that
    // case does not use up the timeout.
    std::unique_ptr<AvahiClient, decltype(&avahi_client_free)> client(
        avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), onClientState, nullptr,
                         &error),
        avahi_client_free);
    if (!client) {
      COMLOG_E(static_cast<unsigned>(error), "avahi_client_new() failed: %s", avahi_strerror(error));
      return ServiceResolveStatus::RequestFailed;
    }
    Reply reply;
    reply.result = result;
    const std::string serviceType = withoutFinalDot(type);
    // "local." becomes "local"; an empty domain is passed as null below, which makes Avahi use its
    // default domain.
    const std::string serviceDomain = withoutFinalDot(domain);
    // Freed with the client.
    AvahiServiceResolver* resolver = avahi_service_resolver_new(
        client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, instance.c_str(), serviceType.c_str(),
        serviceDomain.empty() ? nullptr : serviceDomain.c_str(), AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
        onResolved, &reply);
    if (!resolver) {
      COMLOG_E(0, "avahi_service_resolver_new() failed: %s",
               avahi_strerror(avahi_client_errno(client.get())));
      return ServiceResolveStatus::RequestFailed;
    }
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole wait, on a clock that changes of the system time do not move.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reply.done) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Also keeps a negative value from reaching the poll, where it would mean waiting without
      // limit. Less than a millisecond is cut to 0 and counts as expired.
      if (left <= 0) {
        avahi_service_resolver_free(resolver);
        return ServiceResolveStatus::TimedOut;
      }
      // One iteration may handle events unrelated to the reply, so the loop works out the
      // remaining time again: after 1000 of 2750 ms, the next wait is at most 1750.
      if (avahi_simple_poll_iterate(poll.get(), static_cast<int>(left)) != 0) {
        avahi_service_resolver_free(resolver);
        return ServiceResolveStatus::WaitFailed;
      }
    }
    avahi_service_resolver_free(resolver);
    return ServiceResolveStatus::Replied;
  }
};

}  // namespace

// Never destroyed: a worker may resolve a name while the process's exit handlers run.
const IServiceResolver& avahiServiceResolver() {
  // The language guarantees a single initialisation even when several threads make the first call
  // together.
  static const AvahiResolver* const resolver = new AvahiResolver;
  return *resolver;
}

namespace {
admbase::Replaceable<IServiceResolver> g_resolver{&avahiServiceResolver};
}  // namespace

const IServiceResolver& defaultServiceResolver() { return g_resolver.get(); }

const IServiceResolver* setDefaultServiceResolver(const IServiceResolver* resolver) {
  return g_resolver.replace(resolver);
}
