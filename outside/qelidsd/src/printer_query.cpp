/*
 * Builds the SNMP GET a search sends and turns a matching response into a printer record. Both
 * directions use the same four object names, so whatever is asked for here is also looked up in
 * the answer. Community and request id tie the two together: an answer that differs in either is
 * refused before the record is touched.
 */
#include "printer_query.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmora::qelidsd {

const char* const kDeviceIdOid = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";
const char* const kModelOid = "1.3.6.1.2.1.25.3.2.1.3.1";
const char* const kSerialNumberOid = "1.3.6.1.2.1.43.5.1.1.17.1";
const char* const kMacAddressOid = "1.3.6.1.2.1.2.2.1.6.1";

namespace {

using snmpwire::Message;
using snmpwire::VarBind;

// Copies the text up to its first NUL, cut to fit the field with its terminator.
template <size_t N>
void copyField(char (&field)[N], const std::string& text) {
  // An 18-byte field given 30 characters keeps 17 and the terminator.
  const size_t length = std::min(strnlen(text.data(), text.size()), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The type must match as well: an agent without the object answers with an exception type, which
// then counts as not found.
const VarBind* find(const Message& m, const snmpwire::Oid& name) {
  for (const VarBind& v : m.varBinds)
    if (v.name == name && v.type == snmpwire::kOctetString) return &v;
  return nullptr;
}

std::string macText(const std::string& octets) {
  // Other lengths, such as the empty address of a loopback interface, give an empty text.
  if (octets.size() != 6) return {};
  char text[18];
  // Six pairs and five colons make 17 characters, plus the NUL. The uint8_t casts stop sign
  // extension, which would print 0xAB as ffffffab.
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", uint8_t(octets[0]), uint8_t(octets[1]),
                uint8_t(octets[2]), uint8_t(octets[3]), uint8_t(octets[4]), uint8_t(octets[5]));
  return text;
}

}  // namespace

std::vector<uint8_t> buildPrinterQuery(const std::string& community, int32_t requestId) {
  Message get;
  get.community = community;
  get.requestId = requestId;
  for (const char* name : {kDeviceIdOid, kModelOid, kSerialNumberOid, kMacAddressOid})
    get.varBinds.push_back(VarBind{snmpwire::parseOid(name), snmpwire::kNull, "", 0});
  std::vector<uint8_t> bytes;
  // Empty bytes mean failure, which search() tests for.
  if (!snmpwire::encode(get, &bytes)) bytes.clear();
  return bytes;
}

bool readPrinterAnswer(const uint8_t* bytes, size_t size, const std::string& community, int32_t requestId,
                       const std::string& address, uint32_t interfaceIndex, tagSearchPrinterInfo* printer) {
  Message answer;
  if (!snmpwire::decode(bytes, size, &answer)) return false;
  if (answer.version != snmpwire::kVersion2c || answer.command != snmpwire::kResponse ||
      answer.requestId != requestId || answer.community != community || answer.errorStatus != 0)
    return false;
  // Zeroed first, so that objects the printer did not send remain empty texts.
  std::memset(printer, 0, sizeof *printer);
  printer->interfaceIndex = interfaceIndex;
  copyField(printer->ipAddressStr, address);
  if (const VarBind* v = find(answer, snmpwire::parseOid(kDeviceIdOid)))
    copyField(printer->deviceId, v->octets);
  if (const VarBind* v = find(answer, snmpwire::parseOid(kModelOid)))
    copyField(printer->modelName, v->octets);
  if (const VarBind* v = find(answer, snmpwire::parseOid(kSerialNumberOid)))
    copyField(printer->serialNumberStr, v->octets);
  if (const VarBind* v = find(answer, snmpwire::parseOid(kMacAddressOid)))
    copyField(printer->macAddress, macText(v->octets));
  return true;
}

}  // namespace velmora::qelidsd
