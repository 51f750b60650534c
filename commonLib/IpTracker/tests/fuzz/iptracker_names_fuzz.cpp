// Bonjour TXT records and printer names as they arrive from the network: the TXT parser, the
// service-name splitter and the address classifier.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "IpTracker/name_resolver.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void fuzzTxtRecord(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> txt(data, data + size);
  std::map<std::string, std::string> pairs;
  check(parseTxtRecord(txt, &pairs));
  // A key ends at the first "=", and an entry at its first NUL.
  for (const auto& [key, value] : pairs) {
    check(key.find('=') == std::string::npos);
    check(key.find('\0') == std::string::npos && value.find('\0') == std::string::npos);
    check(key.size() + value.size() < size);
  }
}

void fuzzName(const std::string& name) {
  std::string instance, type, domain;
  if (splitBonjourName(name.c_str(), &instance, &type, &domain)) {
    check(!instance.empty() && !type.empty() && !domain.empty());
    check(type.back() == '.' && domain.back() == '.');
    check(instance + "." + type + domain == name.c_str());
  }
  const int kind = classifyAddress(name);
  check(kind >= 0 && kind <= 2);
  if (kind == 1) check(name.find('.') == std::string::npos);
  delete generateResolver(name.c_str(), IPT_FIRM_BY_NAME);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzTxtRecord(data, size);
  fuzzName(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
