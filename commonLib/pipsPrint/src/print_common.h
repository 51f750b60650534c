#pragma once
// What every part of the print-status plug-in shares: the command layer, the records, logging,
// and small helpers for copying answer texts into the records.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "command_layer.h"
#include "logsink/logsink.h"
#include "velmora/pips_config.h"
#include "velmora/print_status.h"
#include "velmora/qolt_transport.h"

// Service of every request of this plug-in.
inline constexpr const char* PP_SERVICE = "print";

// Query codes of CResponseFilter::findNode / findFirstNode.
inline constexpr unsigned PP_NODE_FOUND = 30084;
inline constexpr unsigned PP_NODE_NOT_FOUND = 43;
inline constexpr unsigned PP_NODE_NO_ANSWER = 7600123;

// Number forms of CPicottMng::setNumericalNodeValue.
enum PPNumberForm : int {
  PP_NUM_SIGNED_DECIMAL = 0,
  PP_NUM_UNSIGNED_DECIMAL = 1,
  PP_NUM_SIGNED_HEX = 2,
  PP_NUM_UNSIGNED_HEX = 3,
};

// One GetStatus (1) or GetCapability (0) on service "print", answered into filter.
unsigned doCommunication(const tagPipsConfig* config, E_QOLTOP_TYPE op, CResponseFilter* filter);

namespace velmora::pipsprint {

// Runs one single-step request of service "print" (no parameters) into filter. failMessage is
// logged when no sequence can be made.
unsigned runSimpleRequest(const tagPipsConfig* config, E_QOLTOP_TYPE op, CResponseFilter* filter,
                          const char* noSequenceMessage);

// Text of an answer node; an element without text reads as the empty text.
inline const char* nodeText(const tagXmlElemKeyValue* node) {
  return (node && node->pValue) ? node->pValue : "";
}

// Text of the first element `name` of the filter's answers (whose attribute attrName has
// attrValue, when both are given); an element without text reads as "". Null when absent.
const char* firstText(const CResponseFilter& filter, const char* name, const char* attrName = nullptr,
                      const char* attrValue = nullptr);

// strdup into *out, result code (7 when memory runs out).
unsigned copyText(const char* text, char** out);

// Optional text element or attribute below node into *out: absent leaves null, empty gives "".
unsigned readOptionalText(const char* name, const tagXmlElemKeyValue* node, char** out, bool attribute);

// readOptionalText of an element already found (null: absent).
unsigned readFoundText(const char* name, const tagXmlElemKeyValue* found, char** out);

// Optional number below node; absent or empty gives 0. Written through a local so that packed
// destinations are never accessed misaligned.
unsigned readOptionalUnsigned(const char* name, const tagXmlElemKeyValue* node, PPNumberForm form,
                              bool attribute, uint32_t* out);
// The same of an element already found (null: absent).
unsigned readFoundUnsigned(const char* name, const tagXmlElemKeyValue* found, PPNumberForm form,
                           uint32_t* out);
unsigned readFoundSigned(const char* name, const tagXmlElemKeyValue* found, PPNumberForm form, int32_t* out);

}  // namespace velmora::pipsprint
