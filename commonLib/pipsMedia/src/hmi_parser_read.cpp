// Reading an HMI document into the basic record.

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "hmi_param.h"
#include "hmi_parser.h"
#include "hmi_release.h"
#include "media_codes.h"
#include "text_copy.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using velmora::pipsmedia::newTextCopy;
using velmora::pipsmedia::ScopedDocument;
using velmora::pipsmedia::ScopedNodeList;

using namespace velmora::pipsmedia::codes;

namespace {

// Turns an HMI document into an hmiData record: GetDataFromFile reads the flat medium fields
// first, then the nested tree of colour modes, borderless settings, purposes and qualities. The
// three upper levels share parseLevel, which receives the next level's parser as a member pointer
// and so descends to ParsePrintQuality. Both kDone and kAbsent let parsing go on, since optional
// parts may be missing, and the status of the last entry travels up to the caller. parseLevel
// frees a level that fails, while fields GetDataFromFile has already filled stay in the record.
bool acceptable(unsigned status) { return status == kDone || status == kAbsent; }

// One nested level as built, before it is stored in its packed entry.
template <class Child>
struct Level {
  uint16_t type = 0;
  uint16_t bits = 0;
  // Nothing frees this array when a Level goes out of scope, so parseLevel has to hand it to store
  // or to release on each path after allocating it.
  Child* children = nullptr;
  uint32_t count = 0;
};

// One overload per entry type lets parseLevel stay generic. The braced values are matched by
// position, so they depend on each entry declaring type, bits, children and count in that order.
void store(printColorMode* e, const Level<borderlessPrint>& l) { *e = {l.type, l.bits, l.children, l.count}; }
void store(borderlessPrint* e, const Level<printPurpose>& l) { *e = {l.type, l.bits, l.children, l.count}; }
void store(printPurpose* e, const Level<printQuality>& l) { *e = {l.type, l.bits, l.children, l.count}; }

// Chosen by the child type, so the matching free routine also gets to the levels below.
bool release(borderlessPrint* children, uint32_t count) {
  return velmora::pipsmedia::freeBorderlessPrints(children, count);
}
bool release(printPurpose* children, uint32_t count) {
  return velmora::pipsmedia::freePrintPurposes(children, count);
}
bool release(printQuality* children, uint32_t count) {
  return velmora::pipsmedia::freePrintQualities(children, count);
}

}  // namespace

// Leaves the output untouched unless the text converts. Only the low eight bits of the number are
// kept.
bool CHmiParser::ConvertMediumCategory(const char* text, unsigned char* category) {
  uint32_t value = 0;
  if (!text || !category || !admbase::string10_to_uint32(text, &value)) return false;
  *category = static_cast<unsigned char>(value & 0xFF);
  return true;
}

// One level of the tree: its type, its list of the next level's settings and every child entry.
// The entry is stored only when the level is complete; otherwise it stays zero and whatever was
// built is freed.
template <class Entry, class Child>
unsigned CHmiParser::parseLevel(const void* element, Entry* entry, const LevelNames& names,
                                unsigned (CHmiParser::*parseChild)(const void*, Child*) const) const {
  Level<Child> built;
  std::string text;
  if (unsigned status = GetAttributeValue(element, "type", text); status != kDone) return status;
  names.typeMap.ConvertStringToInt(text, built.type, nullptr);

  const unsigned listed = GetElementValueInElementByXPath(element, names.availableName, text);
  // An absent list and an empty one are treated alike: the entry keeps its type, with zero bits,
  // null children and a count of 0. The status goes back as it came, and the caller's loop accepts
  // either one. Where the list is required, kAbsent falls through to the return below.
  if (names.listOptional && (listed == kAbsent || (listed == kDone && text.empty()))) {
    store(entry, built);  // a print purpose without qualities
    return listed;
  }
  if (listed != kDone) return listed;
  names.listMap.ConvertStringToInt(text, built.bits, nullptr);

  ScopedNodeList children(*this);
  if (unsigned status = GetNodesInElement(element, names.childName, children.nodes, children.count);
      status != kDone) {
    return status;
  }
  // The trailing parentheses zero the array. If child 2 of 5 fails, the later ones are still zero
  // when the whole array is released.
  built.children = new (std::nothrow) Child[children.count]();
  if (!built.children) return kFailure;
  built.count = static_cast<uint32_t>(children.count);
  unsigned result = kDone;
  for (unsigned long i = 0; i < children.count; ++i) {
    // Each round overwrites the status, so a kAbsent from an earlier child is forgotten once a
    // later one returns kDone.
    result = (this->*parseChild)(children.nodes[i], &built.children[i]);
    if (!acceptable(result)) {
      // The full count is passed, not the number parsed so far, because the array was zeroed as a
      // whole.
      release(built.children, built.count);
      return result;
    }
  }
  // From here the entry owns the children.
  store(entry, built);
  return result;
}

unsigned CHmiParser::ParsePrintColorMode(const void* element, printColorMode* entry) const {
  const CPrintColorModeParam types;
  const CBorderlessPrintParam list;
  // The child name here is the next level's element, since the element passed in is already the
  // colour mode itself.
  return parseLevel(element, entry, {types, "availableborderlessprint", list, "borderlessprint", false},
                    &CHmiParser::ParseBorderlessPrint);
}

unsigned CHmiParser::ParseBorderlessPrint(const void* element, borderlessPrint* entry) const {
  const CBorderlessPrintParam types;
  const CPrintPurposeParam list;
  return parseLevel(element, entry, {types, "availableprint_purpose", list, "print_purpose", false},
                    &CHmiParser::ParsePrintPurpose);
}

// The list of qualities is optional: a purpose without it is stored with no qualities.
unsigned CHmiParser::ParsePrintPurpose(const void* element, printPurpose* entry) const {
  const CPrintPurposeParam types;
  const CPrintQualityParam list;
  return parseLevel(element, entry, {types, "availableprintquality_rgb", list, "printquality_rgb", true},
                    &CHmiParser::ParsePrintQuality);
}

// The lowest level has no children, so it does not go through parseLevel. The entry is assigned in
// one step at the end, which leaves it zero on every earlier return.
unsigned CHmiParser::ParsePrintQuality(const void* element, printQuality* entry) const {
  const CPrintQualityParam qualities;
  const CResolutionParam resolutions;
  uint16_t type = 0, resolutionBits = 0, defaultResolution = 0;
  std::string text;
  if (unsigned status = GetAttributeValue(element, "type", text); status != kDone) return status;
  qualities.ConvertStringToInt(text, type, nullptr);
  if (unsigned status = GetElementValueInElementByXPath(element, "availableresolution", text);
      status != kDone) {
    return status;
  }
  resolutions.ConvertStringToInt(text, resolutionBits, nullptr);
  if (unsigned status = GetAttributeValueInElementByXPath(element, "availableresolution/@default", text);
      status != kDone) {
    return status;
  }
  resolutions.ConvertStringToInt(text, defaultResolution, nullptr);
  text.clear();
  const unsigned icc = GetElementValueInElementByXPath(element, "output_icc", text);
  if (!acceptable(icc)) return icc;
  // An absent profile becomes an empty string rather than null, because WritePrintQuality refuses
  // an entry whose pOutputIcc is null.
  char* iccCopy = newTextCopy(icc == kDone ? text : std::string());
  if (!iccCopy) return kFailure;
  *entry = {type, defaultResolution, resolutionBits, iccCopy};
  return icc;
}

// The caller keeps ownership of the record on failure too, as an early return does not undo the
// fields already set. A result of kAbsent means the last entry parsed lacked an optional part, not
// that reading broke off.
unsigned CHmiParser::GetDataFromFile(const char* path, hmiData* data) const {
  if (!path || !data || !m_pXml) return kBadArgument;
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kHmiBound);
  if (!doc.get()) return doc.refused() ? kNoDocument : kFailure;
  std::string text;

  if (unsigned status = GetElementValueByXPath(doc.get(), "/medium/format_version", text); status != kDone) {
    return status;
  }
  // One extra character holds the terminator. The buffer belongs to the record before the copy is
  // tried, so a failed copy does not lose it.
  data->pFormatVersion = new (std::nothrow) char[text.size() + 1];
  if (!data->pFormatVersion ||
      admbase::widecharcpy(data->pFormatVersion, text.size() + 1, text.c_str()) != 0) {
    return kFailure;
  }

  if (unsigned status = GetElementValueByXPath(doc.get(), "/medium/medium_category", text); status != kDone) {
    return status;
  }
  if (!ConvertMediumCategory(text.c_str(), &data->mediumCategory)) return kFailure;

  if (unsigned status = GetElementValueByXPath(doc.get(), "/medium/availableinputbinid", text);
      status != kDone) {
    return status;
  }
  std::vector<std::string> ids;
  admbase::split(text, ',', ids);
  // The pointers start as null and the count is set before the copies, so after a failed copy the
  // record still describes its array correctly: filled entries first, then nulls.
  data->ppInputBinIds = new (std::nothrow) char*[ids.size()]();
  if (!data->ppInputBinIds) return kFailure;
  data->inputBinIdCount = static_cast<uint32_t>(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    data->ppInputBinIds[i] = newTextCopy(ids[i]);
    if (!data->ppInputBinIds[i]) return kFailure;
  }

  if (unsigned status = GetAttributeValueByXPath(doc.get(), "/medium/availableinputbinid/@default", text);
      status != kDone) {
    return status;
  }
  data->pDefaultInputBinId = newTextCopy(text);
  if (!data->pDefaultInputBinId) return kFailure;

  if (unsigned status = GetElementValueByXPath(doc.get(), "/medium/availableprintcolormode", text);
      status != kDone) {
    return status;
  }
  unsigned short colorModes = 0;
  // Converted into a local first, so the converter never gets a reference to the record's own
  // field.
  CPrintColorModeParam().ConvertStringToInt(text, colorModes, nullptr);
  data->printColorModes = colorModes;

  ScopedNodeList modes(*this);
  if (unsigned status = GetNodes(doc.get(), "/medium/printcolormode", modes.nodes, modes.count);
      status != kDone) {
    return status;
  }
  // Checked before the allocation below, so the number of elements in the document cannot set its
  // size unbounded.
  if (!velmora::pipsmedia::withinItemBound(velmora::pipsmedia::kHmiBound, path, modes.count)) return kInvalid;
  data->pPrintColorModes = new (std::nothrow) printColorMode[modes.count]();
  if (!data->pPrintColorModes) return kFailure;
  data->printColorModeCount = static_cast<uint32_t>(modes.count);
  unsigned result = kDone;
  // Stops at the first status other than kDone or kAbsent. The failed entry and those after it
  // stay zero, although the stored count covers them all.
  for (unsigned long i = 0; i < modes.count && acceptable(result); ++i) {
    result = ParsePrintColorMode(modes.nodes[i], &data->pPrintColorModes[i]);
  }
  return result;
}
