#include "print_common.h"

#include <strings.h>

#include <cstdlib>
#include <memory>

namespace velmora::pipsprint {

const char* firstText(const CResponseFilter& filter, const char* name, const char* attrName,
                      const char* attrValue) {
  const tagXmlElemKeyValue* node = nullptr;
  if (filter.findFirstNode(&node, name, attrName, attrValue) != PP_NODE_FOUND || !node) return nullptr;
  return nodeText(node);
}

unsigned copyText(const char* text, char** out) {
  if (!text || !out) return 6;
  *out = strdup(text);
  if (!*out) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  return 0;
}

unsigned readOptionalText(const char* name, const tagXmlElemKeyValue* node, char** out, bool attribute) {
  CPicottMng reader;
  unsigned kv = reader.allocAndSetNodeValue(name, node, out, attribute, false);
  return pipico::errorCodeConvertPipico2Pips(kv == 3 || kv == 6 ? 0 : kv, nullptr);
}

namespace {

// The number, written to *out only when the node has one; its absence is not an error.
template <class Number>
unsigned readOptionalNumber(const char* name, const tagXmlElemKeyValue* node, PPNumberForm form,
                            bool attribute, Number* out) {
  CPicottMng reader;
  Number value = 0;
  unsigned kv = reader.setNumericalNodeValue(name, node, &value, form, attribute, false);
  if (kv == 0) *out = value;
  return pipico::errorCodeConvertPipico2Pips(kv, nullptr);
}

}  // namespace

unsigned readOptionalUnsigned(const char* name, const tagXmlElemKeyValue* node, PPNumberForm form,
                              bool attribute, uint32_t* out) {
  return readOptionalNumber(name, node, form, attribute, out);
}

unsigned readOptionalSigned(const char* name, const tagXmlElemKeyValue* node, PPNumberForm form,
                            bool attribute, int32_t* out) {
  return readOptionalNumber(name, node, form, attribute, out);
}

unsigned runSimpleRequest(const tagPipsConfig* config, E_QOLTOP_TYPE op, CResponseFilter* filter,
                          const char* noSequenceMessage) {
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(op, nullptr, false));
  if (!sequence) {
    COMLOG_E(1, "%s", noSequenceMessage);
    return 1;
  }
  CSimpleRequest request(PP_SERVICE, op, sequence->getJobDescription(), static_cast<E_QOLTSEQ_STEP>(0));
  return sequence->startAll(&request, config, filter);
}

}  // namespace velmora::pipsprint

unsigned doCommunication(const tagPipsConfig* config, E_QOLTOP_TYPE op, CResponseFilter* filter) {
  if (op != 0 && op != 1) {
    COMLOG_D(1, "this method supports only GetStatus and GetCapability.");
    return 1;
  }
  return velmora::pipsprint::runSimpleRequest(config, op, filter, "failed to generate sequence.");
}
