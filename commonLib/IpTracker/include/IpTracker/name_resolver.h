#pragma once
// Name resolution of the device communication library: a printer's dotted IPv4 address, IPv6
// address or Bonjour service instance name ("Printer._velmora-vrmp._tcp.local.") into numeric
// addresses, and a Bonjour printer's TXT record. One resolver object per use, on one thread;
// nothing here throws.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IServiceResolver;

// Address families of ipaddr_t.
constexpr uint8_t IPTRACK_FAMILY_V4 = 2;
constexpr uint8_t IPTRACK_FAMILY_V6 = 23;

// Resolver options (bit set).
constexpr unsigned IPTRACK_OPT_V4 = 0x01;            // keep IPv4 addresses
constexpr unsigned IPTRACK_OPT_V6 = 0x02;            // keep IPv6 addresses
constexpr unsigned IPTRACK_OPT_SINGLE = 0x04;        // keep one address (IPv4 first when both kept)
constexpr unsigned IPTRACK_OPT_ALL_FAMILIES = 0x10;  // lookup not limited to configured families
constexpr unsigned IPTRACK_OPT_NO_IF_CHECK = 0x20;   // no check of the active interfaces' families

// Result codes of the resolvers.
constexpr int IPTRACK_OK = 0;
constexpr int IPTRACK_E_INVALID_PARAMETER = 1;
constexpr int IPTRACK_E_MEMORY = 2;
constexpr int IPTRACK_E_FAIL = 30;  // also: not supported by this resolver
constexpr int IPTRACK_E_RESOLVE_TRYAGAIN = 31;
constexpr int IPTRACK_E_NOT_FOUND = 32;

// Families reported by getEnabledFamily().
constexpr unsigned IPTRACK_ENABLED_V4 = 0x01;
constexpr unsigned IPTRACK_ENABLED_V6 = 0x02;

// The printers' Bonjour service, and the service whose TXT record carries "adminurl".
constexpr const char* IPTRACK_BONJOUR_SERVICE_TYPE = "_velmora-vrmp._tcp.";
constexpr const char* IPTRACK_TXT_SERVICE_TYPE = "_printer._tcp";

// How long one service resolution waits for its reply.
constexpr unsigned IPTRACK_SERVICE_RESOLVE_TIMEOUT_MS = 2750;

// One resolved address.
struct ipaddr_t {
  uint8_t family = 0;    // IPTRACK_FAMILY_V4 or IPTRACK_FAMILY_V6
  std::string address;   // numeric text (at most 45 characters), no scope suffix
  uint32_t scopeId = 0;  // IPv6 scope (interface index); 0 for IPv4
  uint16_t port = 0;     // 0: no service is looked up
};

// The answer of one DNS-SD service resolution.
struct SERVICE_RESOLVE_RESULT {
  int32_t errorCode = 0;   // error of the reply, 0 success
  std::string hostTarget;  // host name that offers the service
  uint32_t interfaceIndex = 0;
  uint16_t port = 0;               // host byte order
  std::vector<uint8_t> txtRecord;  // raw length-prefixed TXT data
  // Numeric address that came with the reply (with "%<interface>" for a link-local IPv6
  // address); used when the host target itself cannot be looked up. Empty when none came.
  std::string address;
};

enum IPT_FIRM_TYPE { IPT_FIRM_BY_NAME = 0, IPT_FIRM_MDNS = 1 };

class CNameResolver {
 public:
  virtual ~CNameResolver() = default;

  // Platform lookup of name with the options above; out is emptied first. 0, 1, 2, 30, 31, 32.
  // A numeric address is parsed, not looked up: it is kept when its family is asked for,
  // whatever families the host's interfaces carry.
  virtual int resolve(const char* name, unsigned options, std::vector<ipaddr_t>* out) const;
  // Host name of a numeric address (without its domain part); empty when unknown.
  virtual std::string reverse(const char* address, unsigned scope, unsigned reserved) const;
  // DNS-SD resolution of one service instance; the base class has none (30).
  virtual int resolveService(const char* instance, const char* type, const char* domain,
                             SERVICE_RESOLVE_RESULT* result) const;
  // Adds the TXT pairs of instance's IPTRACK_TXT_SERVICE_TYPE service in domain to pairs
  // (existing keys overwritten). 0; 1 null map; resolveService's code; 30 unparsable TXT data.
  virtual int resolveServiceTxtRecord(const char* instance, const char* domain,
                                      std::map<std::string, std::string>* pairs) const;
  virtual bool setupSockaddr(sockaddr_storage* out, unsigned* length, const char* address,
                             unsigned scope) const = 0;
  // IPTRACK_ENABLED_V4 / _V6 for families on interfaces that are up and not loopback;
  // 0xFFFFFFFF when the interfaces cannot be listed.
  virtual unsigned getEnabledFamily() const;
};

class CV4Resolver : public CNameResolver {
 public:
  bool setupSockaddr(sockaddr_storage* out, unsigned* length, const char* address,
                     unsigned scope) const override;
};

class CV6Resolver : public CNameResolver {
 public:
  bool setupSockaddr(sockaddr_storage* out, unsigned* length, const char* address,
                     unsigned scope) const override;
};

class CBonjourResolver : public CNameResolver {
 public:
  // backend null: the process default (see service_resolver.h). Not owned.
  explicit CBonjourResolver(const IServiceResolver* backend = nullptr) : backend_(backend) {}

  // Splits the name, resolves the service, then looks up its host target with the options.
  int resolve(const char* name, unsigned options, std::vector<ipaddr_t>* out) const override;
  std::string reverse(const char* address, unsigned scope, unsigned reserved) const override;
  // 0 reply processed; 1 null argument; 30 request or wait failed; 32 no reply within
  // IPTRACK_SERVICE_RESOLVE_TIMEOUT_MS, or a reply that reports an error.
  int resolveService(const char* instance, const char* type, const char* domain,
                     SERVICE_RESOLVE_RESULT* result) const override;
  bool setupSockaddr(sockaddr_storage* out, unsigned* length, const char* address,
                     unsigned scope) const override;

 private:
  const IServiceResolver* backend_;
};

class CmDNSResolver : public CNameResolver {
 public:
  int resolve(const char* name, unsigned options, std::vector<ipaddr_t>* out) const override;
  std::string reverse(const char* address, unsigned scope, unsigned reserved) const override;
  bool setupSockaddr(sockaddr_storage* out, unsigned* length, const char* address,
                     unsigned scope) const override;
};

// 0 dotted IPv4 form (four groups of 1 to 3 digits), else 2 when the text has a ".", else 1.
int classifyAddress(const std::string& name);

// A new resolver (delete it) for the form of name, or CmDNSResolver for IPT_FIRM_MDNS; null for
// a null name or on memory shortage.
CNameResolver* generateResolver(const char* name, IPT_FIRM_TYPE type);

// "Instance._svc._tcp.local." into "Instance", "_svc._tcp." and "local."; false when any
// pointer is null or the name has not that form (the final dot is required).
bool splitBonjourName(const char* name, std::string* instance, std::string* type, std::string* domain);

// Length-prefixed TXT entries into key/value pairs (split at the first "="); never reads past
// txt. False only for a null map.
bool parseTxtRecord(const std::vector<uint8_t>& txt, std::map<std::string, std::string>* pairs);

bool convertKeyAndValue(const std::string& key, const std::string& value, std::string* outKey,
                        std::string* outValue);

IPT_FIRM_TYPE getFirmTypeFromTrackingName(const char* name);
