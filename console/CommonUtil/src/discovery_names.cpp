// A printer's web-interface address and name resolution through the discovery plug-in.
#include <cstring>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "admbase/string_convert.h"
#include "velmora/discovery.h"

namespace {

// Asks the discovery plug-in for a printer's web address or for the network address behind a name.
// Each call loads the plug-in into a local bundle object, binds the function it needs by name and
// unloads the plug-in on return. Both calls answer 0 for success, -1 for a name that was not found
// and 1 for other failures, and they write the caller's strings only on success.
constexpr size_t kPathBufferSize = 1024;
constexpr unsigned kAdminUrlBufferSize = 513;
constexpr unsigned kResolveFlags = 7;

// The loaded discovery plug-in, released on every way out.
class DiscoveryBundle {
 public:
  DiscoveryBundle() = default;
  ~DiscoveryBundle() { CommonUtil::FreeLibrary(handle_); }
  DiscoveryBundle(const DiscoveryBundle&) = delete;
  DiscoveryBundle& operator=(const DiscoveryBundle&) = delete;

  // The flag silences only the message about a path that could not be built; a failed load is
  // logged either way.
  bool load(bool logMissingPath) {
    char path[kPathBufferSize] = {};
    if (!CommonUtil::createFilePathFromModulePath(PDISCOVERY_BUNDLE_NAME, path, sizeof path)) {
      if (logMissingPath) VELMORA_APPLOG_E(0, "createFilePathFromModulePath() failed.");
      return false;
    }
    handle_ = CommonUtil::LoadLibrary(path);
    if (!handle_) VELMORA_APPLOG_E(0, "LoadLibrary() failed. path[%s]", path);
    return handle_ != nullptr;
  }

  // The pointer may be called only while this object lives, since the destructor unloads the code
  // behind it. Callers test it for null.
  template <class Fn>
  Fn bind(const char* name) const {
    return reinterpret_cast<Fn>(CommonUtil::GetProcAddress(handle_, name));
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace

namespace CommonUtil {

int createRemoteUIAddress(std::string& address, const char* portName, int32_t interfaceIndex) {
  if (!portName) return 1;
  DiscoveryBundle bundle;
  if (!bundle.load(false)) return 1;
  auto getAdminUrl = bundle.bind<PFN_PDGetAdminUrl>("PDGetAdminUrl");
  if (!getAdminUrl) {
    VELMORA_APPLOG_E(0, "GetProcAddress(PDGetAdminUrl) failed.");
    return 1;
  }
  char url[kAdminUrlBufferSize] = {};
  const unsigned result = getAdminUrl(portName, interfaceIndex, url, sizeof url);
  url[sizeof url - 1] = '\0';  // whatever the plug-in wrote
  if (result == PD_NAME_NOT_FOUND) return -1;
  if (result != PD_NAME_OK) {
    VELMORA_APPLOG_E(result, "fnPDGetAdminUrl() failed.");
    return 1;
  }
  if (!admbase::isWebAddress(url)) {  // a printer's TXT record may hold anything
    VELMORA_APPLOG_E(0, "fnPDGetAdminUrl() answered no web address.");
    return 1;
  }
  address = url;
  return 0;
}

int resolveName(const char* name, std::string& address, std::string& family, uint32_t& scopeId) {
  if (!name) {
    VELMORA_APPLOG_E(0, "Invalid Parameter.");
    return 1;
  }
  DiscoveryBundle bundle;
  if (!bundle.load(true)) return 1;
  auto resolve = bundle.bind<PFN_PDResolveName>("PDResolveName");
  if (!resolve) {
    VELMORA_APPLOG_E(0, "GetProcAddress(fnPDResolveName) failed.");
    return 1;
  }
  tagPDResolvedAddr* records = nullptr;
  int count = 0;
  const unsigned result = resolve(name, kResolveFlags, &records, &count);
  if (result == PD_NAME_NOT_FOUND) return -1;
  if (result != PD_NAME_OK) {
    VELMORA_APPLOG_E(result, "fnPDResolveName() failed.");
    return 1;
  }
  // Kept in a variable, not returned at once, so that the records are released after a refused
  // answer too.
  int answer = 0;
  if (count <= 0 || !records) {
    VELMORA_APPLOG_E(0, "resolvedCound is 0");
    answer = 1;
  } else {
    const tagPDResolvedAddr& first = records[0];  // only the first address counts
    if (first.family == PD_FAMILY_IPV4 || first.family == PD_FAMILY_IPV6) {
      // The length is bounded by the field, so an address that fills it without an ending zero is
      // still read correctly.
      address.assign(first.address, strnlen(first.address, sizeof first.address));
      family = first.family == PD_FAMILY_IPV6 ? "ipv6" : "ipv4";
      // Left untouched for IPv4, so a caller must look at the family before using it.
      if (first.family == PD_FAMILY_IPV6) scopeId = first.scopeId;
    } else {
      VELMORA_APPLOG_E(0, "illegal address family(%d)", first.family);
      answer = 1;
    }
  }
  // Must come after the strings were copied out of the records and before the bundle object
  // unloads the plug-in.
  if (auto release = bundle.bind<PFN_PDReleaseAddr>("PDReleaseAddr"))
    release(records);
  else
    VELMORA_APPLOG_E(0, "GetProcAddress(fnPDReleaseAddr) failed.");
  return answer;
}

}  // namespace CommonUtil
