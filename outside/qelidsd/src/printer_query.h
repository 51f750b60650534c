#pragma once
// The one SNMPv2c request a search sends, and the record made from a printer's answer.

#include <cstdint>
#include <string>
#include <vector>

#include "snmpwire/snmp_message.h"
#include "velmora/qelidsd_api.h"

namespace velmora::qelidsd {

// Objects asked for: the Printer Port Monitor MIB's device id, the Host Resources MIB's device
// description (the model), the Printer MIB's serial number and the first interface's MAC.
extern const char* const kDeviceIdOid;
extern const char* const kModelOid;
extern const char* const kSerialNumberOid;
extern const char* const kMacAddressOid;

std::vector<uint8_t> buildPrinterQuery(const std::string& community, int32_t requestId);

// True when bytes are the answer to the query with that id and community; fills printer from
// it (texts cut at their field's width and at the first NUL). address and interfaceIndex are
// where the answer came from.
bool readPrinterAnswer(const uint8_t* bytes, size_t size, const std::string& community, int32_t requestId,
                       const std::string& address, uint32_t interfaceIndex, tagSearchPrinterInfo* printer);

}  // namespace velmora::qelidsd
