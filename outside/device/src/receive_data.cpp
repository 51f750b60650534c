// Named data of the printer (EID and EPD texts) through a resource transfer of service "device":
// StartResource, ReceiveData with "qolt:format" naming the data, EndResource.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "admbase/admbase.h"
#include "device_common.h"
#include "local_api.h"

using namespace velmora::device;

namespace {

// A data name is a short word; anything else is not sent to the printer.
constexpr size_t kMaxDataName = 64;

bool validDataName(const char* name) {
  const size_t size = strnlen(name, kMaxDataName + 1);
  if (size == 0 || size > kMaxDataName) return false;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

// The received bytes, checked against the size the answer claims.
unsigned receivedData(const CResponseFilter& filter, std::string& data) {
  size_t size = 0;
  std::unique_ptr<unsigned char, decltype(&std::free)> bytes(filter.getJoinedAppData(&size), &std::free);
  if (!bytes) return PIPS_ERR_NO_MEMORY;
  if (size > PD_MAX_DATA_BYTES) {
    COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "the printer's data is too large (%zu bytes).", size);
    return PIPS_ERR_INVALID_RESPONSE;
  }
  if (const char* claimed = filter.getValueOf("qolt:datasize")) {
    uint64_t claimedSize = 0;
    if (!admbase::string10_to_uint64(claimed, &claimedSize) || claimedSize != size) {
      COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "the data size %.32s does not match the %zu bytes received.",
               claimed, size);
      return PIPS_ERR_INVALID_RESPONSE;
    }
  }
  data.assign(reinterpret_cast<const char*>(bytes.get()), size);
  return PIPS_SUCCESS;
}

}  // namespace

unsigned int localPDReceiveData(const tagPipsConfig* config, const char* name, unsigned char* buffer,
                                unsigned int* length, unsigned int kind) {
  if (!config || !name || !buffer || !length || kind != PD_RECEIVE_WHOLE || !validDataName(name)) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  CResponseFilter filter;
  std::string data;
  unsigned result =
      runRequest(config, QOLTOP_RESOURCE_RECEIVE, QOLTSEQ_STEP_BODY, {node_t(kFormat, name)}, &filter);
  if (result == PIPS_SUCCESS) result = receivedData(filter, data);
  if (result == PIPS_SUCCESS) result = dataOut(data, buffer, length);
  return result;
}
