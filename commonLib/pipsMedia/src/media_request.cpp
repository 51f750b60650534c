// The common parts of the media exchanges.

#include "media_request.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "picott/pipico_parser.h"

namespace velmora::pipsmedia {

namespace {

// Builds and logs parameter lists, makes the sequence and request of an exchange, and reads small
// facts from answers and the environment. MediaExchange::make creates the sequence first because
// the request is built on the job description it hands out; makeJobRequest takes the same
// description for later requests of that job. Requests are allocated with nothrow new, so a
// shortage shows as false or a null pointer.
constexpr uint64_t kDefaultMaxJoinedAppDataBytes = 256ull << 20;

std::string paramListText(const RequestParams& params, ParamLog style) {
  const char* between = style == ParamLog::Compact ? "=" : " = ";
  std::string text = style == ParamLog::Standard ? "fail addParam ("
                     : style == ParamLog::Dotted ? "fail addParam. ("
                                                 : "addParam() failed.(";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) text += ", ";
    text += params[i].name + between + params[i].value;
  }
  return text + ")";
}

}  // namespace

bool addParams(CRequest& request, const RequestParams& params, ParamLog style) {
  bool added = true;
  // addParam stands on the left of &&, so a refusal does not stop the loop: the remaining
  // parameters are still offered and only the result turns false.
  for (const RequestParam& param : params)
    added = request.addParam(param.name.c_str(), param.value.c_str()) && added;
  if (!added) COMLOG_E(PIPS_ERR_GENERAL, "%s", paramListText(params, style).c_str());
  return added;
}

int extraParams(const char* const* pairs, size_t count, RequestParams* out) {
  if (!pairs || count == 0) return 0;
  for (size_t i = 0; i < count; ++i) {
    // Pairs lie flat in one array: pair i has its name at 2 * i and its value right behind it, so
    // count 2 reads four pointers. Pairs stored before a bad one stay in out.
    const char* name = pairs[2 * i];
    const char* value = pairs[2 * i + 1];
    if (!name || !value) {
      COMLOG_E(PIPS_ERR_PARAMETER, "invalid additional parameter. %p=%p", static_cast<const void*>(name),
               static_cast<const void*>(value));
      return PIPS_ERR_PARAMETER;
    }
    out->push_back({name, value});
  }
  return 0;
}

RequestParams paperTypeParams(const char* paperType) {
  return {{"qolt:papertype", kCustomMediaType}, {"qolt:custom_papertype", paperType ? paperType : ""}};
}

bool MediaExchange::make(E_QOLTOP_TYPE operation, E_QOLTSEQ_STEP step, bool newJobDescription) {
  sequence.reset(CSequenceGenerator::generate(operation, nullptr, newJobDescription));
  if (!sequence) return false;
  request.reset(new (std::nothrow)
                    CSimpleRequest(kMediaService, operation, sequence->getJobDescription(), step));
  return request != nullptr;
}

std::unique_ptr<CSimpleRequest> makeJobRequest(const CSequence& sequence, E_QOLTOP_TYPE operation) {
  return std::unique_ptr<CSimpleRequest>(new (std::nothrow) CSimpleRequest(
      kMediaService, operation, sequence.getJobDescription(), QOLTSEQ_STEP_BODY));
}

bool isNotFoundFile(const CResponseFilter& filter) {
  const char* detail = filter.getDetailString();
  return detail && strcasecmp(detail, "NotFoundFile") == 0;
}

const tagXmlElemKeyValue* firstElement(const tagXmlElemKeyValue* node, const char* name) {
  const XmlNodeList found = CPipicoKeyValueParser::GetElement(node, name);
  return found.empty() ? nullptr : found.front();
}

uint64_t maxJoinedAppDataBytes() {
  const char* text = std::getenv("VELMORA_MEDIA_MAX_APPDATA_BYTES");
  if (!text || !*text) return kDefaultMaxJoinedAppDataBytes;
  char* end = nullptr;
  // strtoull reports overflow through errno and does not clear it on success, so an old value
  // would make a good setting look bad.
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // Trailing text such as "10MB", zero and overflow fall back to the default. The minus is tested
  // by hand because strtoull accepts "-1" and wraps it to a huge number.
  if (errno != 0 || *end != '\0' || value == 0 || text[0] == '-') {
    COMLOG_E(0, "ignoring VELMORA_MEDIA_MAX_APPDATA_BYTES=\"%s\"", text);
    return kDefaultMaxJoinedAppDataBytes;
  }
  return value;
}

}  // namespace velmora::pipsmedia
