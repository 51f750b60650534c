// Values of the "device" GetCapability answer: the model name and the services offered.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device_common.h"
#include "local_api.h"

using namespace velmora::device;

// Only the model name can be asked for. Another kind is refused before anything is sent to the
// printer, and null pointers are caught afterwards by queryText, also before the request.
unsigned int localPDGetCapabilityInfo(const tagPipsConfig* config, unsigned int kind, char* buffer,
                                      unsigned int* length) {
  if (kind != PD_CAPABILITY_MODEL_NAME) {
    COMLOG_E(PIPS_ERR_PARAMETER, "unknown capability kind %u.", kind);
    return PIPS_ERR_PARAMETER;
  }
  return queryText(config, QOLTOP_GET_CAPABILITY, kModelName, buffer, length);
}

namespace {

// Every "qolt:service" of the answers in order, bounded in count and length.
unsigned serviceNames(const CResponseFilter& filter, std::vector<std::string>& names) {
  std::vector<const tagXmlElemKeyValue*> nodes;
  if (unsigned r = answerElements(filter, kServiceEntry, PD_MAX_SERVICES, nodes)) return r;
  for (const tagXmlElemKeyValue* node : nodes) {
    std::string name;
    // A null pValue becomes an empty string because boundedText reports null as not found. An
    // empty service element therefore stays in the list as an empty name. One name that is too
    // long fails the whole query.
    if (unsigned r = boundedText(node->pValue ? node->pValue : "", kServiceEntry, name)) return r;
    names.push_back(std::move(name));
  }
  return PIPS_SUCCESS;
}

}  // namespace

unsigned int localPDQuerySupportService(const tagPipsConfig* config, SUPPORT_SERVICE* services) {
  if (!config || !services) return PIPS_ERR_PARAMETER;
  // Cleared before the request, so after any later failure the caller holds null and 0 and may
  // still release the structure.
  services->ppService = nullptr;
  services->num = 0;
  CResponseFilter filter;
  std::vector<std::string> names;
  unsigned result = runQuery(config, QOLTOP_GET_CAPABILITY, &filter);
  if (result == PIPS_SUCCESS) result = serviceNames(filter, names);
  if (result != PIPS_SUCCESS) return result;

  // names has at least one entry here, since answerElements fails when there is none, so calloc is
  // never asked for zero entries.
  auto* array = static_cast<char**>(std::calloc(names.size(), sizeof(char*)));
  if (!array) return PIPS_ERR_NO_MEMORY;
  services->ppService = array;
  for (const std::string& name : names) {
    array[services->num] = strdup(name.c_str());
    if (!array[services->num]) {
      // num counts only the strings already copied. If the third strdup fails, num is 2, and the
      // release frees entries 0 and 1 and then the array.
      localPDReleaseSupportService(services);
      COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation");
      return PIPS_ERR_NO_MEMORY;
    }
    ++services->num;
  }
  return PIPS_SUCCESS;
}

void localPDReleaseSupportService(SUPPORT_SERVICE* services) {
  if (!services) return;
  if (services->ppService) {
    for (uint32_t i = 0; i < services->num; ++i) std::free(services->ppService[i]);
    std::free(services->ppService);
  }
  // The reset makes a second release of the same structure harmless.
  services->ppService = nullptr;
  services->num = 0;
}
