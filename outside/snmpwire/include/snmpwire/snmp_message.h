#pragma once
// SNMPv1/v2c messages (version, community, one PDU) as plain values, encoded and decoded with
// net-snmp's BER routines. Used by the SNMP search stand-in and by the printer simulator's
// agent. Decoding treats the bytes as hostile: anything net-snmp refuses, or any value this
// model cannot carry, gives false, and nothing else (net-snmp's own complaints are dropped, never
// written to standard error).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::snmpwire {

using Oid = std::vector<uint32_t>;

// PDU types.
constexpr uint8_t kGetRequest = 0xA0;
constexpr uint8_t kGetNextRequest = 0xA1;
constexpr uint8_t kResponse = 0xA2;

// Value types this model carries.
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kNull = 0x05;
constexpr uint8_t kNoSuchObject = 0x80;
constexpr uint8_t kNoSuchInstance = 0x81;
constexpr uint8_t kEndOfMibView = 0x82;

constexpr long kVersion1 = 0;
constexpr long kVersion2c = 1;

// The largest message either side builds or accepts.
constexpr size_t kMaxMessageBytes = 65507;

struct VarBind {
  Oid name;
  uint8_t type = kNull;
  std::string octets;  // kOctetString
  long integer = 0;    // kInteger: SNMP's INTEGER, 32 bits wide
};

struct Message {
  long version = kVersion2c;
  std::string community;
  uint8_t command = kGetRequest;
  int32_t requestId = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  std::vector<VarBind> varBinds;
};

// False when a value cannot be encoded or the message grows past kMaxMessageBytes.
bool encode(const Message& message, std::vector<uint8_t>* out);
bool decode(const uint8_t* data, size_t size, Message* out);

// "1.3.6.1.2.1.1.1.0" into its arcs; empty for anything that is not two or more dotted numbers.
Oid parseOid(const std::string& text);
std::string formatOid(const Oid& oid);

}  // namespace velmora::snmpwire
