// SNMP answers as anything on the network may send them to the search: the wire decoder, what it
// decodes encoded and decoded again, and the search's reading of an answer into a printer record,
// with the community and request id the answer carries and with others.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "printer_query.h"
#include "snmpwire/snmp_message.h"

namespace {

using velmora::snmpwire::Message;
using velmora::snmpwire::VarBind;

// Both octets and integer are compared whatever the type, so the decoder must also leave the field
// a type doesn't use the same each time.
bool sameVarBind(const VarBind& a, const VarBind& b) {
  return a.name == b.name && a.type == b.type && a.octets == b.octets && a.integer == b.integer;
}

// The sizes are compared before the loop, which keeps the index valid in both lists.
bool sameMessage(const Message& a, const Message& b) {
  if (a.version != b.version || a.community != b.community || a.command != b.command ||
      a.requestId != b.requestId || a.errorStatus != b.errorStatus || a.errorIndex != b.errorIndex ||
      a.varBinds.size() != b.varBinds.size())
    return false;
  for (size_t i = 0; i < a.varBinds.size(); ++i)
    if (!sameVarBind(a.varBinds[i], b.varBinds[i])) return false;
  return true;
}

// N is deduced from the array itself, so the search for the NUL never leaves the field, even when
// the terminator is missing.
template <size_t N>
size_t terminatedLength(const char (&field)[N]) {
  const void* end = std::memchr(field, 0, N);
  fuzzCheck(end != nullptr, "a record text is terminated inside its field");
  return static_cast<const char*>(end) - field;
}

// The record's text is the answer's value of that object up to its first NUL, cut to the field.
template <size_t N>
void checkCopied(const char (&field)[N], const Message& answer, const char* oid) {
  const size_t length = terminatedLength(field);
  const velmora::snmpwire::Oid name = velmora::snmpwire::parseOid(oid);
  for (const VarBind& v : answer.varBinds) {
    // A value of the right name but another type is passed over, and a later octet string of that
    // name may still supply the text.
    if (v.name != name || v.type != velmora::snmpwire::kOctetString) continue;
    // With a field of 1024 bytes, a value of 3000 bytes without NUL gives 1023, one byte being
    // kept for the terminator; "S", NUL, "hidden" gives 1.
    const size_t expected = std::min(strnlen(v.octets.data(), v.octets.size()), N - 1);
    fuzzCheck(length == expected && std::memcmp(field, v.octets.data(), length) == 0,
              "a record text is the answer's value, cut");
    // The first match decides; duplicates of the object further on have no say.
    return;
  }
  fuzzCheck(length == 0, "an object not answered leaves its text empty");
}

void checkRecord(const tagSearchPrinterInfo& printer, const Message& answer) {
  fuzzCheck(printer.interfaceIndex == 7, "the record names the interface the answer came in on");
  fuzzCheck(std::strcmp(printer.ipAddressStr, "127.0.0.2") == 0, "the record names the answer's sender");
  checkCopied(printer.deviceId, answer, velmora::qelidsd::kDeviceIdOid);
  checkCopied(printer.modelName, answer, velmora::qelidsd::kModelOid);
  checkCopied(printer.serialNumberStr, answer, velmora::qelidsd::kSerialNumberOid);
  const size_t mac = terminatedLength(printer.macAddress);
  // Six bytes as two hex digits each plus five separators make 17 characters.
  fuzzCheck(mac == 0 || mac == 17, "a MAC address is six bytes in hex or empty");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Message message;
  const bool decoded = velmora::snmpwire::decode(data, size, &message);
  if (decoded) {
    std::vector<uint8_t> again;
    // The encoder may refuse a message that was decoded; the round trip is checked only when it
    // accepts.
    if (velmora::snmpwire::encode(message, &again)) {
      Message reread;
      fuzzCheck(velmora::snmpwire::decode(again.data(), again.size(), &reread), "what is encoded decodes");
      fuzzCheck(sameMessage(message, reread), "a message decodes as it was encoded");
    }
  }

  // A decoded message supplies its own community and request id, so the input needn't guess them
  // to get past those checks. Undecodable bytes get fixed values and still go through the reader,
  // which must then refuse them.
  const std::string community = decoded ? message.community : "public";
  const int32_t requestId = decoded ? message.requestId : 1;
  tagSearchPrinterInfo printer;
  // A non-zero fill shows up fields the reader leaves unwritten: a text it never set would lack
  // its terminator or not be empty.
  std::memset(&printer, 0xA5, sizeof printer);
  const bool read =
      velmora::qelidsd::readPrinterAnswer(data, size, community, requestId, "127.0.0.2", 7, &printer);
  // Refusing is acceptable for any input; the checks below bind only answers that were accepted.
  if (!read) return 0;
  fuzzCheck(decoded && message.version == velmora::snmpwire::kVersion2c &&
                message.command == velmora::snmpwire::kResponse && message.errorStatus == 0,
            "only an SNMPv2c response without an error is a printer's answer");
  // The record is checked before the calls below, which are handed the same one.
  checkRecord(printer, message);
  // The same bytes answer no other query.
  fuzzCheck(
      !velmora::qelidsd::readPrinterAnswer(data, size, community + "x", requestId, "127.0.0.2", 7, &printer),
      "an answer for another community is refused");
  // Flipping the lowest bit always gives a different id, and unlike adding 1 it can't overflow at
  // the largest value.
  fuzzCheck(
      !velmora::qelidsd::readPrinterAnswer(data, size, community, requestId ^ 1, "127.0.0.2", 7, &printer),
      "an answer to another request is refused");
  return 0;
}
