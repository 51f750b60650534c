#pragma once
// What every query of the device plug-in shares: one request to the printer's "device" service,
// bounded reading of answer texts, and handing texts and data out under the length protocol.

#include <cstdint>
#include <string>
#include <vector>

#include "comlog/comlog.h"
#include "qoltseq/node.h"
#include "qoltseq/qolt_optable.h"
#include "qoltseq/response_filter.h"
#include "velmora/device_query.h"
#include "velmora/pips_config.h"

namespace velmora::device {

// Service of every request of this plug-in.
inline constexpr const char* kService = "device";

// Answer elements of the "device" service (README.md).
inline constexpr const char* kFirmwareVersion = "qolt:firmware_version";
inline constexpr const char* kLocation = "qolt:location";
inline constexpr const char* kTimeZone = "qolt:timezone";
inline constexpr const char* kDeviceId = "qolt:device_id";
inline constexpr const char* kMacAddress = "qolt:mac_address";
inline constexpr const char* kMacInterface = "interface";
inline constexpr const char* kCalibrationAdjust = "vzq:calibration_adjust";
inline constexpr const char* kModelName = "qolt:model_name";
inline constexpr const char* kServiceEntry = "qolt:service";
inline constexpr const char* kEidUrl = "vzq:eid_url";
inline constexpr const char* kEpdUrl = "vzq:epd_url";
inline constexpr const char* kFormat = "qolt:format";

// Runs one request of service "device" (type op, step `step`, with params) into filter. Device
// queries only read, so no busy-printer pre-check runs before them, on USB neither.
unsigned runRequest(const tagPipsConfig* config, E_QOLTOP_TYPE op, E_QOLTSEQ_STEP step,
                    const std::vector<node_t>& params, CResponseFilter* filter,
                    const char* service = kService);

// One parameterless query (GetConfiguration, GetCapability, GetStatus) into filter.
unsigned runQuery(const tagPipsConfig* config, E_QOLTOP_TYPE op, CResponseFilter* filter);

// A bounded copy of an answer text. 0 with the text; 10 when the element is absent; 8 when it is
// longer than PD_MAX_TEXT_BYTES allows (terminator included).
unsigned boundedText(const char* text, const char* name, std::string& out);

// The text of the first element `name` of the answers, bounded as above.
unsigned answerText(const CResponseFilter& filter, const char* name, std::string& out);

// Every element `name` of the answers in order: 0 with at least one; 10 when there is none; 8 when
// there are more than `most`.
unsigned answerElements(const CResponseFilter& filter, const char* name, size_t most,
                        std::vector<const tagXmlElemKeyValue*>& out);

// Hands a text out under the length protocol: 0 with the text and *length = size + 1; 9 with the
// size needed in *length when it does not fit (nothing written).
unsigned textOut(const std::string& text, char* buffer, unsigned int* length);

// The same for data bytes (no terminator).
unsigned dataOut(const std::string& data, unsigned char* buffer, unsigned int* length);

// One of the text queries: the element `name` of a query of type op, handed out as above.
unsigned queryText(const tagPipsConfig* config, E_QOLTOP_TYPE op, const char* name, char* buffer,
                   unsigned int* length);

// True for the USB connection types (3 and 5).
bool isUsbConnection(const tagPipsConfig* config);

}  // namespace velmora::device
