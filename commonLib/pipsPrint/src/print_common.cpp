/*
 * Holds the request and reading helpers that the printer calls share. A request runs through a
 * generated sequence into the caller's filter, and the readers then take texts and numbers out of
 * the answer. Key/value results are converted to the plug-in's own result codes on the way. The
 * optional readers search by name below a node, while the found readers work on an element already
 * looked up.
 */
#include "print_common.h"

#include <strings.h>

#include <cstdlib>
#include <memory>

namespace velmora::pipsprint {

// Null means that no such element was found, which lets callers tell an absent element from one
// with an empty text.
const char* firstText(const CResponseFilter& filter, const char* name, const char* attrName,
                      const char* attrValue) {
  const tagXmlElemKeyValue* node = nullptr;
  if (filter.findFirstNode(&node, name, attrName, attrValue) != PP_NODE_FOUND || !node) return nullptr;
  return nodeText(node);
}

// The copy comes from strdup(), so it must be released with free(). Result 6 is for a null
// argument, 7 for no memory, in which case *out is null.
unsigned copyText(const char* text, char** out) {
  if (!text || !out) return 6;
  *out = strdup(text);
  if (!*out) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  return 0;
}

namespace {

// An absent or empty text is no failure.
unsigned textResult(unsigned kv) {
  // Results 3 and 6 become 0 before the conversion, so a missing text does not fail the whole
  // record.
  return pipico::errorCodeConvertPipico2Pips(kv == 3 || kv == 6 ? 0 : kv, nullptr);
}

}  // namespace

unsigned readOptionalText(const char* name, const tagXmlElemKeyValue* node, char** out, bool attribute) {
  return textResult(CPicottMng::allocAndSetNodeValue(name, node, out, attribute, false));
}

unsigned readFoundText(const char* name, const tagXmlElemKeyValue* found, char** out) {
  return textResult(CPicottMng::allocAndSetFoundValue(name, found, out, false));
}

namespace {

// The number read by read (a key/value reader into the local given), written to *out only when
// there is one; its absence is not an error.
template <class Number, class Read>
unsigned readNumber(Number* out, Read read) {
  // The reader works on this local, so *out keeps the default its owner gave it unless the read
  // returns 0.
  Number value = 0;
  const unsigned kv = read(&value);
  if (kv == 0) *out = value;
  return pipico::errorCodeConvertPipico2Pips(kv, nullptr);
}

template <class Number>
unsigned readOptionalNumber(const char* name, const tagXmlElemKeyValue* node, PPNumberForm form,
                            bool attribute, Number* out) {
  return readNumber(out, [&](Number* value) {
    return CPicottMng::setNumericalNodeValue(name, node, value, form, attribute, false);
  });
}

template <class Number>
unsigned readFoundNumber(const char* name, const tagXmlElemKeyValue* found, PPNumberForm form, Number* out) {
  return readNumber(out, [&](Number* value) {
    return CPicottMng::setNumericalFoundValue(name, found, value, form, false);
  });
}

}  // namespace

// Gives the template a fixed type, so the templates can stay private to this unit.
unsigned readOptionalUnsigned(const char* name, const tagXmlElemKeyValue* node, PPNumberForm form,
                              bool attribute, uint32_t* out) {
  return readOptionalNumber(name, node, form, attribute, out);
}

unsigned readFoundUnsigned(const char* name, const tagXmlElemKeyValue* found, PPNumberForm form,
                           uint32_t* out) {
  return readFoundNumber(name, found, form, out);
}

unsigned readFoundSigned(const char* name, const tagXmlElemKeyValue* found, PPNumberForm form, int32_t* out) {
  return readFoundNumber(name, found, form, out);
}

// Generates the sequence for op, builds its request and waits for startAll(), whose result is
// returned as it is, including the busy result that callers test for. The sequence is released on
// return; the answer stays in filter.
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
  // Other operations are refused here before any sequence is generated; GetJobIDList therefore
  // goes through runSimpleRequest() directly.
  if (op != 0 && op != 1) {
    COMLOG_D(1, "this method supports only GetStatus and GetCapability.");
    return 1;
  }
  return velmora::pipsprint::runSimpleRequest(config, op, filter, "failed to generate sequence.");
}
