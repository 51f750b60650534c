/*
 * Sorts the start and end events of a streamed XML list file into printer records by their depth
 * below the root. ListFileWalk keeps flags for the branch it is in and feeds one RecordReading,
 * which it resets when a record starts. Port attributes are taken when the port starts and texts
 * when their elements end, so a record is complete only at its own end, when the callback gets it.
 * The next record overwrites that reading, so a callback that needs the fields later must copy
 * them. Numbers stay text until a conversion is asked for.
 */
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
// The Field values run through both tables: those before Type index kChildNames, the rest index
// kPortAttributes after subtracting 7. For example "location_id" is attribute 2, so its field is 7
// + 2 = 9, Field::Location. A new field must go into the enum and its table at the same place.
constexpr size_t kChildFields = static_cast<size_t>(Field::Type);
constexpr size_t kPortField = static_cast<size_t>(Field::Port);
static_assert(std::size(kChildNames) == kChildFields && kChildNames[kPortField] == "port");

// An element in no namespace of that name, as an XPath step names it.
bool named(const XpdStreamedElement& element, std::string_view name) {
  return !element.uri && element.name == name;
}

// The value of the attribute of that name; null when it has none.
const char* attribute(const XpdStreamedElement& element, std::string_view name) {
  for (uint64_t i = 0; i < element.attrCount; ++i)
    if (element.attrs[i].name == name) return element.attrs[i].value;
  return nullptr;
}

// The field a child element of that name gives; kChildFields when none.
size_t childField(const XpdStreamedElement& child) {
  if (child.uri) return kChildFields;
  const std::string_view name = child.name;
  // For an unknown name std::find gives the end, whose distance from the start is 7, which is
  // kChildFields.
  return static_cast<size_t>(std::find(std::begin(kChildNames), std::end(kChildNames), name) -
                             std::begin(kChildNames));
}

}  // namespace

void RecordReading::Begin() {
  static_assert(kChildFields + std::size(kPortAttributes) == kFields);
  std::fill(std::begin(m_fields.has), std::end(m_fields.has), false);
  m_portStarted = false;
}

void RecordReading::ChildStarted(const XpdStreamedElement& child) {
  // A second port is passed over whole, so it cannot fill in an attribute that the first one
  // lacked.
  if (m_portStarted || childField(child) != kPortField) return;
  m_portStarted = true;
  for (uint64_t i = 0; i < child.attrCount; ++i) {
    const std::string_view name = child.attrs[i].name;
    for (size_t attribute = 0; attribute < std::size(kPortAttributes); ++attribute) {
      const size_t field = kChildFields + attribute;
      if (m_fields.has[field] || name != kPortAttributes[attribute]) continue;
      m_fields.texts[field].assign(child.attrs[i].value);
      m_fields.has[field] = true;
      break;
    }
  }
}

void RecordReading::ChildEnded(const XpdStreamedElement& child) {
  const size_t field = childField(child);
  // The flag decides, not the text: an empty first element counts as found and keeps a later one
  // of the same name out.
  if (field >= kChildFields || m_fields.has[field]) return;
  m_fields.texts[field].assign(child.text);
  m_fields.has[field] = true;
}

void ListFileWalk::Element(const XpdStreamedElement& element) {
  if (element.end)
    Ended(element);
  else
    Started(element);
}

void ListFileWalk::Started(const XpdStreamedElement& element) {
  switch (element.depth) {
    case 0:
      m_rootIsList = named(element, "mngprinter");
      if (const char* version = attribute(element, "version")) m_version = version;
      return;
    case 1:
      // An "app_info" without a key leaves m_key unset, so a later one can still give it.
      if (named(element, "app_info") && !m_key)
        if (const char* key = attribute(element, "key")) m_key = key;
      m_inList = named(element, "printer_list");
      return;
    case 2:
      m_inRecord = m_inList && named(element, "printer");
      if (m_inRecord) m_reading.Begin();
      return;
    default:
      if (m_inRecord) m_reading.ChildStarted(element);
  }
}

void ListFileWalk::Ended(const XpdStreamedElement& element) {
  if (element.depth == 1) {
    m_inList = false;
  } else if (element.depth == 2 && m_inRecord) {
    m_inRecord = false;
    // Indexes start at 0 and are not reset between lists, so records of a second "printer_list" go
    // on counting.
    m_onRecord(*this, m_records++, m_reading);
  } else if (element.depth == kDepth && m_inRecord) {
    m_reading.ChildEnded(element);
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
  // A null output is refused before the plug-in is bound or asked.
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
