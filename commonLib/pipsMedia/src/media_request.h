#pragma once
// What the media exports that talk to a printer share: the service, the paper-type parameters,
// the sequence and request of one exchange, parameter lists with their failure line, and small
// readers of answer nodes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comlog/comlog.h"
#include "qoltseq/node.h"
#include "qoltseq/qolt_optable.h"
#include "qoltseq/request.h"
#include "qoltseq/response_filter.h"
#include "qoltseq/sequence.h"
#include "velmora/pips_config.h"
#include "velmora/qolt_transport.h"

namespace velmora::pipsmedia {

inline constexpr const char* kMediaService = "media";
// What every request that addresses a medium carries as "qolt:papertype"; the medium's own
// identifier goes beside it as "qolt:custom_papertype".
inline constexpr const char* kCustomMediaType = "custom-media-type-velmora-custom";

struct RequestParam {
  std::string name;
  std::string value;
};
using RequestParams = std::vector<RequestParam>;

// How a refused parameter is logged: "fail addParam (a = b, c = d)", "fail addParam. (a = b)",
// "addParam() failed.(a=b, c=d)".
enum class ParamLog { Standard, Dotted, Compact };

// Adds every parameter in order (a parameter of a name already present replaces it). When any is
// refused the whole list is logged with the style's text and the result is false.
bool addParams(CRequest& request, const RequestParams& params, ParamLog style = ParamLog::Standard);

// The caller's extra parameters: count pairs of pointers (name, value), or none when pairs is null
// or count 0. 6 (logged) for a pair with a null name or value, else 0.
int extraParams(const char* const* pairs, size_t count, RequestParams* out);

// "qolt:papertype" (the fixed custom-media text) and "qolt:custom_papertype" (paperType).
RequestParams paperTypeParams(const char* paperType);

// One exchange with the printer's "media" service: a single-use sequence and its first request
// (carrying the sequence's job description). The request is destroyed before the sequence, whose
// job description it borrows.
struct MediaExchange {
  std::unique_ptr<CSequence> sequence;
  std::unique_ptr<CSimpleRequest> request;

  // False when the sequence or the request cannot be made (nothing is logged).
  bool make(E_QOLTOP_TYPE operation, E_QOLTSEQ_STEP step, bool newJobDescription = false);
  unsigned run(const tagPipsConfig* config, CResponseFilter* filter) {
    return sequence->startAll(request.get(), config, filter);
  }
  ~MediaExchange() { request.reset(); }
};

// A further request of the same job (its job description), or null on shortage.
std::unique_ptr<CSimpleRequest> makeJobRequest(const CSequence& sequence, E_QOLTOP_TYPE operation);

// True when the answer's "qolt:response_detail" is "NotFoundFile" (ignoring case).
bool isNotFoundFile(const CResponseFilter& filter);

// Text of an answer node; an element without text reads as "".
inline const char* nodeText(const tagXmlElemKeyValue* node) {
  return (node && node->pValue) ? node->pValue : "";
}
// The first element `name` at or below node (depth first), or null.
const tagXmlElemKeyValue* firstElement(const tagXmlElemKeyValue* node, const char* name);

// The most application data one download may join (the setting VELMORA_MEDIA_MAX_APPDATA_BYTES,
// 256 MiB by default); more gives 7.
uint64_t maxJoinedAppDataBytes();

}  // namespace velmora::pipsmedia
