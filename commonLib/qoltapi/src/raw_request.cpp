// Requests read from command files.

#include "qoltapi/raw_request.h"

#include "qoltapi/qoltapi.h"

// Fills a request from a command file: read gathers the parameters in a local list and appends
// them to the inherited ones only after the whole file was read.
CRawRequest::CRawRequest(const char* service, E_QOLTOP_TYPE operation, const char* /*jobDescription*/,
                         E_QOLTSEQ_STEP step)
    : CSimpleRequest(service, operation, "", step) {}

int CRawRequest::read(const char* path) {
  try {
    std::vector<node_t> nodes;
    if (readQoltXml(path, &nodes) != 0) return 1;
    auto& params = mutableParams();
    params.insert(params.end(), nodes.begin(), nodes.end());
    return 0;
  } catch (...) {
    return 1;
  }
}
