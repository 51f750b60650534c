/*
 * Turns the answers to a status request into the records of a tagPPStatusInfo. findStatusNodes
 * goes first: it walks the answers once and gathers the wanted elements in a StatusNodes, which
 * the get_ methods then read instead of searching again. Its requested mask must cover the items
 * read later, since an item left out looks like an absent one. The nodes point into the filter's
 * answers, so the filter must outlive their use. The list methods attach a zeroed array to the
 * record before filling it, so that after a failure the texts copied so far can still be reached
 * through the record.
 */
#include "status_filter.h"

#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <type_traits>

#include "value_lists.h"

using velmora::pipsprint::readOptionalText;
using velmora::pipsprint::readOptionalUnsigned;

namespace {

constexpr const char* STATUS = "qolt:status";
constexpr const char* DETAIL_LIST = "qolt:status_detail_list";
constexpr const char* MARKER_INFO = "qolt:marker_info";
constexpr const char* INPUTBIN_STATUS = "qolt:inputbin_status";
constexpr const char* ITEM = "qolt:item";

// Copies of every "qolt:color" below the item's first "qolt:additional_info".
unsigned readAdditionalInk(unsigned index, const tagXmlElemKeyValue* item, tagPPStatusDetailListItem* entry) {
  // Only the first "qolt:additional_info" counts. Having none, or one without colors, is a success
  // that leaves the entry's ink list null and its number 0.
  std::vector<const tagXmlElemKeyValue*> infos =
      CPipicoKeyValueParser::GetElement(item, "qolt:additional_info");
  COMLOG_D(0, "(%u)%s num = %d", index, "qolt:additional_info", static_cast<int>(infos.size()));
  if (infos.empty()) return 0;
  std::vector<const tagXmlElemKeyValue*> colors =
      CPipicoKeyValueParser::GetElement(infos.front(), "qolt:color");
  COMLOG_D(0, "(%u)%s num = %d", index, "qolt:color", static_cast<int>(colors.size()));
  if (colors.empty()) return 0;
  if (colors.size() > UINT32_MAX) return 8;
  // Zeroed, so slots after a failed copy are null.
  char** inks = new (std::nothrow) char*[colors.size()]();
  if (!inks) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  // Linked to the entry before the copies are made, so a failure midway does not lose the array.
  entry->ppAdditionalInk = inks;
  entry->additionalInkNum = static_cast<uint32_t>(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    if (velmora::pipsprint::copyText(velmora::pipsprint::nodeText(colors[i]), &inks[i]) != 0) return 7;
  }
  return 0;
}

// The first element of each name in an item's subtree, as a look-up by name finds it, all found in
// one walk of the item.
template <size_t N>
struct ItemFields {
  // One walk can seek no more than kMaxNames names, so a field table that is too long fails to
  // compile.
  static_assert(N <= ElementNamesWalk::kMaxNames);
  ItemFields(const tagXmlElemKeyValue* item, const char* const (&fieldNames)[N]) : names(fieldNames) {
    CPipicoKeyValueParser::GetFirstElements(item, names, N, found);
  }
  // A reference to the caller's table, which therefore has to outlive this object. The tables used
  // here have static storage.
  const char* const (&names)[N];
  const tagXmlElemKeyValue* found[N];

  unsigned text(size_t field, char** out) const {
    return velmora::pipsprint::readFoundText(names[field], found[field], out);
  }
  template <class Number>
  unsigned number(size_t field, PPNumberForm form, Number* out) const {
    // The two readers take different pointer types, so the branch is chosen at compile time by the
    // signedness of Number: an int32_t goes to readFoundSigned, a uint32_t to readFoundUnsigned.
    if constexpr (std::is_signed_v<Number>)
      return velmora::pipsprint::readFoundSigned(names[field], found[field], form, out);
    else
      return velmora::pipsprint::readFoundUnsigned(names[field], found[field], form, out);
  }
  // The text of the field, "" when it is absent or has none.
  std::string plainText(size_t field) const {
    return found[field] ? velmora::pipsprint::nodeText(found[field]) : "";
  }
};

// The values index kDetailFields, so both must keep the same order.
enum DetailField { kSummary, kSeverity, kErrorCode, kSuffixCode };
constexpr const char* kDetailFields[] = {"qolt:summary", "qolt:severity", "qolt:error_code",
                                         "qolt:suffix_code"};

// The entries are packed, so every field is read into a local and then stored.
unsigned readDetailItem(unsigned index, const tagXmlElemKeyValue* item, tagPPStatusDetailListItem* entry) {
  uint32_t itemId = 0, severity = 0, errorCode = 0, suffixCode = 0;
  char* summary = nullptr;
  const ItemFields fields(item, kDetailFields);
  // After the first failure r stays non-zero and the remaining reads are skipped, while the stores
  // still run, so fields not reached become 0.
  unsigned r = fields.text(kSummary, &summary);
  // Stored whatever r is, so that the copy belongs to the entry before a later step can fail.
  entry->pSummary = summary;
  // The id is an attribute of the item itself, not an element below it, so it is not part of the
  // walk in ItemFields.
  if (r == 0) r = readOptionalUnsigned("id", item, PP_NUM_UNSIGNED_DECIMAL, true, &itemId);
  // Severity and error code are read as hexadecimal, the suffix code as decimal: the text "10"
  // gives 16 for the first two and 10 for the last.
  if (r == 0) r = fields.number(kSeverity, PP_NUM_UNSIGNED_HEX, &severity);
  if (r == 0) r = fields.number(kErrorCode, PP_NUM_UNSIGNED_HEX, &errorCode);
  if (r == 0) r = fields.number(kSuffixCode, PP_NUM_UNSIGNED_DECIMAL, &suffixCode);
  entry->itemId = itemId;
  entry->severity = severity;
  entry->errorCode = errorCode;
  entry->suffixCode = suffixCode;
  if (r == 0) r = readAdditionalInk(index, item, entry);
  return r;
}

// Indexes kMarkerFields, so a new field needs its place in both.
enum MarkerField { kModel, kColor, kIcon, kTca, kCapacity, kLevel, kOrder };
constexpr const char* kMarkerFields[] = {"qolt:model",    "qolt:color", "qolt:icon", "vzq:tca",
                                         "qolt:capacity", "qolt:level", "qolt:order"};

unsigned readMarkerItem(const tagXmlElemKeyValue* ink, tagPPMarkerInfoItem* entry) {
  uint32_t capacity = 0, order = 0;
  int32_t level = 0;
  char *model = nullptr, *color = nullptr, *icon = nullptr, *tca = nullptr;
  const ItemFields fields(ink, kMarkerFields);
  unsigned r = fields.text(kModel, &model);
  if (r == 0) r = fields.text(kColor, &color);
  if (r == 0) r = fields.text(kIcon, &icon);
  if (r == 0) r = fields.text(kTca, &tca);
  // The four texts are stored before the numbers are read. If reading the icon fails, the model
  // and color copies still reach the entry.
  entry->pModel = model;
  entry->pColor = color;
  entry->pIcon = icon;
  entry->pTca = tca;
  if (r == 0) r = fields.number(kCapacity, PP_NUM_UNSIGNED_DECIMAL, &capacity);
  // Level is the one signed number of a marker, so a negative value is kept as such.
  if (r == 0) r = fields.number(kLevel, PP_NUM_SIGNED_DECIMAL, &level);
  if (r == 0) r = fields.number(kOrder, PP_NUM_UNSIGNED_DECIMAL, &order);
  entry->capacity = capacity;
  entry->level = level;
  entry->order = order;
  return r;
}

// Indexes kInputbinFields in the same order.
enum InputbinField { kDetection, kPosition, kOrientation, kLingerPercent, kLingerLength };
constexpr const char* kInputbinFields[] = {"qolt:detection", "qolt:position", "qolt:detected_orientation",
                                           "qolt:linger_percent", "qolt:linger_length"};

unsigned readInputbinItem(const tagXmlElemKeyValue* item, tagPPInputbinStatusItem* entry) {
  int32_t lingerPercent = 0, lingerLength = 0;
  char *bin = nullptr, *detectionPosition = nullptr, *orientation = nullptr;
  // The bin name is an attribute of the item, so it is read directly and not through ItemFields.
  unsigned r = readOptionalText("physicalinputbin", item, &bin, true);
  // Stored at once: building the detection texts below may throw, and the record's release must
  // still find the copy.
  entry->pPhysicalInputbin = bin;
  const ItemFields fields(item, kInputbinFields);
  // Detection and position are joined into one text. An absent one takes part as an empty text
  // instead of failing the item.
  if (r == 0) r = join_strings(fields.plainText(kDetection), fields.plainText(kPosition), &detectionPosition);
  entry->pDetectionPosition = detectionPosition;
  if (r == 0) r = fields.text(kOrientation, &orientation);
  entry->pDetectedOrientation = orientation;
  // Both linger values are signed, and stay 0 when absent or when an earlier read failed.
  if (r == 0) r = fields.number(kLingerPercent, PP_NUM_SIGNED_DECIMAL, &lingerPercent);
  if (r == 0) r = fields.number(kLingerLength, PP_NUM_SIGNED_DECIMAL, &lingerLength);
  entry->lingerPercent = lingerPercent;
  entry->lingerLength = lingerLength;
  return r;
}

}  // namespace

// The names findStatusNodes seeks, in the order of StatusNodes.
enum StatusName {
  // This order also governs kStatusNames, kStatusNameItems and the firsts array in
  // findStatusNodes. The two paper type names must stay behind the four single elements, because
  // the index alone decides how a match is stored.
  kStatusName,
  kDetailListName,
  kMarkerInfoName,
  kInputbinStatusName,
  kPaperTypeName,
  kCustomPaperTypeName
};
constexpr const char* kStatusNames[] = {STATUS,
                                        DETAIL_LIST,
                                        MARKER_INFO,
                                        INPUTBIN_STATUS,
                                        "qolt:currentpapertype",
                                        "qolt:current_custom_papertype"};

// The item each name is read for, in the order of kStatusNames.
constexpr unsigned int kStatusNameItems[] = {
    PP_GET_STATUS_STATUS,         PP_GET_STATUS_STATUSDETAILLIST, PP_GET_STATUS_MARKERINFO,
    PP_GET_STATUS_INPUTBINSTATUS, PP_GET_STATUS_CURRENTPAPERTYPE, PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE};

static_assert(std::size(kStatusNames) <= ElementNamesWalk::kMaxNames);
// Catches a name added without its item flag, but not two tables in different order.
static_assert(std::size(kStatusNameItems) == std::size(kStatusNames));

// Collects the first status, detail list, marker info and input bin status elements of all
// answers, and every paper type element of the first answer. Elements that are not requested or
// not found stay null or empty.
StatusNodes CResponsePrintGetStatusFilter::findStatusNodes(unsigned int requested) const {
  StatusNodes nodes;
  // Lets findListItems tell a missing answer (1) from a missing element (10).
  nodes.answered = getResponse(0) != nullptr;
  const tagXmlElemKeyValue** firsts[] = {&nodes.status, &nodes.detailList, &nodes.markerInfo,
                                         &nodes.inputbinStatus};
  ElementNamesWalk sought(kStatusNames, std::size(kStatusNames));
  // An item not asked for is not looked for: a status poll stops at the status element.
  for (size_t k = 0; k < std::size(kStatusNameItems); ++k)
    if (!(requested & kStatusNameItems[k])) sought.seek(k, false);
  const ElementNamesWalk::Matched matched = [&](size_t index, const tagXmlElemKeyValue* node) {
    // Indexes 0 to 3 are the single elements. Returning false ends the search for that name, so
    // the first match is kept.
    if (index < std::size(firsts)) {
      *firsts[index] = node;
      return false;
    }
    (index == kPaperTypeName ? nodes.paperTypes : nodes.customPaperTypes).push_back(node);
    // Paper types may occur several times, so the name stays sought and each match is appended.
    return true;
  };
  bool walked = true;
  const size_t count = getResponseCount();
  // Ends early once no name is left to seek, so later answers are not walked for nothing.
  for (size_t i = 0; i < count && walked && !sought.done(); ++i) {
    if (i == 1) {  // the paper types are those of the first answer
      sought.seek(kPaperTypeName, false);
      sought.seek(kCustomPaperTypeName, false);
    }
    const tagCmdSpec* answer = getResponse(i);
    // An answer without parameters is passed over and the walk goes on with the next.
    if (answer->pParamSet == nullptr) continue;
    for (uint32_t j = 0; j < answer->paramSetNum && walked; ++j)
      walked = sought.walk(&answer->pParamSet[j], matched);
  }
  // If a walk returns false, the nodes gathered so far are dropped rather than returned half
  // complete. Only answered is carried over, so the lists then report 10 and the status 8.
  if (walked) return nodes;
  StatusNodes none;
  none.answered = nodes.answered;
  return none;
}

// Common start of the three list methods. Returns 1 without an answer, 10 when there is nothing to
// list, 8 when the number would not fit the record's 32-bit count, and fills items only after the
// list has proved present and not blank.
unsigned CResponsePrintGetStatusFilter::findListItems(const StatusNodes& nodes,
                                                      const tagXmlElemKeyValue* list, const char* listName,
                                                      const char* itemName, bool logUnknown,
                                                      std::vector<const tagXmlElemKeyValue*>* items) {
  if (!nodes.answered) {
    if (logUnknown) COMLOG_E(1, "%s = %s", listName, "unknown err");
    return 1;
  }
  if (!list) {
    COMLOG_D(10, "%s = %s", listName, "not found");
    return 10;
  }
  // A blank list and a list without items both count as absent.
  if (CPipicoKeyValueParser::IsBlankNode(list)) {
    COMLOG_D(10, "%s is blank", listName);
    return 10;
  }
  *items = CPipicoKeyValueParser::GetElement(list, itemName);
  if (items->empty()) {
    COMLOG_D(10, "%s = %s", itemName, "not found");
    return 10;
  }
  if (items->size() > UINT32_MAX) return 8;
  return 0;
}

// An absent status gives 8, unlike the 10 of the lists, and an empty one gives 11. In both cases
// info->pStatus is left as it was.
unsigned CResponsePrintGetStatusFilter::get_status(const StatusNodes& nodes, tagPPStatusInfo* info) const {
  if (!info) return 6;
  // nodeText never returns null, so a null text here can only mean that the element is absent.
  const char* text = nodes.status ? velmora::pipsprint::nodeText(nodes.status) : nullptr;
  if (!text) {
    COMLOG_E(8, "%s = %s", STATUS, "not found");
    return 8;
  }
  if (text[0] == '\0') return 11;
  COMLOG_D(0, "%s = %s", STATUS, text);
  char* copy = nullptr;
  const unsigned r = velmora::pipsprint::copyText(text, &copy);
  info->pStatus = copy;
  return r;
}

// The first item that cannot be read ends the list with its code. If the second of three fails,
// statusDetailListNum is still 3 and the third entry is all zero.
unsigned CResponsePrintGetStatusFilter::get_status_detail_list(const StatusNodes& nodes,
                                                               tagPPStatusInfo* info) const {
  if (!info) return 6;
  std::vector<const tagXmlElemKeyValue*> items;
  unsigned r = findListItems(nodes, nodes.detailList, DETAIL_LIST, ITEM, true, &items);
  if (r != 0) return r;
  auto* entries = new (std::nothrow) tagPPStatusDetailListItem[items.size()]();
  if (!entries) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  // Array and number are set together before any item is read, so whoever releases the record sees
  // every entry, filled or zeroed.
  info->pStatusDetailListItem = entries;
  info->statusDetailListNum = static_cast<uint32_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    r = readDetailItem(static_cast<unsigned>(i), items[i], &entries[i]);
    if (r != 0) return r;
  }
  return 0;
}

unsigned CResponsePrintGetStatusFilter::get_marker_info(const StatusNodes& nodes,
                                                        tagPPStatusInfo* info) const {
  if (!info) return 6;
  std::vector<const tagXmlElemKeyValue*> inks;
  // Passes false for logUnknown, so a missing answer returns 1 here without an error being logged.
  unsigned r = findListItems(nodes, nodes.markerInfo, MARKER_INFO, "qolt:ink", false, &inks);
  if (r != 0) return r;
  auto* entries = new (std::nothrow) tagPPMarkerInfoItem[inks.size()]();
  if (!entries) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  info->pMarkerInfoItem = entries;
  info->markerInfoNum = static_cast<uint32_t>(inks.size());
  for (size_t i = 0; i < inks.size(); ++i) {
    r = readMarkerItem(inks[i], &entries[i]);
    if (r != 0) return r;
  }
  return 0;
}

// Follows the same steps as the detail list, including the early attachment of the array and the
// stop at the first failing item.
unsigned CResponsePrintGetStatusFilter::get_inputbin_status(const StatusNodes& nodes,
                                                            tagPPStatusInfo* info) const {
  if (!info) return 6;
  std::vector<const tagXmlElemKeyValue*> items;
  unsigned r = findListItems(nodes, nodes.inputbinStatus, INPUTBIN_STATUS, ITEM, true, &items);
  if (r != 0) return r;
  auto* entries = new (std::nothrow) tagPPInputbinStatusItem[items.size()]();
  if (!entries) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  info->pInputbinStatusItem = entries;
  info->inputbinStatusNum = static_cast<uint32_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    r = readInputbinItem(items[i], &entries[i]);
    if (r != 0) return r;
  }
  return 0;
}

// The result is stored whatever the code: 10 leaves null and 0, while 11 comes with a usable list
// in which some text is empty.
unsigned CResponsePrintGetStatusFilter::get_current_paper_type(const StatusNodes& nodes,
                                                               tagPPStatusInfo* info) const {
  if (!info) return 6;
  // Must start as null, because element_attribute_pairs does not write it when it finds no pair.
  ELEMENT_ATTRIBUTE_PAIR* pairs = nullptr;
  unsigned int count = 0;
  unsigned r = element_attribute_pairs(nodes.paperTypes, kStatusNames[kPaperTypeName], "physicalinputbin",
                                       &pairs, count, false);
  info->pCurrentPaperType = pairs;
  info->currentPaperTypeNum = count;
  return r;
}

// Works like get_current_paper_type on the custom paper types. The two lists are separate
// allocations, so each has to be released.
unsigned CResponsePrintGetStatusFilter::get_current_custom_paper_type(const StatusNodes& nodes,
                                                                      tagPPStatusInfo* info) const {
  if (!info) return 6;
  ELEMENT_ATTRIBUTE_PAIR* pairs = nullptr;
  unsigned int count = 0;
  unsigned r = element_attribute_pairs(nodes.customPaperTypes, kStatusNames[kCustomPaperTypeName],
                                       "physicalinputbin", &pairs, count, false);
  info->pCurrentCustomPaperType = pairs;
  info->currentCustomPaperTypeNum = count;
  return r;
}
