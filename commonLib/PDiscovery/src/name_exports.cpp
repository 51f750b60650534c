/*
 * Turns printer names into address records and administration URLs. resolveName asks a resolver,
 * retries while the failure is temporary, and hands the caller a malloc'ed array to be freed with
 * PDReleaseAddr. getAdminUrl builds the URL itself for a numeric address and looks up other names
 * as Bonjour services through bonjourAdminUrl. Both write to the caller's outputs only on success.
 */
#include "name_exports.h"

#include <arpa/inet.h>
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "IpTracker/name_resolver.h"
#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "record_text.h"

namespace velmora::pdiscovery {
namespace {

// Lets bits 0, 1, 2, 4 and 5 through to the resolver and drops the rest: options 0x0F arrives as
// 0x07.
constexpr unsigned kResolveOptionsMask = 0x37;
constexpr int kResolveAttempts = 3;
constexpr auto kRetryInterval = std::chrono::milliseconds(500);

// The administration URL of a Bonjour printer: its TXT key "adminurl" in any case.
unsigned bonjourAdminUrl(const char* name, std::string* url) {
  std::string instance, type, domain;
  if (!splitBonjourName(name, &instance, &type, &domain)) {
    COMLOG_E(PD_NAME_FAILED, "splitBonjourName() failed.");
    return PD_NAME_FAILED;
  }
  std::unique_ptr<CNameResolver> resolver(generateResolver(name, IPT_FIRM_BY_NAME));
  if (!resolver) {
    COMLOG_E(PD_NAME_FAILED, "generateResolver() failed.");
    return PD_NAME_FAILED;
  }
  std::map<std::string, std::string> pairs;
  const int answer = resolver->resolveServiceTxtRecord(instance.c_str(), domain.c_str(), &pairs);
  resolver.reset();
  // A temporary failure counts as not found here and is not retried, unlike in resolveName.
  if (answer == IPTRACK_E_RESOLVE_TRYAGAIN || answer == IPTRACK_E_NOT_FOUND) {
    COMLOG_E(PD_NAME_NOT_FOUND, "resolveServiceTxtRecord() failed. not found.");
    return PD_NAME_NOT_FOUND;
  }
  if (answer != IPTRACK_OK) {
    COMLOG_E(PD_NAME_FAILED, "resolveServiceTxtRecord() failed.");
    return PD_NAME_FAILED;
  }
  // The map is sorted by bytes, so "ADMINURL" is met before "adminurl". The first match decides:
  // if its value is refused, no other spelling is tried.
  for (const auto& [key, value] : pairs) {
    if (strcasecmp(key.c_str(), "adminurl") != 0) continue;
    if (!admbase::isWebAddress(value)) {
      COMLOG_E(PD_NAME_FAILED,
               "the adminurl of the TXT record is not a web address without user information.");
      return PD_NAME_FAILED;
    }
    *url = value;
    return PD_NAME_OK;
  }
  COMLOG_E(PD_NAME_FAILED, "not found target data.");
  return PD_NAME_FAILED;
}

}  // namespace

unsigned resolveName(const char* name, unsigned options, tagPDResolvedAddr** addresses, int* count) {
  if (!name || !addresses || !count) {
    COMLOG_E(PD_NAME_FAILED, "PDResolveName : invalid parameter.");
    return PD_NAME_FAILED;
  }
  std::unique_ptr<CNameResolver> resolver(generateResolver(name, IPT_FIRM_BY_NAME));
  if (!resolver) {
    COMLOG_E(PD_NAME_FAILED, "PDResolveName : generateResolver(%s) failed.", name);
    return PD_NAME_FAILED;
  }
  std::vector<ipaddr_t> found;
  int answer = IPTRACK_E_RESOLVE_TRYAGAIN;
  // Three tries at most, with 500 ms before the second and the third, so a name that keeps failing
  // temporarily costs one second of sleep besides the lookups.
  for (int attempt = 0; attempt < kResolveAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kRetryInterval);
    answer = resolver->resolve(name, options & kResolveOptionsMask, &found);
    if (answer != IPTRACK_E_RESOLVE_TRYAGAIN) break;
    COMLOG_E(static_cast<unsigned>(answer),
             "PDResolveName : CNameResolver::resolve(%s) returned IPTRACK_E_RESOLVE_TRYAGAIN.", name);
  }
  if (answer == IPTRACK_E_RESOLVE_TRYAGAIN) return PD_NAME_FAILED;
  if (answer == IPTRACK_E_NOT_FOUND) return PD_NAME_NOT_FOUND;
  if (answer != IPTRACK_OK) {
    COMLOG_E(static_cast<unsigned>(answer), "PDResolveName : CNameResolver::resolve(%s) failed.", name);
    return PD_NAME_FAILED;
  }
  // malloc matches the free in PDReleaseAddr. The extra record keeps the size above zero when
  // nothing was found and leaves an all-zero record after the last one counted.
  auto* array = static_cast<tagPDResolvedAddr*>(std::malloc((found.size() + 1) * sizeof(tagPDResolvedAddr)));
  if (!array) {
    COMLOG_E(PD_NAME_FAILED, "PDResolveName : memory shortage.");
    return PD_NAME_FAILED;
  }
  std::memset(array, 0, (found.size() + 1) * sizeof(tagPDResolvedAddr));
  int written = 0;
  for (const ipaddr_t& a : found) {
    tagPDResolvedAddr& r = array[written];
    // An address longer than 45 characters is skipped: the cut text is wiped and written stays
    // put, so the next address reuses the slot. With three found and the second too long, count is
    // 2.
    if (!copyBounded(r.address, 45, a.address)) {
      COMLOG_E(static_cast<unsigned>(-1), "PDResolveName : wcscpy_s failed.");
      std::memset(&r, 0, sizeof r);
      continue;
    }
    r.family = a.family == IPTRACK_FAMILY_V4 ? PD_FAMILY_IPV4 : PD_FAMILY_IPV6;
    r.port = a.port;
    r.scopeId = a.scopeId;
    ++written;
  }
  *addresses = array;
  *count = written;
  return PD_NAME_OK;
}

unsigned getAdminUrl(const char* name, int scope, char* url, int size) {
  if (!name || !url || size <= 0 || !name[0]) return PD_NAME_FAILED;
  std::string text;
  switch (classifyAddress(name)) {
    case 0: text = std::string("http://") + name + "/"; break;
    case 1: {
      in6_addr numeric;
      if (inet_pton(AF_INET6, name, &numeric) != 1) {
        COMLOG_E(PD_NAME_FAILED, "PDGetAdminUrl: not an IPv6 address.");
        return PD_NAME_FAILED;
      }
      char suffix[16];
      if (snprintfMac(suffix, sizeof suffix, "%%25%d", scope) == -1) {
        COMLOG_E(PD_NAME_FAILED, "swprintf_s() failed.");
        return PD_NAME_FAILED;
      }
      text = std::string("http://[") + name + suffix + "]/";
      break;
    }
    default:
      if (const unsigned r = bonjourAdminUrl(name, &text); r != PD_NAME_OK) return r;
      break;
  }
  // size counts the terminator: a URL of 20 characters needs a size of at least 21.
  if (text.size() >= static_cast<size_t>(size)) return PD_NAME_TOO_SMALL;
  std::memcpy(url, text.c_str(), text.size() + 1);
  return PD_NAME_OK;
}

}  // namespace velmora::pdiscovery
