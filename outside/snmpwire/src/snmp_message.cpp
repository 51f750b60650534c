#include "snmpwire/snmp_message.h"

// net-snmp's headers need its configuration header first.
// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmp_impl.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace velmora::snmpwire {
namespace {

constexpr size_t kMaxCommunity = 255;
constexpr size_t kMaxOidArcs = MAX_OID_LEN;

struct PduDeleter {
  void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using PduPtr = std::unique_ptr<netsnmp_pdu, PduDeleter>;

// Without a log handler of its own, net-snmp writes its parsers' complaints to standard error: one
// line for every damaged datagram anyone sends. A refusal is reported by the result alone, so
// net-snmp's lines are given a handler that drops them, once, before the first message.
void quietNetSnmp() {
  static const bool quiet = netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_EMERG) != nullptr;
  (void)quiet;
}

bool fitsInteger32(long value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

bool addVarBind(netsnmp_pdu* pdu, const VarBind& v) {
  if (v.name.empty() || v.name.size() > kMaxOidArcs) return false;
  oid name[MAX_OID_LEN];
  for (size_t i = 0; i < v.name.size(); ++i) name[i] = v.name[i];
  switch (v.type) {
    case kOctetString:
      return snmp_pdu_add_variable(pdu, name, v.name.size(), ASN_OCTET_STR, v.octets.data(), v.octets.size());
    case kInteger:
      // net-snmp would cut a wider value to its low 32 bits without a word.
      if (!fitsInteger32(v.integer)) return false;
      return snmp_pdu_add_variable(pdu, name, v.name.size(), ASN_INTEGER, &v.integer, sizeof v.integer);
    case kNull:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView: return snmp_pdu_add_variable(pdu, name, v.name.size(), v.type, nullptr, 0);
    default: return false;
  }
}

bool readVarBind(const netsnmp_variable_list* in, VarBind* out) {
  if (in->name_length == 0 || in->name_length > kMaxOidArcs) return false;
  for (size_t i = 0; i < in->name_length; ++i) {
    if (in->name[i] > std::numeric_limits<uint32_t>::max()) return false;
    out->name.push_back(static_cast<uint32_t>(in->name[i]));
  }
  out->type = in->type;
  switch (in->type) {
    case ASN_OCTET_STR:
      if (in->val_len > 0 && !in->val.string) return false;
      out->octets.assign(reinterpret_cast<const char*>(in->val.string), in->val_len);
      return true;
    case ASN_INTEGER:
      // net-snmp reads as many bytes as a long holds; SNMP's INTEGER has 32 bits.
      if (!in->val.integer || !fitsInteger32(*in->val.integer)) return false;
      out->integer = *in->val.integer;
      return true;
    default: return true;  // other types carry nothing this model keeps
  }
}

}  // namespace

bool encode(const Message& message, std::vector<uint8_t>* out) {
  if (!out || message.community.size() > kMaxCommunity) return false;
  quietNetSnmp();
  PduPtr pdu(snmp_pdu_create(message.command));
  if (!pdu) return false;
  pdu->version = message.version;
  pdu->reqid = message.requestId;
  pdu->errstat = message.errorStatus;
  pdu->errindex = message.errorIndex;
  for (const VarBind& v : message.varBinds)
    if (!addVarBind(pdu.get(), v)) return false;

  // net-snmp builds backwards from the end of a buffer it may grow.
  size_t length = 512, offset = 0;
  auto* buffer = static_cast<u_char*>(std::malloc(length));
  if (!buffer) return false;
  const long version = message.version;
  const u_char octetType = ASN_UNIVERSAL | ASN_PRIMITIVE | ASN_OCTET_STR;
  const u_char integerType = ASN_UNIVERSAL | ASN_PRIMITIVE | ASN_INTEGER;
  bool ok = snmp_pdu_realloc_rbuild(&buffer, &length, &offset, pdu.get()) &&
            asn_realloc_rbuild_string(&buffer, &length, &offset, 1, octetType,
                                      reinterpret_cast<const u_char*>(message.community.data()),
                                      message.community.size()) &&
            asn_realloc_rbuild_int(&buffer, &length, &offset, 1, integerType, &version, sizeof version);
  ok =
      ok && asn_realloc_rbuild_sequence(&buffer, &length, &offset, 1, ASN_SEQUENCE | ASN_CONSTRUCTOR, offset);
  ok = ok && offset <= kMaxMessageBytes;
  if (ok) out->assign(buffer + length - offset, buffer + length);
  std::free(buffer);
  return ok;
}

bool decode(const uint8_t* data, size_t size, Message* out) {
  if (!data || !out || size == 0 || size > kMaxMessageBytes) return false;
  quietNetSnmp();
  // net-snmp's parsers take non-const bytes; parse a private copy.
  std::vector<u_char> copy(data, data + size);
  u_char community[kMaxCommunity + 1];
  size_t communityLength = sizeof community;
  long version = -1;
  size_t remaining = copy.size();
  u_char* pduStart = snmp_comstr_parse(copy.data(), &remaining, community, &communityLength, &version);
  if (!pduStart || (version != kVersion1 && version != kVersion2c) || communityLength > kMaxCommunity)
    return false;
  PduPtr pdu(snmp_pdu_create(0));
  if (!pdu) return false;
  pdu->version = version;
  if (snmp_pdu_parse(pdu.get(), pduStart, &remaining) != 0) return false;
  // Read as wide as a long: a field past 32 bits is damage, not a number to cut to fit.
  if (!fitsInteger32(pdu->reqid) || !fitsInteger32(pdu->errstat) || !fitsInteger32(pdu->errindex))
    return false;
  Message m;
  m.version = version;
  m.community.assign(reinterpret_cast<const char*>(community), communityLength);
  m.command = static_cast<uint8_t>(pdu->command);
  m.requestId = static_cast<int32_t>(pdu->reqid);
  m.errorStatus = static_cast<int32_t>(pdu->errstat);
  m.errorIndex = static_cast<int32_t>(pdu->errindex);
  for (const netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable) {
    VarBind bind;
    if (!readVarBind(v, &bind)) return false;
    m.varBinds.push_back(std::move(bind));
  }
  *out = std::move(m);
  return true;
}

Oid parseOid(const std::string& text) {
  Oid arcs;
  size_t start = 0;
  if (!text.empty() && text[0] == '.') start = 1;
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    const std::string arc = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (arc.empty() || arc.size() > 10 || arc.find_first_not_of("0123456789") != std::string::npos) return {};
    const unsigned long value = std::strtoul(arc.c_str(), nullptr, 10);
    if (value > std::numeric_limits<uint32_t>::max()) return {};
    arcs.push_back(static_cast<uint32_t>(value));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return arcs.size() >= 2 && arcs.size() <= kMaxOidArcs ? arcs : Oid{};
}

std::string formatOid(const Oid& oid) {
  std::string text;
  for (uint32_t arc : oid) {
    if (!text.empty()) text += '.';
    text += std::to_string(arc);
  }
  return text;
}

}  // namespace velmora::snmpwire
