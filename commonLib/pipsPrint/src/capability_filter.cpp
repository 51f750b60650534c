/*
 * Fills the capability record from the elements of a parsed GetCapability answer, one item per
 * method, and hands back each read's result code. Comma-separated items go straight into a value
 * list in the record, while items that pair an element with an attribute pass through readPairs,
 * and the caller then stores the array and its count. The paper-size reader is the exception: on
 * request it combines three elements to narrow the list to sizes that can be fed by hand. A null
 * record gives 6 before anything is read.
 */
#include "capability_filter.h"

#include <strings.h>

#include <algorithm>

#include "value_lists.h"

namespace {

// Strictly read pairs; the record is packed, so they go through a local before being stored.
struct PairList {
  ELEMENT_ATTRIBUTE_PAIR* pairs = nullptr;
  unsigned int count = 0;
  unsigned result = 0;
};

PairList readPairs(const CSimpleElementFilter& filter, const char* element, const char* attribute) {
  PairList list;
  list.result = filter.get_element_attribute_1pair(element, attribute, &list.pairs, list.count, true);
  return list;
}

}  // namespace

unsigned CResponsePrintGetCapabilityFilter::get_inputbin(tagPPCapabilityInfo* info) const {
  if (!info) return 6;
  return get_separated_value("qolt:inputbin", ',', &info->inputbinList);
}

unsigned CResponsePrintGetCapabilityFilter::get_physical_inputbin(tagPPCapabilityInfo* info) const {
  if (!info) return 6;
  return get_separated_value("qolt:physicalinputbin", ',', &info->physicalInputbinList);
}

unsigned CResponsePrintGetCapabilityFilter::get_inputbin_logicalname(tagPPCapabilityInfo* info) const {
  if (!info) return 6;
  // The array and count are stored whatever the result is, so anything a failed read left behind
  // is reachable from the record when it is released.
  const PairList list = readPairs(*this, "qolt:inputbin_logical_name", "inputbin");
  info->pInputbinLogicalName = list.pairs;
  info->inputbinLogicalNameNum = list.count;
  return list.result;
}

unsigned CResponsePrintGetCapabilityFilter::get_physical_inputbin_logicalname(
    tagPPCapabilityInfo* info) const {
  if (!info) return 6;
  const PairList list = readPairs(*this, "qolt:inputbin_logical_name", "physicalinputbin");
  info->pPhysicalInputbinLogicalName = list.pairs;
  info->physicalInputbinLogicalNameNum = list.count;
  return list.result;
}

unsigned CResponsePrintGetCapabilityFilter::get_inputbin_id(tagPPCapabilityInfo* info) const {
  if (!info) return 6;
  const PairList list = readPairs(*this, "qolt:inputbinid", "inputbin");
  info->pInputbinId = list.pairs;
  info->inputbinIdNum = list.count;
  return list.result;
}

unsigned CResponsePrintGetCapabilityFilter::get_physical_inputbin_id(tagPPCapabilityInfo* info) const {
  if (!info) return 6;
  const PairList list = readPairs(*this, "qolt:physicalinputbinid", "physicalinputbin");
  info->pPhysicalInputbinId = list.pairs;
  info->physicalInputbinIdNum = list.count;
  return list.result;
}

unsigned CResponsePrintGetCapabilityFilter::get_roll_media_width(tagPPCapabilityInfo* info) const {
  if (!info) return 6;
  return get_separated_value("qolt:roll_media_width", ',', &info->rollMediaWidthList);
}

// Without manualOnly this is a plain list read. With it, the bins are first sorted by logical
// name, then each size is kept if one of its available bins is a manual one. For example, with bin
// m named "Manual_1" and bin r named "roll_1", a size available in m and r is kept and a size
// available just in r is dropped.
unsigned CResponsePrintGetCapabilityFilter::get_papersize(tagPPCapabilityInfo* info, bool manualOnly) const {
  if (!info) return 6;
  if (!manualOnly) return get_separated_value("qolt:papersize", ',', &info->papersizeList);

  std::vector<std::string> papersizes, inputbins;
  unsigned r = get_csv_value("qolt:papersize", nullptr, nullptr, ',', &papersizes);
  if (r != 0) return r;
  r = get_csv_value("qolt:inputbin", nullptr, nullptr, ',', &inputbins);
  if (r != 0) return r;

  std::vector<std::string> manualBins;
  bool hasRollBin = false;
  for (const std::string& bin : inputbins) {
    const char* logicalName =
        velmora::pipsprint::firstText(*this, "qolt:inputbin_logical_name", "inputbin", bin.c_str());
    if (!logicalName) continue;
    // The prefix match ignores case and includes the underscore, so "Manual_1" counts and "manual"
    // does not. A bin without a logical name was skipped above and counts as neither kind.
    if (strncasecmp(logicalName, "manual_", 7) == 0) manualBins.push_back(bin);
    if (strncasecmp(logicalName, "roll_", 5) == 0) hasRollBin = true;
  }
  // The narrowing applies to answers that list a roll bin. In other answers every size is
  // returned, even though manualOnly was asked.
  if (!hasRollBin) return generate_VALUE_LIST(papersizes, &info->papersizeList);

  std::vector<std::string> manualSizes;
  for (const std::string& size : papersizes) {
    std::vector<std::string> available;
    // This is one lookup per paper size, and a single failure ends the whole read before
    // papersizeList is written.
    r = get_csv_value("qolt:availableinputbin", "papersize", size.c_str(), ',', &available);
    if (r != 0) return r;
    for (const std::string& bin : available) {
      if (std::find(manualBins.begin(), manualBins.end(), bin) != manualBins.end()) {
        manualSizes.push_back(size);
        // Stopping at the first match keeps a size from being added twice when two of its bins are
        // manual.
        break;
      }
    }
  }
  return generate_VALUE_LIST(manualSizes, &info->papersizeList);
}
