// IEEE 1284 device ids as printers report them over SNMP and USB: the shared holder's pairs, its
// getters and its command-set look-up, and the pairs written out again as a device id.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "../device_id_holder.h"
#include "fuzz_support.h"

namespace {

using velmora::deviceid1284::test::Holder;

void checkPairs(const Holder& id, const std::string& text) {
  size_t ends = 0;
  for (char c : text) ends += c == ';';
  fuzzCheck(id.pairs().size() <= ends, "at most one pair per \";\"");
  for (const auto& [key, value] : id.pairs()) {
    fuzzCheck(!key.empty() && key.find_first_of(":;") == std::string::npos, "a key is a name before a \":\"");
    fuzzCheck(value.find(';') == std::string::npos, "a value ends at its \";\"");
    fuzzCheck(text.find(key + ":" + value + ";") != std::string::npos, "a pair is a piece of the text");
  }
}

void checkGetters(const Holder& id) {
  const auto& pairs = id.pairs();
  const auto valueOf = [&](const char* key, const char* fallback) {
    auto it = pairs.find(key);
    if (it == pairs.end()) it = pairs.find(fallback);
    return it == pairs.end() ? std::string() : it->second;
  };
  fuzzCheck(id.GetModelName() == valueOf("MODEL", "MDL"), "the model is MODEL, else MDL");
  fuzzCheck(id.GetCommand() == valueOf("COMMAND SET", "CMD"), "the command set is COMMAND SET, else CMD");
  // Every element of the command set is listed, in any case; nothing the set does not hold is.
  const std::string command = id.GetCommand();
  size_t start = 0;
  for (int i = 0; i < 64; ++i) {
    const size_t comma = command.find(',', start);
    std::string element =
        command.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    fuzzCheck(id.lists(element.c_str()), "an element of the command set is listed");
    for (char& c : element) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    fuzzCheck(id.lists(element.c_str()), "the command set is looked up ignoring case");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (id.lists("QOLT"))
    fuzzCheck(strcasestr(command.c_str(), "QOLT") != nullptr, "QOLT is listed only when held");
  fuzzCheck(!id.lists(nullptr), "no name is never listed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A device id reaches the holder as a C string: it ends at its first NUL.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = bytes.c_str();
  const Holder id(bytes.c_str());
  checkPairs(id, text);
  checkGetters(id);

  // The pairs written out as a device id read back the same.
  std::string written;
  for (const auto& [key, value] : id.pairs()) written += key + ":" + value + ";";
  fuzzCheck(Holder(written.c_str()).pairs() == id.pairs(), "the pairs read back from their device id");
  return 0;
}
