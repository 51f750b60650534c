// Platform name lookup (getaddrinfo) shared by the IPv4, IPv6 and Bonjour resolvers, and the
// choice of resolver by the form of the name.
#include "IpTracker/name_resolver.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "IpTracker/address_selection.h"
#include "logsink/logsink.h"

namespace {

// Folds getaddrinfo's codes into this library's results. An unknown name, a name without data and
// a name without an address of the asked family all become not-found, while EAI_AGAIN stays apart
// so that a caller can retry. Codes without a case, such as EAI_SYSTEM, become the general
// failure.
int mapLookupError(int error) {
  switch (error) {
    case EAI_ADDRFAMILY:
    case EAI_NODATA:
    case EAI_NONAME: return IPTRACK_E_NOT_FOUND;
    case EAI_AGAIN: return IPTRACK_E_RESOLVE_TRYAGAIN;
    case EAI_MEMORY: return IPTRACK_E_MEMORY;
    default: return IPTRACK_E_FAIL;
  }
}

// The address must be IPv4 or IPv6: whatever is not AF_INET is read as a sockaddr_in6.
// selectAddresses checks the answer's family and length before it calls this.
bool isLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
}

bool isDottedGroups(const std::string& name) {
  size_t i = 0;
  for (int group = 0; group < 4; ++group) {
    if (group > 0) {
      if (i >= name.size() || name[i] != '.') return false;
      ++i;
    }
    size_t digits = 0;
    // The loop may take a fourth digit so that an overlong group is noticed: "1234.1.1.1" stops
    // with digits at 4 and is refused below.
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 4) {
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3) return false;
  }
  // Anything left after the fourth group, as in "10.1.2.3.", makes the name something else.
  return i == name.size();
}

}  // namespace

// Appends the answers whose family is both asked for in options and present in enabledFamilies, in
// the order of the list. Entries the caller already had in out stay as they are.
void selectAddresses(const addrinfo* answers, unsigned options, unsigned enabledFamilies,
                     std::vector<ipaddr_t>* out) {
  // Marks where this call's own entries begin; the reduction to a single address counts and cuts
  // from here only.
  const size_t first = out->size();
  for (const addrinfo* a = answers; a; a = a->ai_next) {
    if (!a->ai_addr) continue;
    ipaddr_t entry;
    char text[INET6_ADDRSTRLEN] = "";
    // The length is checked along with the family because the cast below reads a whole
    // sockaddr_in.
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      // A loopback address needs no interface beyond loopback, which the family check ignores.
      if (!(options & IPTRACK_OPT_V4) || !((enabledFamilies & IPTRACK_ENABLED_V4) || isLoopback(a->ai_addr)))
        continue;
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      if (!inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) continue;
      entry.family = IPTRACK_FAMILY_V4;
      // Ports are in network order too. Answers from CNameResolver::resolve carry 0 here, since it
      // passes no service to getaddrinfo.
      entry.port = ntohs(v4->sin_port);
      COMLOG_D(0, "IPTRACK_V4 DATA: ipaddress %s port %d", text, entry.port);
    } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
      if (!(options & IPTRACK_OPT_V6) || !((enabledFamilies & IPTRACK_ENABLED_V6) || isLoopback(a->ai_addr)))
        continue;
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      if (!inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) continue;
      entry.family = IPTRACK_FAMILY_V6;
      entry.port = ntohs(v6->sin6_port);
      // inet_ntop writes no scope, so a link-local address needs it kept beside the text:
      // "fe80::1%4" ends as address "fe80::1" with scopeId 4.
      entry.scopeId = v6->sin6_scope_id;
      COMLOG_D(0, "IPTRACK_V6 DATA: ipaddress %s port %d", text, entry.port);
    } else {
      continue;
    }
    entry.address = text;
    out->push_back(std::move(entry));
  }

  if (!(options & IPTRACK_OPT_SINGLE) || out->size() - first <= 1) return;
  size_t keep = first;
  // With fewer than both families asked for, the new entries are all of one family, so the first
  // one is kept without a search.
  if ((options & (IPTRACK_OPT_V4 | IPTRACK_OPT_V6)) != (IPTRACK_OPT_V4 | IPTRACK_OPT_V6)) {
    COMLOG_D(0, "Leaving the top data.");
  } else {
    size_t v4 = first;
    while (v4 < out->size() && (*out)[v4].family != IPTRACK_FAMILY_V4) ++v4;
    if (v4 < out->size()) {
      keep = v4;
      COMLOG_D(0, "V4 address data was found: ipaddress %s port %d", (*out)[v4].address.c_str(),
               (*out)[v4].port);
    } else {
      COMLOG_D(0, "Leaving the top data because V4 address data was not found.");
    }
  }
  // The chosen entry must be moved out before the resize, which destroys everything from first on,
  // the chosen entry included.
  ipaddr_t kept = std::move((*out)[keep]);
  out->resize(first);
  out->push_back(std::move(kept));
}

// Tries the name as a numeric address, then through the system's lookup, and filters the answers
// with selectAddresses. Once the arguments are accepted out is emptied, so a failed lookup leaves
// no earlier addresses in it.
int CNameResolver::resolve(const char* name, unsigned options, std::vector<ipaddr_t>* out) const {
  if (!name || !out) {
    COMLOG_E(0, "CNameResolver::resolve:invalid parameter.");
    return IPTRACK_E_INVALID_PARAMETER;
  }
  COMLOG_D(0, "CNameResolver::resolve called for tracking name %s and option 0x%08x.", name, options);
  out->clear();

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo may return the same address once for each type, and the
  // duplicates would reach out.
  hints.ai_socktype = SOCK_STREAM;
  // A numeric address is the answer itself: it is parsed, never looked up, so neither the
  // configured families (glibc refuses a literal of a family only loopback carries) nor the
  // interfaces' families decide whether the caller may have the address it named.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* answers = nullptr;
  int error = getaddrinfo(name, nullptr, &hints, &answers);
  // Taken before the second call overwrites error; it later decides whether the interfaces'
  // families matter.
  const bool literal = error == 0;
  // EAI_NONAME is the answer to a text that is not numeric when AI_NUMERICHOST is set. Other
  // errors skip the real lookup and go straight to the mapping.
  if (error == EAI_NONAME) {
    hints.ai_flags = (options & IPTRACK_OPT_ALL_FAMILIES) ? 0 : AI_ADDRCONFIG;
    error = getaddrinfo(name, nullptr, &hints, &answers);
  }
  if (error != 0) {
    COMLOG_E(static_cast<unsigned>(error), "ugetaddrinfo failed.");
    return mapLookupError(error);
  }

  int result = IPTRACK_OK;
  try {
    // All bits set makes every family pass the check in selectAddresses, and getifaddrs is then
    // not called.
    const unsigned enabled =
        (literal || (options & IPTRACK_OPT_NO_IF_CHECK)) ? 0xFFFFFFFFu : getEnabledFamily();
    COMLOG_D(0, "ugetaddrinfo called , getting data were as follows.");
    selectAddresses(answers, options, enabled, out);
    if (out->empty()) result = IPTRACK_E_NOT_FOUND;
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "CNameResolver::resolve: memory shortage.");
    // Drops a partly filled list, so that a memory shortage does not look like a short answer.
    out->clear();
    result = IPTRACK_E_MEMORY;
  }
  // Reached after a caught bad_alloc as well, so the list is freed either way. The entries in out
  // hold their own text and do not point into it.
  freeaddrinfo(answers);
  return result;
}

// The virtual setupSockaddr decides which kind of address text is accepted. Every failure gives an
// empty string, with no code to tell the reasons apart.
std::string CNameResolver::reverse(const char* address, unsigned scope, unsigned) const {
  if (!address) {
    COMLOG_E(0, "CNameResolver::reverse:invalid parameter.");
    return {};
  }
  sockaddr_storage socketAddress{};
  unsigned length = 0;
  if (!setupSockaddr(&socketAddress, &length, address, scope)) return {};
  char host[NI_MAXHOST] = "";
  // NI_NAMEREQD is not set, so an address without a name comes back as its numeric text instead of
  // an error. NI_NOFQDN asks for the host part alone for local hosts.
  const int error = getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), length, host, sizeof host,
                                nullptr, 0, NI_NOFQDN);
  if (error != 0) {
    COMLOG_E(static_cast<unsigned>(error), "getnameinfo failed.");
    return {};
  }
  try {
    return host;
  } catch (...) {
    return {};
  }
}

// Default for resolvers without service lookup, such as CV4Resolver. It fails without reading its
// arguments, and resolveServiceTxtRecord passes that failure on.
int CNameResolver::resolveService(const char*, const char*, const char*, SERVICE_RESOLVE_RESULT*) const {
  return IPTRACK_E_FAIL;
}

// Merges into the caller's map: a key found in the record replaces the old value, other keys stay.
int CNameResolver::resolveServiceTxtRecord(const char* instance, const char* domain,
                                           std::map<std::string, std::string>* pairs) const {
  if (!pairs) {
    COMLOG_E(0, "invalid parameter.");
    return IPTRACK_E_INVALID_PARAMETER;
  }
  try {
    SERVICE_RESOLVE_RESULT reply;
    const int result = resolveService(instance, IPTRACK_TXT_SERVICE_TYPE, domain, &reply);
    if (result != IPTRACK_OK) {
      COMLOG_E(static_cast<unsigned>(result), "resolveService() failed.");
      return result;
    }
    // Parsed into a map of its own first, so a record that cannot be parsed leaves pairs
    // untouched.
    std::map<std::string, std::string> found;
    if (!parseTxtRecord(reply.txtRecord, &found)) {
      COMLOG_E(0, "parseTxtRecord() failed.");
      return IPTRACK_E_FAIL;
    }
    for (const auto& [key, value] : found) {
      std::string k, v;
      if (!convertKeyAndValue(key, value, &k, &v)) {
        COMLOG_E(0, "convertKeyAndValue() failed.");
        continue;
      }
      (*pairs)[k] = std::move(v);
    }
    return IPTRACK_OK;
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "resolveServiceTxtRecord: memory shortage.");
    return IPTRACK_E_MEMORY;
  }
}

// Collects the families over interfaces that are up and not loopback. A host with nothing but
// loopback gives 0, which makes selectAddresses drop all but loopback addresses.
unsigned CNameResolver::getEnabledFamily() const {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    COMLOG_E(static_cast<unsigned>(errno), "getifaddrs failed.");
    // When the interfaces cannot be read, every family counts as enabled, so the check filters
    // nothing instead of refusing every answer.
    return 0xFFFFFFFFu;
  }
  unsigned families = 0;
  for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
    // An interface can be listed without an address, so the pointer is tested before its family is
    // read.
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (i->ifa_addr->sa_family == AF_INET) families |= IPTRACK_ENABLED_V4;
    if (i->ifa_addr->sa_family == AF_INET6) families |= IPTRACK_ENABLED_V6;
  }
  freeifaddrs(interfaces);
  return families;
}

// IPv4 has no scope, so that argument is ignored. The address is built in a local first, which
// leaves out and length unchanged when the text does not parse.
bool CV4Resolver::setupSockaddr(sockaddr_storage* out, unsigned* length, const char* address,
                                unsigned) const {
  if (!out || !length || !address) return false;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  if (inet_pton(AF_INET, address, &v4.sin_addr) != 1) {
    COMLOG_E(0, "inet_pton failed.");
    return false;
  }
  std::memset(out, 0, sizeof *out);
  std::memcpy(out, &v4, sizeof v4);
  *length = sizeof v4;
  return true;
}

// The scope has to come as the number: inet_pton takes no "%4" suffix, so "fe80::1" is passed with
// scope 4.
bool CV6Resolver::setupSockaddr(sockaddr_storage* out, unsigned* length, const char* address,
                                unsigned scope) const {
  if (!out || !length || !address) return false;
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_scope_id = scope;
  if (inet_pton(AF_INET6, address, &v6.sin6_addr) != 1) {
    COMLOG_E(0, "inet_pton failed.");
    return false;
  }
  std::memset(out, 0, sizeof *out);
  std::memcpy(out, &v6, sizeof v6);
  *length = sizeof v6;
  return true;
}

int classifyAddress(const std::string& name) {
  const int kind = isDottedGroups(name) ? 0 : (name.find('.') != std::string::npos ? 2 : 1);
  COMLOG_D(static_cast<unsigned>(kind), "classifyAddress() returned.");
  return kind;
}

// The caller owns the result and must delete it. Null means a null name or a memory shortage; the
// try is there because turning name into a std::string can throw, even though the new calls do
// not.
CNameResolver* generateResolver(const char* name, IPT_FIRM_TYPE type) {
  if (!name) return nullptr;
  if (type == IPT_FIRM_MDNS) return new (std::nothrow) CmDNSResolver;
  try {
    switch (classifyAddress(name)) {
      case 0: return new (std::nothrow) CV4Resolver;
      case 1: return new (std::nothrow) CV6Resolver;
      default: return new (std::nothrow) CBonjourResolver;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

IPT_FIRM_TYPE getFirmTypeFromTrackingName(const char* name) {
  if (!name) COMLOG_E(0, "invalid parameter.");
  return IPT_FIRM_BY_NAME;
}
