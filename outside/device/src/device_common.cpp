/*
 * Runs one request against the printer and turns its answer into bounded text or elements for the
 * callers of the plug-in. A request goes out through runRequest and fills a CResponseFilter, which
 * answerText and answerElements then search. Size limits are applied while reading, and textOut
 * and dataOut hand results over under one shared length protocol. queryText chains all of this for
 * a single text. No state is kept between calls, so each query sends a fresh request.
 */
#include "device_common.h"

#include <cstring>
#include <memory>

#include "picott/picott_mng.h"
#include "qoltseq/request.h"
#include "qoltseq/sequence.h"

namespace velmora::device {

unsigned runRequest(const tagPipsConfig* config, E_QOLTOP_TYPE op, E_QOLTSEQ_STEP step,
                    const std::vector<node_t>& params, CResponseFilter* filter, const char* service) {
  // The sequence must exist before the request, which takes its job description from it. The
  // unique_ptr frees it on every return path.
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(op, nullptr, false));
  if (!sequence) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "failed to generate sequence.");
    return PIPS_ERR_NO_MEMORY;
  }
  sequence->setMode(0);
  CSimpleRequest request(service, op, sequence->getJobDescription(), step);
  // addParam is called only when there are parameters, so the empty list from runQuery is not
  // taken for a failure.
  if (!params.empty() && !request.addParam(params)) {
    COMLOG_E(PIPS_ERR_GENERAL, "failed to add the request's parameters.");
    return PIPS_ERR_GENERAL;
  }
  const unsigned result = sequence->startAll(&request, config, filter);
  if (result != PIPS_SUCCESS)
    COMLOG_E(result, "request %s/%s failed.", service, request.getOperationString());
  return result;
}

unsigned runQuery(const tagPipsConfig* config, E_QOLTOP_TYPE op, CResponseFilter* filter) {
  return runRequest(config, op, QOLTSEQ_STEP_START, {}, filter);
}

// Null means the element is absent, while an empty string is a valid text. Callers that found an
// element without a value therefore pass "" instead of null.
unsigned boundedText(const char* text, const char* name, std::string& out) {
  if (!text) return PIPS_ERR_NOT_FOUND;
  // strnlen stops at the limit, so an overlong text is not scanned to its end. The longest text
  // accepted is PD_MAX_TEXT_BYTES - 1 bytes, which leaves room for the terminator.
  const size_t size = strnlen(text, PD_MAX_TEXT_BYTES);
  if (size >= PD_MAX_TEXT_BYTES) {
    COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "%s: the printer's text is too long.", name);
    return PIPS_ERR_INVALID_RESPONSE;
  }
  out.assign(text, size);
  return PIPS_SUCCESS;
}

unsigned answerText(const CResponseFilter& filter, const char* name, std::string& out) {
  const tagXmlElemKeyValue* node = nullptr;
  if (filter.findFirstNode(&node, name) != QOLT_NODE_FOUND || !node) {
    COMLOG_E(PIPS_ERR_NOT_FOUND, "%s not found in the answer.", name);
    return PIPS_ERR_NOT_FOUND;
  }
  return boundedText(node->pValue ? node->pValue : "", name, out);
}

unsigned answerElements(const CResponseFilter& filter, const char* name, size_t most,
                        std::vector<const tagXmlElemKeyValue*>& out) {
  out.clear();
  for (size_t i = 0; i < filter.getResponseCount(); ++i) {
    for (const tagXmlElemKeyValue* node : CPicottMng::GetXmlElemKeyValueList(filter.getResponse(i), name)) {
      // Tested before adding, so exactly `most` elements pass and the next one fails the call. out
      // then still holds the earlier ones, so callers must go by the result code.
      if (out.size() == most) {
        COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "more than %zu %s in the answer.", most, name);
        return PIPS_ERR_INVALID_RESPONSE;
      }
      out.push_back(node);
    }
  }
  if (out.empty()) {
    COMLOG_E(PIPS_ERR_NOT_FOUND, "%s not found in the answer.", name);
    return PIPS_ERR_NOT_FOUND;
  }
  return PIPS_SUCCESS;
}

namespace {

// Copies size bytes when they fit into *length bytes with `extra` to spare.
unsigned bytesOut(const char* bytes, size_t size, size_t extra, void* buffer, unsigned int* length) {
  if (!buffer || !length) return PIPS_ERR_PARAMETER;
  const size_t needed = size + extra;
  // On entry *length is the capacity, on return the size needed. "ABC" with its terminator needs
  // 4: a capacity of 3 returns too small with *length set to 4, and a capacity of 4 copies the
  // text and also leaves 4.
  if (needed > *length) {
    *length = static_cast<unsigned int>(needed);
    return PIPS_ERR_BUFFER_TOO_SMALL;
  }
  if (size) std::memcpy(buffer, bytes, size);
  if (extra) static_cast<char*>(buffer)[size] = '\0';
  *length = static_cast<unsigned int>(needed);
  return PIPS_SUCCESS;
}

}  // namespace

unsigned textOut(const std::string& text, char* buffer, unsigned int* length) {
  if (text.size() >= PD_MAX_TEXT_BYTES) return PIPS_ERR_INVALID_RESPONSE;
  return bytesOut(text.data(), text.size(), 1, buffer, length);
}

unsigned dataOut(const std::string& data, unsigned char* buffer, unsigned int* length) {
  // Exactly PD_MAX_DATA_BYTES is accepted here, while textOut refuses a text as long as its limit,
  // because data carries no terminator.
  if (data.size() > PD_MAX_DATA_BYTES) return PIPS_ERR_INVALID_RESPONSE;
  return bytesOut(data.data(), data.size(), 0, buffer, length);
}

unsigned queryText(const tagPipsConfig* config, E_QOLTOP_TYPE op, const char* name, char* buffer,
                   unsigned int* length) {
  // Checked before the request, so a bad call costs no exchange with the printer. A retry after a
  // buffer that was too small queries the printer again.
  if (!config || !buffer || !length) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  CResponseFilter filter;
  unsigned result = runQuery(config, op, &filter);
  std::string text;
  if (result == PIPS_SUCCESS) result = answerText(filter, name, text);
  if (result == PIPS_SUCCESS) result = textOut(text, buffer, length);
  return result;
}

// config must not be null; callers check it first. The mask drops the other bits of portType
// before the comparison.
bool isUsbConnection(const tagPipsConfig* config) {
  const uint32_t type = config->portType & PIPS_PORT_TYPE_MASK;
  return type == PIPS_PORT_USB || type == PIPS_PORT_USB_ALT;
}

}  // namespace velmora::device
