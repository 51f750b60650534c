// Reading an HMI document into the extended record. Every level is built in a local copy and
// stored only when it succeeded; on failure what it built is released through CHmiSweeper.

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "hmi_param.h"
#include "hmi_parser.h"
#include "hmi_sweeper.h"
#include "media_codes.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using velmora::pipsmedia::ScopedDocument;
using velmora::pipsmedia::ScopedNode;
using velmora::pipsmedia::ScopedNodeList;

using namespace velmora::pipsmedia::codes;

namespace {

// strdup with the family's failure record.
char* duplicate(const std::string& text) {
  // The copy comes from malloc, so it has to be released with free, like the calloc blocks around
  // it.
  char* copy = strdup(text.c_str());
  if (!copy) COMLOG_E(kNoMemory, "_ustrdup() failed. [%s]", text.c_str());
  return copy;
}

// Wraps the conversion so that every flag field logs a malformed number in the same way; the
// callers turn false into kInvalid.
bool hexadecimal(const std::string& text, uint64_t* value) {
  if (admbase::string16_to_uint64(text.c_str(), value)) return true;
  COMLOG_E(kInvalid, "admbase::string16_to_uint64() failed. [%s]", text.c_str());
  return false;
}

// A default read from an attribute: absent or empty stays 0; another failure is 8.
bool optionalDefault(unsigned status, const std::string& text, const CHmiParam& map, uint16_t* value) {
  // Leaves *value untouched here, so callers must set it to 0 beforehand.
  if (status == kAbsent || (status == kDone && text.empty())) return true;
  if (status != kDone) return false;
  unsigned short converted = 0;
  map.ConvertStringToInt(text, converted, nullptr);
  *value = converted;
  return true;
}

// The sweeper's release call takes a parent record, but on a failure the children have no parent
// yet. A temporary parent on the stack carries the array and its count to it; its other fields
// stay zero.
void releaseChildren(CHmiSweeper& sweeper, tagBORDERLESS_PRINT_EX* children, uint32_t count) {
  tagPRINT_COLOR_MODE_EX holder{};
  holder.pEntries = children;
  holder.count = count;
  sweeper.ReleasePrintColorModeEx(&holder);
}

// The same for the next level down; parseLevelEx picks the overload by its child type.
void releaseChildren(CHmiSweeper& sweeper, tagPRINT_PURPOSE_EX* children, uint32_t count) {
  tagBORDERLESS_PRINT_EX holder{};
  holder.pEntries = children;
  holder.count = count;
  sweeper.ReleaseBorderlessPrintEx(&holder);
}

// These overloads let one template fill two record types whose fields have different names. The
// entry takes over the children array, so the caller must not release it afterwards.
void storeLevel(tagPRINT_COLOR_MODE_EX* entry, uint16_t type, uint16_t bits, uint16_t defaultBits,
                tagBORDERLESS_PRINT_EX* children, uint32_t count) {
  entry->type = type;
  entry->borderless = bits;
  entry->defaultBorderless = defaultBits;
  entry->count = count;
  entry->pEntries = children;
}

// Here the bit sets describe print purposes, the settings of the next level down.
void storeLevel(tagBORDERLESS_PRINT_EX* entry, uint16_t type, uint16_t bits, uint16_t defaultBits,
                tagPRINT_PURPOSE_EX* children, uint32_t count) {
  entry->type = type;
  entry->purposes = bits;
  entry->defaultPurpose = defaultBits;
  entry->count = count;
  entry->pEntries = children;
}

}  // namespace

// Splits the element's text into a calloc array of strdup copies and points pDefault at the entry
// named by the "default" attribute. *list is written only on success, so a caller has nothing from
// a failed call to release.
unsigned CHmiParser::ParseStringList(const void* element, tagPM_STRING_LIST* list,
                                     bool unconstrainedAllowed) const {
  if (!m_pXml || !list) return kParameterError;
  char* raw = nullptr;
  if (m_pXml->GetElementValueString(element, &raw) != 0) return kInvalid;
  const std::string text = raw;
  // The wrapper's buffer is a new[] array; it is copied and released at once, so the returns below
  // need not care about it.
  delete[] raw;
  // "unconstrained" in any letter case becomes an empty list, and the default attribute is not
  // read. Where it is not allowed, the word is kept as an ordinary list entry.
  if (unconstrainedAllowed && strcasecmp(text.c_str(), "unconstrained") == 0) {
    *list = {};
    return kDone;
  }
  std::string defaultText;
  if (unsigned status = GetAttributeValue(element, "default", defaultText);
      status != kDone && status != kAbsent) {
    return kInvalid;
  }
  std::vector<std::string> fields;
  admbase::split(text, ',', fields);
  CHmiSweeper sweeper;
  tagPM_STRING_LIST built{};
  built.ppStrings = static_cast<char**>(std::calloc(fields.size(), sizeof(char*)));
  if (!built.ppStrings) {
    COMLOG_E(kNoMemory, "calloc() failed.");
    return kNoMemory;
  }
  for (const std::string& field : fields) {
    char* copy = duplicate(field);
    if (!copy) {
      sweeper.ReleaseStringList(&built);
      return kNoMemory;
    }
    // The count grows only after a copy is stored, so a release halfway through sees exactly the
    // strings that exist.
    built.ppStrings[built.count++] = copy;
  }
  if (!defaultText.empty()) {
    for (uint32_t i = 0; i < built.count; ++i) {
      // pDefault borrows a string of the list and is not a copy of its own. With the text "A4,A3"
      // and the default "a3" it equals ppStrings[1]; if several entries match, the last one wins.
      if (strcasecmp(built.ppStrings[i], defaultText.c_str()) == 0) built.pDefault = built.ppStrings[i];
    }
    // A default that is not in the list is only logged; the list is still accepted, with a null
    // pDefault.
    if (!built.pDefault) {
      COMLOG_E(0, "found no default string [%s] in the list [%s].", defaultText.c_str(), text.c_str());
    }
  }
  *list = built;
  return kDone;
}

// Shared reader for the colour mode and borderless levels: the element's own type, the bits and
// default of the settings below it, then one child record per child element through parseChild.
// For a colour mode listing "OFF,ON" with default "OFF", bits becomes 3 and defaultBits 1. The
// entry is written at the very end, so it stays as it was on any failure.
template <class Entry, class Child>
unsigned CHmiParser::parseLevelEx(const void* element, Entry* entry, const LevelNames& names,
                                  unsigned (CHmiParser::*parseChild)(const void*, Child*) const,
                                  const char* failure) const {
  if (!entry) return kParameterError;
  std::string text;
  unsigned short type = 0, bits = 0;
  uint16_t defaultBits = 0;
  if (GetAttributeValue(element, "type", text) != kDone) return kInvalid;
  names.typeMap.ConvertStringToInt(text, type, nullptr);
  if (GetElementValueInElementByXPath(element, names.availableName, text) != kDone) return kInvalid;
  names.listMap.ConvertStringToInt(text, bits, nullptr);
  const std::string defaultPath = std::string(names.availableName) + "/@default";
  // Drops the list just read, so it cannot be mistaken for the default.
  text.clear();
  const unsigned defaultStatus = GetAttributeValueInElementByXPath(element, defaultPath.c_str(), text);
  if (!optionalDefault(defaultStatus, text, names.listMap, &defaultBits)) return kInvalid;

  ScopedNodeList children(*this);
  // An absent child also ends here, so each level needs at least one element below it.
  if (GetNodesInElement(element, names.childName, children.nodes, children.count) != kDone) return kInvalid;
  CHmiSweeper sweeper;
  // The zeroed memory matters for the cleanup: entries not reached yet look empty.
  auto* built = static_cast<Child*>(std::calloc(children.count, sizeof(Child)));
  unsigned result = kDone;
  if (!built) {
    COMLOG_E(kNoMemory, "calloc() failed.");
    result = kNoMemory;
  }
  // Stops at the first failure. The parsers below store into their entry only on success, so the
  // failing entry is still zero as well.
  for (unsigned long i = 0; built && i < children.count && result == kDone; ++i) {
    result = (this->*parseChild)(children.nodes[i], &built[i]);
  }
  if (result != kDone) {
    COMLOG_E(result, "%s", failure);
    // Passes the full count, which is fine because the unread entries are zeroed.
    if (built) releaseChildren(sweeper, built, static_cast<uint32_t>(children.count));
    return result;
  }
  storeLevel(entry, type, bits, defaultBits, built, static_cast<uint32_t>(children.count));
  return kDone;
}

// Top of the chain: each colour mode reads its borderless elements, and each of those reads its
// purposes. The two maps are named locals because LevelNames holds only references to them, which
// must stay valid during the call.
unsigned CHmiParser::ParsePrintColorModeEx(const void* element, tagPRINT_COLOR_MODE_EX* entry) const {
  const CPrintColorModeParam types;
  const CBorderlessPrintParam list;
  return parseLevelEx(element, entry, {types, "availableborderlessprint", list, "borderlessprint", false},
                      &CHmiParser::ParseBorderlessPrintEx,
                      "an error occurred in CHmiParser::ParsePrintColorModeEx.");
}

// The middle level: its own type uses the borderless names, its list the purpose names.
unsigned CHmiParser::ParseBorderlessPrintEx(const void* element, tagBORDERLESS_PRINT_EX* entry) const {
  const CBorderlessPrintParam types;
  const CPrintPurposeParam list;
  return parseLevelEx(element, entry, {types, "availableprint_purpose", list, "print_purpose", false},
                      &CHmiParser::ParsePrintPurposeEx,
                      "an error occurred in CHmiParser::ParseBorderlessPrintEx.");
}

// Does not use parseLevelEx, because a purpose holds string lists and four kinds of quality lists
// instead of one kind of child. Everything is collected in a zeroed local record, which is copied
// to the entry on success or released on failure.
unsigned CHmiParser::ParsePrintPurposeEx(const void* element, tagPRINT_PURPOSE_EX* entry) const {
  if (!entry) return kParameterError;
  CHmiSweeper sweeper;
  tagPRINT_PURPOSE_EX built{};
  // The steps sit in a lambda so that every early return passes through the one cleanup below.
  auto parse = [&]() -> unsigned {
    std::string text;
    if (GetAttributeValue(element, "type", text) != kDone) return kInvalid;
    unsigned short type = 0;
    CPrintPurposeParam().ConvertStringToInt(text, type, nullptr);
    built.type = type;
    uint64_t flags = 0;
    if (GetElementValueInElementByXPath(element, "operationflag", text) != kDone ||
        !hexadecimal(text, &flags)) {
      return kInvalid;
    }
    built.operationFlag = flags;
    struct ListSpec {
      const char* name;
      tagPM_STRING_LIST* list;
      bool required;
    };
    const ListSpec lists[] = {{"availablecartridge", &built.cartridges, true},
                              {"availableduplexprint", &built.duplexPrint, true},
                              {"availableAppPostcardMedia", &built.appPostcardMedia, false},
                              {"availableHagakiAutoDuplexMode", &built.hagakiAutoDuplexMode, false}};
    for (const ListSpec& spec : lists) {
      ScopedNodeList found(*this);
      const unsigned status = GetNodesInElement(element, spec.name, found.nodes, found.count);
      // A missing optional list keeps its zeroed, empty value; a missing required one falls
      // through to kInvalid.
      if (status == kAbsent && !spec.required) continue;
      if (status != kDone) return kInvalid;
      // Only the first element of the name is read; further ones are ignored.
      if (unsigned parsed = ParseStringList(found.nodes[0], spec.list, false); parsed != kDone) return parsed;
    }
    struct QualitySpec {
      const char* entryName;
      const char* availableName;
      tagPM_PRINTQUALITY_LIST* list;
    };
    const QualitySpec qualities[] = {
        {"printquality_rgb", "availableprintquality_rgb", &built.rgb},
        {"printquality_cmyk_1DLUT", "availableprintquality_cmyk_1DLUT", &built.cmyk1DLut},
        {"printquality_cmyk_4DLUT", "availableprintquality_cmyk_4DLUT", &built.cmyk4DLut},
        {"printquality_index", "availableprintquality_index", &built.index}};
    for (const QualitySpec& spec : qualities) {
      const unsigned status = ParsePrintQualityList(element, spec.entryName, spec.availableName, spec.list);
      // kNothing means that the purpose has no list of this kind, which leaves the record's list
      // empty and is not an error.
      if (status != kDone && status != kNothing) return status;
    }
    return kDone;
  };
  const unsigned result = parse();
  if (result != kDone) {
    COMLOG_E(result, "an error occurred in CHmiParser::ParsePrintPurposeEx.");
    // Can run at whatever step the parsing stopped, since fields not reached are still zero.
    sweeper.ReleasePrintPurposeEx(&built);
    return result;
  }
  *entry = built;
  return kDone;
}

// Reads the list of quality names and the quality elements, and requires their numbers to agree.
// With the text "1,3,9" the bits are 5 and recognised is 2, because "9" is not in the map, so
// exactly two entryName elements must follow.
unsigned CHmiParser::ParsePrintQualityList(const void* element, const char* entryName,
                                           const char* availableName, tagPM_PRINTQUALITY_LIST* list) const {
  if (!entryName || !availableName || !list) return kParameterError;
  std::string text;
  if (unsigned status = GetElementValueInElementByXPath(element, availableName, text); status != kDone) {
    return status == kAbsent ? kNothing : kInvalid;
  }
  const CPrintQualityParam map;
  unsigned short bits = 0;
  unsigned int recognised = 0;
  map.ConvertStringToInt(text, bits, &recognised);
  const std::string defaultPath = std::string(availableName) + "/@default";
  std::string defaultText;
  uint16_t defaultBits = 0;
  const unsigned defaultStatus = GetAttributeValueInElementByXPath(element, defaultPath.c_str(), defaultText);
  if (!optionalDefault(defaultStatus, defaultText, map, &defaultBits)) return kInvalid;

  CHmiSweeper sweeper;
  tagPM_PRINTQUALITY_LIST built{};
  built.qualities = bits;
  built.defaultQuality = defaultBits;
  // Without a recognised name nothing is allocated and pEntries stays null.
  if (recognised != 0) {
    built.pEntries = static_cast<tagPRINT_QUALITY_EX*>(std::calloc(recognised, sizeof(tagPRINT_QUALITY_EX)));
    if (!built.pEntries) {
      COMLOG_E(kNoMemory, "calloc() failed.");
      return kNoMemory;
    }
  }
  // Set before any entry is parsed, so a release after a failure covers the whole array, unread
  // entries included.
  built.count = recognised;
  ScopedNodeList children(*this);
  unsigned result =
      GetNodesInElement(element, entryName, children.nodes, children.count) == kDone ? kDone : kInvalid;
  // Has to come before the loop: the array has room for recognised entries, while the loop runs to
  // children.count and would otherwise write past its end.
  if (result == kDone && children.count != recognised) {
    COMLOG_E(kInvalid, "the number of elements is unjust. [%s]", entryName);
    result = kInvalid;
  }
  for (unsigned long i = 0; result == kDone && i < children.count; ++i) {
    // The element at position i fills entry i, so the entries follow the order of the elements in
    // the document and not that of the names in the list.
    result = ParsePrintQualityEx(children.nodes[i], &built.pEntries[i]);
  }
  if (result != kDone) {
    COMLOG_E(result, "an error occurred in CHmiParser::ParsePrintQualityList.");
    // Releases the entries parsed so far together with the array.
    sweeper.ReleasePrintQualityList(&built);
    return result;
  }
  *list = built;
  return kDone;
}

// Reads one quality element into a local record, with the same single cleanup as
// ParsePrintPurposeEx. The resolutions, flags and "bit" are required; the output_icc text, the
// clear coat and the filter id may be absent.
unsigned CHmiParser::ParsePrintQualityEx(const void* element, tagPRINT_QUALITY_EX* entry) const {
  if (!entry) return kParameterError;
  CHmiSweeper sweeper;
  tagPRINT_QUALITY_EX built{};
  auto parse = [&]() -> unsigned {
    const CResolutionParam resolutions;
    const CClearCoat clearCoats;
    std::string text, threePosition, filterId;
    unsigned short value = 0;
    unsigned int recognised = 0;
    if (GetAttributeValue(element, "type", text) != kDone) return kInvalid;
    CPrintQualityParam().ConvertStringToInt(text, value, nullptr);
    built.type = value;
    // Read here but stored only at the end, where it shares a block with the filter id.
    if (unsigned status = GetAttributeValue(element, "threeposition", threePosition);
        status != kDone && status != kAbsent) {
      COMLOG_E(kInvalid, "failed to get the value of %s attribute.", "threeposition");
      return kInvalid;
    }
    uint64_t flags = 0;
    if (GetElementValueInElementByXPath(element, "operationflag", text) != kDone ||
        !hexadecimal(text, &flags)) {
      return kInvalid;
    }
    built.operationFlag = flags;
    if (GetElementValueInElementByXPath(element, "availableresolution", text) != kDone) return kInvalid;
    // Keeps both the bits and the number of names: "300,1200" gives 5 and a count of 2.
    resolutions.ConvertStringToInt(text, value, &recognised);
    built.resolutions = value;
    built.resolutionCount = recognised;
    uint16_t defaultBits = 0;
    text.clear();
    if (!optionalDefault(GetAttributeValueInElementByXPath(element, "availableresolution/@default", text),
                         text, resolutions, &defaultBits)) {
      return kInvalid;
    }
    built.defaultResolution = defaultBits;
    if (unsigned status = GetElementValueInElementByXPath(element, "output_icc", text); status == kDone) {
      // Stored in the record at once, so a later failure releases it; if the element is absent the
      // pointer stays null.
      built.pOutputIcc = duplicate(text);
      if (!built.pOutputIcc) return kNoMemory;
    } else if (status != kAbsent) {
      return kInvalid;
    }
    if (unsigned status = GetElementValueInElementByXPath(element, "availableclearcoat", text);
        status == kDone) {
      clearCoats.ConvertStringToInt(text, value, &recognised);
      built.clearCoats = value;
      built.clearCoatCount = recognised;
      // The variable still holds the resolution default, and optionalDefault does not touch it
      // when the attribute is absent, so it must be cleared or that value would leak into the
      // clear coat.
      defaultBits = 0;
      text.clear();
      if (!optionalDefault(GetAttributeValueInElementByXPath(element, "availableclearcoat/@default", text),
                           text, clearCoats, &defaultBits)) {
        return kInvalid;
      }
      built.defaultClearCoat = defaultBits;
    } else if (status != kAbsent) {
      return kInvalid;
    }
    uint32_t bit = 0;
    if (GetElementValueInElementByXPath(element, "bit", text) != kDone) return kInvalid;
    if (!admbase::string10_to_uint32(text.c_str(), &bit)) {
      COMLOG_E(kInvalid, "admbase::string10_to_uint32() failed. [%s]", text.c_str());
      return kInvalid;
    }
    // Only the low 16 bits are kept, as the field is 16 bits wide.
    built.bit = static_cast<uint16_t>(bit & 0xFFFF);
    if (unsigned status = GetElementValueInElementByXPath(element, "app_filter_id", filterId);
        status != kDone && status != kAbsent) {
      COMLOG_E(kInvalid, "failed to get the value of %s element.", "app_filter_id");
      return kInvalid;
    }
    // "<filter id>\0<three-position text>\0\0"
    const size_t blockSize = filterId.size() + threePosition.size() + 3;
    auto* block = static_cast<char*>(std::calloc(blockSize, 1));
    if (!block) {
      COMLOG_E(kNoMemory, "calloc() failed.");
      return kNoMemory;
    }
    std::memcpy(block, filterId.c_str(), filterId.size() + 1);
    // Writes the second text with its own NUL and stops one byte before the end; the closing NUL
    // is already there from calloc.
    std::memcpy(block + filterId.size() + 1, threePosition.c_str(), threePosition.size() + 1);
    built.pAppFilterId = block;
    return kDone;
  };
  const unsigned result = parse();
  if (result != kDone) {
    COMLOG_E(result, "an error occurred in CHmiParser::ParsePrintQualityEx.");
    sweeper.ReleasePrintQualityEx(&built);
    return result;
  }
  *entry = built;
  return kDone;
}

// Opens the document, reads the medium's own fields and then the colour mode tree into a local
// record. The caller's record is written only when both steps succeeded, and then owns all the
// allocations.
unsigned CHmiParser::GetDataFromFileEx(const char* path, tagHMI_DATA_EX* data) const {
  if (!path || !data || !m_pXml) return kParameterError;
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kHmiBound);
  if (!doc.get()) return doc.refused() ? kNoDocument : kInvalid;
  CHmiSweeper sweeper;
  tagHMI_DATA_EX built{};
  // Declared after doc, so the node handles are released before the document they belong to.
  ScopedNodeList modes(*this);
  auto parse = [&]() -> unsigned {
    if (const unsigned status = ParseMediumFieldsEx(doc.get(), &built); status != kDone) return status;
    if (const unsigned status = ParsePrintColorModesEx(doc.get(), path, modes, &built); status != kDone)
      return status;
    built.reserved = 0;
    return kDone;
  };
  const unsigned result = parse();
  if (result != kDone) {
    COMLOG_E(result, "an error occurred in CHmiParser::GetDataFromFileEx.");
    // Frees what the local record points to; the record itself lives on the stack.
    sweeper.ReleaseHmiDataEx(&built);
    return result;
  }
  *data = built;
  return kDone;
}

// The medium's flags, versions, category, lists and print area.
unsigned CHmiParser::ParseMediumFieldsEx(const void* doc, tagHMI_DATA_EX* built) const {
  built->version = 2;
  std::string text;
  uint64_t flags = 0;
  if (GetElementValueByXPath(doc, "/medium/operationflag", text) != kDone || !hexadecimal(text, &flags)) {
    return kInvalid;
  }
  built->operationFlag = flags;
  if (GetElementValueByXPath(doc, "/medium/format_version", text) != kDone) return kInvalid;
  // Goes straight into the caller's record, so a failure in a later step needs no cleanup here:
  // GetDataFromFileEx releases the whole record.
  if (!(built->pFormatVersion = duplicate(text))) return kNoMemory;
  if (GetElementValueByXPath(doc, "/medium/medium_category", text) != kDone) return kInvalid;
  if (!(built->pMediumCategory = duplicate(text))) return kNoMemory;

  // The first element of each list; an optional one may be absent.
  auto readList = [&](const char* xpath, tagPM_STRING_LIST* list, bool unconstrainedAllowed,
                      bool required) -> unsigned {
    ScopedNodeList found(*this);
    const unsigned status = GetNodes(doc, xpath, found.nodes, found.count);
    // Success with nothing stored: the list keeps the empty value of the zeroed record.
    if (status == kAbsent && !required) return kDone;
    if (status != kDone) return kInvalid;
    return ParseStringList(found.nodes[0], list, unconstrainedAllowed);
  };
  if (unsigned status = readList("/medium/availableinputbinid", &built->inputBinIds, false, true);
      status != kDone) {
    return status;
  }
  // The two paper size lists may say "unconstrained", which gives an empty list, but the element
  // itself must be present.
  if (unsigned status = readList("/medium/unsupported_papersize", &built->unsupportedPaperSizes, true, true);
      status != kDone) {
    return status;
  }
  if (unsigned status =
          readList("/medium/recommended_papersize_25mmmargin", &built->recommendedPaperSizes25mm, true, true);
      status != kDone) {
    return status;
  }
  if (GetElementValueByXPath(doc, "/medium/printarea", text) != kDone) return kInvalid;
  // "unconstrained" leaves the four values at 0; any other text must have exactly four decimal
  // fields.
  if (strcasecmp(text.c_str(), "unconstrained") != 0) {
    std::vector<std::string> fields;
    admbase::split(text, ',', fields);
    if (fields.size() != 4) {
      COMLOG_E(kInvalid, "the number of the element value is unjust. [%s]", text.c_str());
      return kInvalid;
    }
    // The numbers are converted into a local array first, so one bad field leaves all four values
    // of the record unchanged.
    uint32_t area[4] = {};
    for (size_t i = 0; i < 4; ++i) {
      if (!admbase::string10_to_uint32(fields[i].c_str(), &area[i])) {
        COMLOG_E(kInvalid, "admbase::string10_to_uint32() failed. [%s]", fields[i].c_str());
        return kInvalid;
      }
    }
    // Stored out of their textual order.
    built->printAreaFirst = area[0];
    built->printAreaSecond = area[1];
    built->printAreaThird = area[2];
    built->printAreaFourth = area[3];
  }
  if (unsigned status = readList("/medium/bk_ink_type", &built->blackInkTypes, false, false);
      status != kDone) {
    return status;
  }
  return kDone;
}

// The available colour modes with their default, and each colour mode's record.
unsigned CHmiParser::ParsePrintColorModesEx(const void* doc, const char* path, ScopedNodeList& modes,
                                            tagHMI_DATA_EX* built) const {
  // Works directly on the caller's record: the array is attached before its entries are read, so
  // GetDataFromFileEx can release whatever was built.
  const CPrintColorModeParam colors;
  std::string text;
  if (GetElementValueByXPath(doc, "/medium/availableprintcolormode", text) != kDone) return kInvalid;
  unsigned short colorBits = 0;
  colors.ConvertStringToInt(text, colorBits, nullptr);
  built->printColorModes = colorBits;
  uint16_t defaultColor = 0;
  text.clear();
  // Relies on defaultColor being 0 and text being cleared above, so a missing default is stored as
  // 0.
  if (!optionalDefault(GetAttributeValueByXPath(doc, "/medium/availableprintcolormode/@default", text), text,
                       colors, &defaultColor)) {
    return kInvalid;
  }
  built->defaultPrintColorMode = defaultColor;

  // The number of elements is checked against the bound before it is used as an allocation size.
  // The check runs only if the nodes were read, since || stops at the first true operand.
  if (GetNodes(doc, "/medium/printcolormode", modes.nodes, modes.count) != kDone ||
      !velmora::pipsmedia::withinItemBound(velmora::pipsmedia::kHmiBound, path, modes.count)) {
    return kInvalid;
  }
  built->pPrintColorModes =
      static_cast<tagPRINT_COLOR_MODE_EX*>(std::calloc(modes.count, sizeof(tagPRINT_COLOR_MODE_EX)));
  if (!built->pPrintColorModes) {
    COMLOG_E(kNoMemory, "calloc() failed.");
    return kNoMemory;
  }
  // Set before the loop, so a failure midway still releases every entry; those not read yet are
  // zeroed by calloc.
  built->printColorModeCount = static_cast<uint32_t>(modes.count);
  for (unsigned long i = 0; i < modes.count; ++i) {
    if (unsigned parsed = ParsePrintColorModeEx(modes.nodes[i], &built->pPrintColorModes[i]);
        parsed != kDone) {
      return parsed;
    }
  }
  return kDone;
}
