// The plain reader against libxml2 on any input: a document it reads must come out exactly as
// libxml2 reads it (libxml2 must find it well-formed too); what it declines is libxml2's alone.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../reading_outcome.h"
#include "plain_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velmora::qoltwire::plainxml::Document document;
  if (!velmora::qoltwire::plainxml::tokenize(text, document)) return 0;
  const std::vector<velmora::qoltwire::Namespace> namespaces = {
      {"vzq", "http://www.velmora.example/ns/cmd/2008/07/velmora/"}, {"t", "urn:test:t"}};
  velmora::qoltwire::ParseLimits limits;
  limits.maxNodes = 5000;
  const auto plain = velmora::qoltwire::test::readDocument(text, false, namespaces, limits);
  const auto libxml2 = velmora::qoltwire::test::readDocument(text, true, namespaces, limits);
  if (!(plain == libxml2) || libxml2.error.rfind("not well-formed", 0) == 0) {
    std::fprintf(stderr, "plain reading differs from libxml2's:\nplain: %d %s\nlibxml2: %d %s\n",
                 plain.parsed, plain.error.c_str(), libxml2.parsed, libxml2.error.c_str());
    std::abort();
  }
  return 0;
}
