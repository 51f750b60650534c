// One request of any service and operation, answered by its result only.

#include <string>
#include <vector>

#include "device_common.h"
#include "local_api.h"
#include "qoltapi/qoltapi.h"

using namespace velmora::device;

unsigned int localPDSimpleCommunication(const tagPipsConfig* config, const char* service,
                                        const char* operation, unsigned int kind, const char* paramName,
                                        const char* paramValue) {
  // An empty service is refused here, while an empty operation is left to the lookup below.
  if (!config || !service || !*service || !operation) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  const E_QOLTOP_TYPE type = findOperationType(operation, kind);
  // Ends the call before a request is made, since the step below is derived from a known type.
  if (type == QOLTOP_NONE) {
    COMLOG_E(PIPS_ERR_PARAMETER, "unknown operation %.64s (kind %u).", operation, kind);
    return PIPS_ERR_PARAMETER;
  }
  std::vector<node_t> params;
  // Without a name no parameter is sent; a null value goes out as empty text.
  if (paramName && *paramName) params.emplace_back(paramName, paramValue ? paramValue : "");
  const auto step = static_cast<E_QOLTSEQ_STEP>(RepresentativeOperationStep(type));
  // runRequest fills this, but it is dropped on return: the caller sees just the code.
  CResponseFilter filter;
  return runRequest(config, type, step, params, &filter, service);
}
