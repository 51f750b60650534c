// Bonjour names: splitting, service resolution through the DNS-SD backend, then the host lookup.
#include <cstring>
#include <new>

#include "IpTracker/name_resolver.h"
#include "IpTracker/service_resolver.h"
#include "logsink/logsink.h"

namespace {

// Label of one or more bytes without a dot, starting with "_" when asked.
bool isLabel(const char* begin, const char* end, bool serviceLabel) {
  if (end - begin < (serviceLabel ? 2 : 1)) return false;
  if (serviceLabel && *begin != '_') return false;
  return std::memchr(begin, '.', static_cast<size_t>(end - begin)) == nullptr;
}

// The instance is matched by "." of the name pattern, which stops at line terminators.
bool hasLineTerminator(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
    if (c == 0xC2 && p + 1 < end && static_cast<unsigned char>(p[1]) == 0x85) return true;  // U+0085
    if (c == 0xE2 && p + 2 < end && static_cast<unsigned char>(p[1]) == 0x80 &&
        (static_cast<unsigned char>(p[2]) == 0xA8 || static_cast<unsigned char>(p[2]) == 0xA9))
      return true;  // U+2028, U+2029
  }
  return false;
}

// The dot before position end (exclusive), or null.
const char* dotBefore(const char* begin, const char* end) {
  for (const char* p = end; p > begin;)
    if (*--p == '.') return p;
  return nullptr;
}

}  // namespace

bool splitBonjourName(const char* name, std::string* instance, std::string* type, std::string* domain) {
  if (!name || !instance || !type || !domain) return false;
  const char* begin = name;
  const char* end = name + std::strlen(name);
  if (end == begin || end[-1] != '.') return false;
  const char* finalDot = end - 1;
  const char* domainDot = dotBefore(begin, finalDot);  // ends the type
  if (!domainDot || !isLabel(domainDot + 1, finalDot, false)) return false;
  const char* protocolDot = dotBefore(begin, domainDot);
  if (!protocolDot || !isLabel(protocolDot + 1, domainDot, true)) return false;
  const char* typeDot = dotBefore(begin, protocolDot);  // ends the instance
  if (!typeDot || !isLabel(typeDot + 1, protocolDot, true)) return false;
  if (typeDot == begin || hasLineTerminator(begin, typeDot)) return false;
  try {
    std::string i(begin, typeDot), t(typeDot + 1, domainDot + 1), d(domainDot + 1, end);
    *instance = std::move(i);
    *type = std::move(t);
    *domain = std::move(d);
    return true;
  } catch (...) {
    return false;
  }
}

int CBonjourResolver::resolveService(const char* instance, const char* type, const char* domain,
                                     SERVICE_RESOLVE_RESULT* result) const {
  if (!instance || !type || !domain || !result) {
    COMLOG_E(0, "CBonjourResolver::resolveService : invalid parameter.");
    return IPTRACK_E_INVALID_PARAMETER;
  }
  try {
    const IServiceResolver& backend = backend_ ? *backend_ : defaultServiceResolver();
    SERVICE_RESOLVE_RESULT reply;
    switch (backend.resolve(instance, type, domain, IPTRACK_SERVICE_RESOLVE_TIMEOUT_MS, &reply)) {
      case ServiceResolveStatus::Replied: break;
      case ServiceResolveStatus::RequestFailed:
        COMLOG_E(0, "DNSServiceResolve() failed.");
        return IPTRACK_E_FAIL;
      case ServiceResolveStatus::WaitFailed: COMLOG_E(0, "select() failed."); return IPTRACK_E_FAIL;
      case ServiceResolveStatus::ProcessFailed:
        COMLOG_E(0, "DNSServiceProcessResult() failed.");
        return IPTRACK_E_FAIL;
      case ServiceResolveStatus::TimedOut: COMLOG_E(0, "select() timed out."); return IPTRACK_E_NOT_FOUND;
    }
    // A reply that reports an error found nothing: say so rather than hand on empty data.
    if (reply.errorCode != 0) {
      COMLOG_E(static_cast<unsigned>(reply.errorCode),
               "ServiceResolveCallback : the reply reports an error.");
      return IPTRACK_E_NOT_FOUND;
    }
    *result = std::move(reply);
    return IPTRACK_OK;
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "CBonjourResolver::resolveService : memory shortage.");
    return IPTRACK_E_MEMORY;
  } catch (...) {
    COMLOG_E(0, "DNSServiceProcessResult() failed.");
    return IPTRACK_E_FAIL;
  }
}

int CBonjourResolver::resolve(const char* name, unsigned options, std::vector<ipaddr_t>* out) const {
  if (!name || !out) {
    COMLOG_E(0, "CBonjourResolver::resolve:invalid parameter.");
    return IPTRACK_E_INVALID_PARAMETER;
  }
  try {
    std::string instance, type, domain;
    if (!splitBonjourName(name, &instance, &type, &domain)) {
      COMLOG_E(0, "splitBonjourName(%s) failed.", name);
      return IPTRACK_E_FAIL;
    }
    SERVICE_RESOLVE_RESULT service;
    const int result = resolveService(instance.c_str(), type.c_str(), domain.c_str(), &service);
    if (result != IPTRACK_OK) {
      COMLOG_E(static_cast<unsigned>(result), "resolveService failed.");
      return result;
    }
    int lookup = IPTRACK_E_NOT_FOUND;
    if (!service.hostTarget.empty())
      lookup = CNameResolver::resolve(service.hostTarget.c_str(), options, out);
    // Host names of the local link need the system's multicast name lookup, which may be missing:
    // the name then goes to DNS, which does not know it or, on a network without a reachable
    // name server, cannot be asked ("try again"). The reply's own address stands in then.
    if (lookup != IPTRACK_OK && lookup != IPTRACK_E_MEMORY && !service.address.empty()) {
      COMLOG_D(0, "host target [%s] not found; using the address of the reply.", service.hostTarget.c_str());
      lookup = CNameResolver::resolve(service.address.c_str(), options, out);
    }
    return lookup;
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "CBonjourResolver::resolve: memory shortage.");
    return IPTRACK_E_MEMORY;
  }
}

std::string CBonjourResolver::reverse(const char*, unsigned, unsigned) const { return {}; }

bool CBonjourResolver::setupSockaddr(sockaddr_storage*, unsigned*, const char*, unsigned) const {
  return false;
}

int CmDNSResolver::resolve(const char*, unsigned, std::vector<ipaddr_t>*) const { return IPTRACK_E_FAIL; }

std::string CmDNSResolver::reverse(const char*, unsigned, unsigned) const { return {}; }

bool CmDNSResolver::setupSockaddr(sockaddr_storage*, unsigned*, const char*, unsigned) const { return false; }
