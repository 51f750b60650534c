// Converting between setting names and bit sets.

#include "hmi_param.h"

#include <vector>

#include "admbase/admbase.h"

namespace {

// Has every bit set, so it stands for the whole vocabulary, later names included.
constexpr unsigned short kAll = 0xFFFF;

}  // namespace

bool CHmiParam::ConvertStringToInt(std::string text, unsigned short& value, unsigned int* count) const {
  std::vector<std::string> fields;
  admbase::split(text, ',', fields);
  unsigned short bits = 0;
  unsigned int found = 0;
  for (const std::string& field : fields) {
    auto row = m_map.find(field);
    if (row == m_map.end()) continue;
    // Repeated names set the same bit but are counted again: "1,1" gives one bit and a count of 2.
    // Unknown names are skipped, and text without a known name stores 0.
    bits = static_cast<unsigned short>(bits | row->second);
    ++found;
  }
  value = bits;
  if (count) *count = found;
  return true;
}

bool CHmiParam::ConvertIntToString(unsigned short value, std::string& text) const {
  if (value == kAll) {
    text = "all";
    return true;
  }
  std::string joined;
  for (const auto& [name, bits] : m_map) {
    // Where "all" is 0xFFFF it shares a bit with every nonzero value and would otherwise join each
    // list. Purpose 5 gives "cad,photo", in key order.
    if (name == "all" || (bits & value) == 0) continue;
    if (!joined.empty()) joined += ',';
    joined += name;
  }
  text = std::move(joined);
  return true;
}
