#include "status_filter.h"

#include <cstdlib>
#include <new>

#include "value_lists.h"

using velmora::pipsprint::readOptionalSigned;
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
  std::vector<const tagXmlElemKeyValue*> infos =
      CPipicoKeyValueParser::GetElement(item, "qolt:additional_info");
  COMLOG_D(0, "(%u)%s num = %d", index, "qolt:additional_info", static_cast<int>(infos.size()));
  if (infos.empty()) return 0;
  std::vector<const tagXmlElemKeyValue*> colors =
      CPipicoKeyValueParser::GetElement(infos.front(), "qolt:color");
  COMLOG_D(0, "(%u)%s num = %d", index, "qolt:color", static_cast<int>(colors.size()));
  if (colors.empty()) return 0;
  if (colors.size() > UINT32_MAX) return 8;
  char** inks = new (std::nothrow) char*[colors.size()]();
  if (!inks) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  entry->ppAdditionalInk = inks;
  entry->additionalInkNum = static_cast<uint32_t>(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    if (velmora::pipsprint::copyText(velmora::pipsprint::nodeText(colors[i]), &inks[i]) != 0) return 7;
  }
  return 0;
}

// The entries are packed, so every field is read into a local and then stored.
unsigned readDetailItem(unsigned index, const tagXmlElemKeyValue* item, tagPPStatusDetailListItem* entry) {
  uint32_t itemId = 0, severity = 0, errorCode = 0, suffixCode = 0;
  char* summary = nullptr;
  unsigned r = readOptionalText("qolt:summary", item, &summary, false);
  entry->pSummary = summary;
  if (r == 0) r = readOptionalUnsigned("id", item, PP_NUM_UNSIGNED_DECIMAL, true, &itemId);
  if (r == 0) r = readOptionalUnsigned("qolt:severity", item, PP_NUM_UNSIGNED_HEX, false, &severity);
  if (r == 0) r = readOptionalUnsigned("qolt:error_code", item, PP_NUM_UNSIGNED_HEX, false, &errorCode);
  if (r == 0) r = readOptionalUnsigned("qolt:suffix_code", item, PP_NUM_UNSIGNED_DECIMAL, false, &suffixCode);
  entry->itemId = itemId;
  entry->severity = severity;
  entry->errorCode = errorCode;
  entry->suffixCode = suffixCode;
  if (r == 0) r = readAdditionalInk(index, item, entry);
  return r;
}

unsigned readMarkerItem(const tagXmlElemKeyValue* ink, tagPPMarkerInfoItem* entry) {
  uint32_t capacity = 0, order = 0;
  int32_t level = 0;
  char *model = nullptr, *color = nullptr, *icon = nullptr, *tca = nullptr;
  unsigned r = readOptionalText("qolt:model", ink, &model, false);
  if (r == 0) r = readOptionalText("qolt:color", ink, &color, false);
  if (r == 0) r = readOptionalText("qolt:icon", ink, &icon, false);
  if (r == 0) r = readOptionalText("vzq:tca", ink, &tca, false);
  entry->pModel = model;
  entry->pColor = color;
  entry->pIcon = icon;
  entry->pTca = tca;
  if (r == 0) r = readOptionalUnsigned("qolt:capacity", ink, PP_NUM_UNSIGNED_DECIMAL, false, &capacity);
  if (r == 0) r = readOptionalSigned("qolt:level", ink, PP_NUM_SIGNED_DECIMAL, false, &level);
  if (r == 0) r = readOptionalUnsigned("qolt:order", ink, PP_NUM_UNSIGNED_DECIMAL, false, &order);
  entry->capacity = capacity;
  entry->level = level;
  entry->order = order;
  return r;
}

// Text of the first element `name` below node; absent or without text reads as "".
std::string childText(const CResponseFilter& filter, const tagXmlElemKeyValue* node, const char* name) {
  const tagXmlElemKeyValue* found = nullptr;
  if (filter.findNode(node, &found, name, nullptr, nullptr) != PP_NODE_FOUND || !found) return {};
  return velmora::pipsprint::nodeText(found);
}

unsigned readInputbinItem(const CResponseFilter& filter, const tagXmlElemKeyValue* item,
                          tagPPInputbinStatusItem* entry) {
  int32_t lingerPercent = 0, lingerLength = 0;
  char *bin = nullptr, *detectionPosition = nullptr, *orientation = nullptr;
  unsigned r = readOptionalText("physicalinputbin", item, &bin, true);
  // Stored at once: building the detection texts below may throw, and the record's release must
  // still find the copy.
  entry->pPhysicalInputbin = bin;
  if (r == 0) {
    r = join_strings(childText(filter, item, "qolt:detection"), childText(filter, item, "qolt:position"),
                     &detectionPosition);
  }
  entry->pDetectionPosition = detectionPosition;
  if (r == 0) r = readOptionalText("qolt:detected_orientation", item, &orientation, false);
  entry->pDetectedOrientation = orientation;
  if (r == 0)
    r = readOptionalSigned("qolt:linger_percent", item, PP_NUM_SIGNED_DECIMAL, false, &lingerPercent);
  if (r == 0) r = readOptionalSigned("qolt:linger_length", item, PP_NUM_SIGNED_DECIMAL, false, &lingerLength);
  entry->lingerPercent = lingerPercent;
  entry->lingerLength = lingerLength;
  return r;
}

}  // namespace

unsigned CResponsePrintGetStatusFilter::findListItems(const char* listName, const char* itemName,
                                                      bool logUnknown,
                                                      std::vector<const tagXmlElemKeyValue*>* items) const {
  const tagXmlElemKeyValue* list = nullptr;
  const unsigned found = findFirstNode(&list, listName, nullptr, nullptr);
  if (found == PP_NODE_NOT_FOUND) {
    COMLOG_D(10, "%s = %s", listName, "not found");
    return 10;
  }
  if (found != PP_NODE_FOUND || !list) {
    if (logUnknown) COMLOG_E(1, "%s = %s", listName, "unknown err");
    return 1;
  }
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

unsigned CResponsePrintGetStatusFilter::get_status(tagPPStatusInfo* info) const {
  if (!info) return 6;
  const char* text = velmora::pipsprint::firstText(*this, STATUS);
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

unsigned CResponsePrintGetStatusFilter::get_status_detail_list(tagPPStatusInfo* info) const {
  if (!info) return 6;
  std::vector<const tagXmlElemKeyValue*> items;
  unsigned r = findListItems(DETAIL_LIST, ITEM, true, &items);
  if (r != 0) return r;
  auto* entries = new (std::nothrow) tagPPStatusDetailListItem[items.size()]();
  if (!entries) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  info->pStatusDetailListItem = entries;
  info->statusDetailListNum = static_cast<uint32_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    r = readDetailItem(static_cast<unsigned>(i), items[i], &entries[i]);
    if (r != 0) return r;
  }
  return 0;
}

unsigned CResponsePrintGetStatusFilter::get_marker_info(tagPPStatusInfo* info) const {
  if (!info) return 6;
  std::vector<const tagXmlElemKeyValue*> inks;
  unsigned r = findListItems(MARKER_INFO, "qolt:ink", false, &inks);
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

unsigned CResponsePrintGetStatusFilter::get_inputbin_status(tagPPStatusInfo* info) const {
  if (!info) return 6;
  std::vector<const tagXmlElemKeyValue*> items;
  unsigned r = findListItems(INPUTBIN_STATUS, ITEM, true, &items);
  if (r != 0) return r;
  auto* entries = new (std::nothrow) tagPPInputbinStatusItem[items.size()]();
  if (!entries) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  info->pInputbinStatusItem = entries;
  info->inputbinStatusNum = static_cast<uint32_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    r = readInputbinItem(*this, items[i], &entries[i]);
    if (r != 0) return r;
  }
  return 0;
}

unsigned CResponsePrintGetStatusFilter::get_current_paper_type(tagPPStatusInfo* info) const {
  if (!info) return 6;
  ELEMENT_ATTRIBUTE_PAIR* pairs = nullptr;
  unsigned int count = 0;
  unsigned r = get_element_attribute_1pair("qolt:currentpapertype", "physicalinputbin", &pairs, count, false);
  info->pCurrentPaperType = pairs;
  info->currentPaperTypeNum = count;
  return r;
}

unsigned CResponsePrintGetStatusFilter::get_current_custom_paper_type(tagPPStatusInfo* info) const {
  if (!info) return 6;
  ELEMENT_ATTRIBUTE_PAIR* pairs = nullptr;
  unsigned int count = 0;
  unsigned r =
      get_element_attribute_1pair("qolt:current_custom_papertype", "physicalinputbin", &pairs, count, false);
  info->pCurrentCustomPaperType = pairs;
  info->currentCustomPaperTypeNum = count;
  return r;
}
