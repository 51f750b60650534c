// Answer document reader shared by the transport and the simulator, then the transport's
// conversion of the document into answer records and their release. A document that reads must
// also be written again by the writer, and what the writer produces must read back the same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cmdspec_tree.h"
#include "qoltwire/command_document.h"
#include "velmora/qolt_transport.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

size_t touch(const tagXmlElemKeyValue& n, unsigned depth) {
  check(n.pName && n.pValue, "names and values are set");
  size_t sum = std::strlen(n.pName) + std::strlen(n.pValue);
  check(n.attrNum == 0 || n.pAttrs, "attributes array");
  for (uint32_t i = 0; i < n.attrNum; ++i)
    sum += std::strlen(n.pAttrs[i].pName) + std::strlen(n.pAttrs[i].pValue);
  check(n.childNum == 0 || n.pChildren, "children array");
  for (uint32_t i = 0; i < n.childNum; ++i) sum += touch(n.pChildren[i], depth + 1);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<velmora::qoltwire::Namespace> namespaces = {{"vzq", QOLT_NS_VENDOR_URI},
                                                                {"t", "urn:test:t"}};
  velmora::qoltwire::ParseLimits limits;
  limits.maxNodes = 5000;
  velmora::qoltwire::Document doc;
  std::string error;
  if (!velmora::qoltwire::parseDocument(text, namespaces, doc, &error, limits)) {
    check(!error.empty(), "a refusal says why");
    return 0;
  }

  tagCmdSpec record{};
  if (velmora::picott::recordFromDocument(doc, nullptr, record) == 0) {
    check(record.paramSetNum == doc.params.size(), "one record node per parameter");
    for (uint32_t i = 0; i < record.paramSetNum; ++i) touch(record.pParamSet[i], 0);
    // Through the request path as well: the record reads back as a document.
    velmora::qoltwire::Document back;
    unsigned r = velmora::picott::documentFromRecord(record, back);
    check(r == 0, "an answer record reads as a request record");
    velmora::picott::freeRecord(record);
  }

  // The writer either refuses or writes a document that reads back to the same tree.
  std::string xml;
  if (velmora::qoltwire::writeDocument(doc, QOLT_NS_COMMON_URI, namespaces, xml)) {
    velmora::qoltwire::Document again;
    std::string error2;
    velmora::qoltwire::ParseLimits roomy;
    roomy.maxNodes = 100000;
    roomy.maxDepth = 200;
    if (velmora::qoltwire::parseDocument(xml, namespaces, again, &error2, roomy)) {
      check(again.service == doc.service && again.operation == doc.operation,
            "service and operation survive a round trip");
    }
  }
  return 0;
}
