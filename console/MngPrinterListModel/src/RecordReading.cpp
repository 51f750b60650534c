#include "RecordReading.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "Logger/LogEntry.h"

namespace velmora::mngprinterlistmodel {

namespace {

using Field = RecordReading::Field;

// The record's child elements, then the port's attributes, in the order of the fields.
constexpr std::string_view kChildNames[] = {
    "name", "model_name",           "serial_number",      "mac_address",
    "port", "support_qolt_service", "calibration_support"};
constexpr std::string_view kPortAttributes[] = {"type",      "option",        "location_id",
                                                "nic_index", "tracking_name", "host_name"};
constexpr size_t kChildFields = static_cast<size_t>(Field::Type);
constexpr size_t kPortField = static_cast<size_t>(Field::Port);
static_assert(std::size(kChildNames) == kChildFields && kChildNames[kPortField] == "port");
// The same fields by XPath below the record's element.
constexpr const char* kPaths[] = {
    "name",           "model_name",           "serial_number",       "mac_address",
    "port",           "support_qolt_service", "calibration_support", "port/@type",
    "port/@option",   "port/@location_id",    "port/@nic_index",     "port/@tracking_name",
    "port/@host_name"};

}  // namespace

void RecordReading::Find(const CXmlParser& parser, const void* element) {
  static_assert(kChildFields + std::size(kPortAttributes) == kFields && std::size(kPaths) == kFields);
  std::fill(std::begin(m_found), std::end(m_found), nullptr);
  if (parser.GetChildren(element, m_children, "port") != 0) {
    for (size_t field = 0; field < kFields; ++field) {
      const char* path = kPaths[field];
      std::string& out = m_read[field];
      out.clear();
      const bool read = (field < kChildFields ? parser.GetElementTextIn(element, path, out)
                                              : parser.GetAttributeValueIn(element, path, out)) == 0;
      if (read) m_found[field] = &out;
    }
    return;
  }
  const CXmlParser::Child* port = nullptr;
  for (const CXmlParser::Child& child : m_children) {
    for (size_t field = 0; field < kChildFields; ++field) {
      if (m_found[field] || child.name != kChildNames[field]) continue;
      m_found[field] = &child.text;
      if (field == kPortField) port = &child;
      break;
    }
  }
  if (!port) return;
  for (const auto& [name, value] : port->attributes) {
    for (size_t attribute = 0; attribute < std::size(kPortAttributes); ++attribute) {
      const std::string*& found = m_found[kChildFields + attribute];
      if (found || name != kPortAttributes[attribute]) continue;
      found = &value;
      break;
    }
  }
}

bool RecordReading::Convert(unsigned type, const char* text, tag_AUINT* out) {
  if (!m_wrapper) {
    m_wrapper.emplace();
    if (!m_wrapper->Initialize()) {
      m_wrapper.reset();
      VELMORA_APPLOG_E(0, "admUtil load failed.");
      return false;
    }
  }
  constexpr unsigned kBase = 10;
  const unsigned result = m_wrapper->AUStringToInt(kBase, type, text, out);
  if (result != 0) {
    VELMORA_APPLOG_E(result, "AUStringToInt failed. base[%u] itype[%u] pString[%s]", kBase, type,
                     text ? text : "(null)");
    return false;
  }
  return true;
}

bool RecordReading::ToUint32(const char* text, uint32_t* out) {
  tag_AUINT value{};
  if (!out || !Convert(AU_KIND_UINT32, text, &value)) return false;
  std::memcpy(out, &value, sizeof *out);  // the low bytes of the holder
  return true;
}

bool RecordReading::ToInt32(const char* text, int32_t* out) {
  tag_AUINT value{};
  if (!out || !Convert(AU_KIND_INT32, text, &value)) return false;
  std::memcpy(out, &value, sizeof *out);
  return true;
}

}  // namespace velmora::mngprinterlistmodel
