// The capability record: reading it from one GetCapability answer, and releasing it.

#include "capability_info.h"

#include <memory>
#include <new>

#include "capability_filter.h"
#include "local_api.h"
#include "output_info.h"
#include "value_lists.h"

namespace {

using Filter = CResponsePrintGetCapabilityFilter;

// One row ties a request flag to the reader for that item, the rule that judges the reader's
// result and the message logged on failure. A new item needs a row here as well as a reader,
// because the loop in readCapabilityItems knows nothing but this table.
struct CapabilityItem {
  unsigned int flag;
  // One signature for all rows lets the paper-size reader receive manualOnly while the other
  // readers ignore it.
  unsigned (*read)(const Filter&, tagPPCapabilityInfo*, bool manualOnly);
  OutputInfoRule rule;
  const char* failMessage;
};

// Wraps a member function, chosen at compile time, in a plain function that fits the table's read
// pointer. The unnamed bool is manualOnly, which these items have no use for.
template <unsigned (Filter::*Reader)(tagPPCapabilityInfo*) const>
unsigned readItem(const Filter& filter, tagPPCapabilityInfo* info, bool) {
  return (filter.*Reader)(info);
}

unsigned readPapersize(const Filter& filter, tagPPCapabilityInfo* info, bool manualOnly) {
  return filter.get_papersize(info, manualOnly);
}

// In table order, which is also the order of reading.
const CapabilityItem kItems[] = {
    {PP_GET_CAPABILITY_BINCAP_INPUTBIN, readItem<&Filter::get_inputbin>, outputInfoRule<CInputbinOutputInfo>,
     "fail PP_GET_CAPABILITY_BINCAP_INPUTBIN"},
    {PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN, readItem<&Filter::get_physical_inputbin>,
     outputInfoRule<CPhysicalInputbinOutputInfo>, "fail PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN"},
    {PP_GET_CAPABILITY_BINCAP_INPUTBIN_LOGICALNAME, readItem<&Filter::get_inputbin_logicalname>,
     outputInfoRule<CInputbinLogicalNameOutputInfo>, "fail PP_GET_CAPABILITY_BINCAP_INPUTBIN_LOGICALNAME"},
    {PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME,
     readItem<&Filter::get_physical_inputbin_logicalname>,
     outputInfoRule<CPhysicalInputbinLogicalNameOutputInfo>,
     "fail PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME"},
    {PP_GET_CAPABILITY_BINCAP_INPUTBINID, readItem<&Filter::get_inputbin_id>,
     outputInfoRule<CInputbinIdOutputInfo>, "fail PP_GET_CAPABILITY_BINCAP_INPUTBINID"},
    {PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBINID, readItem<&Filter::get_physical_inputbin_id>,
     outputInfoRule<CPhysicalInputbinIdOutputInfo>, "fail PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBINID"},
    {PP_GET_CAPABILITY_MEDIACAP_SUPPORTROLLMEDIA, readItem<&Filter::get_roll_media_width>,
     outputInfoRule<CRollMediaWidthOutputInfo>, "fail PP_GET_CAPABILITY_MEDIACAP_SUPPORTROLLMEDIA"},
    {PP_GET_CAPABILITY_MEDIACAP_SUPPORTPAPERSIZE, readPapersize, outputInfoRule<CPaperSizeOutputInfo>,
     "fail PP_GET_CAPABILITY_MEDIACAP_SUPPORTPAPERSIZE"},
};

}  // namespace

// Walks the table and skips rows whose flag was not asked for. The first item whose rule returns
// non-zero ends the walk, so later items stay unread and obtained keeps the flags gathered up to
// then.
unsigned readCapabilityItems(const CResponsePrintGetCapabilityFilter& filter, tagPPCapabilityInfo* record,
                             unsigned int requested, unsigned int& obtained) {
  obtained = 0;
  // This is an option, not an item: it has no row in the table and merely changes how the paper
  // sizes are read.
  const bool manualOnly = (requested & PP_GET_CAPABILITY_OPTION_MANUAL_PAPERSIZE) != 0;
  for (const CapabilityItem& item : kItems) {
    if (!(requested & item.flag)) continue;
    // The rule's return value decides whether to stop, not the reader's own. The loop sets no bits
    // in obtained itself, so that is left to the rule.
    const unsigned result = item.rule(item.read(filter, record, manualOnly), obtained);
    if (result != 0) {
      COMLOG_E(result, "%s", item.failMessage);
      return result;
    }
  }
  return 0;
}

namespace {

// Runs the request, then reads the items out of the filter, which must have received the answer
// from startAll first. The filter lives just for this call, so whatever the caller needs has to be
// in the record by the time it returns.
unsigned readCapabilities(const tagPipsConfig* config, CSequence* sequence, tagPPCapabilityInfo* record,
                          unsigned int* flags) {
  CResponsePrintGetCapabilityFilter filter;
  CSimpleRequest request(PP_SERVICE, static_cast<E_QOLTOP_TYPE>(0), sequence->getJobDescription(),
                         static_cast<E_QOLTSEQ_STEP>(0));
  unsigned result = sequence->startAll(&request, config, &filter);
  if (result != 0) {
    COMLOG_E(result, "fail sequence start");
    return result;
  }
  // flags is both input and output. The request is saved before *flags is cleared, and the
  // obtained flags are written back after full success, so a partial read does not report any
  // items.
  const unsigned int requested = *flags;
  COMLOG_D(0, "PPGetCapabilityInfo sequence start success (RequestFlag = %#x)", requested);
  *flags = 0;
  unsigned int obtained = 0;
  result = readCapabilityItems(filter, record, requested, obtained);
  if (result == 0) *flags = obtained;
  return result;
}

}  // namespace

// On success the caller owns *info and gives it back through localPPReleaseCapabilityInfo, and
// *flags tells which items were obtained. Bad parameters or a missing sequence return early and
// leave *info and *flags as they were. Once the record exists, any failure releases it and sets
// *info to null and *flags to 0.
unsigned int localPPGetCapabilityInfo(const tagPipsConfig* config, tagPPCapabilityInfo** info,
                                      unsigned int* flags) {
  if (!config || !info || !flags || *flags == 0) {
    COMLOG_E(6, "parameter error");
    return 6;
  }
  std::unique_ptr<CSequence> sequence(
      CSequenceGenerator::generate(static_cast<E_QOLTOP_TYPE>(0), nullptr, false));
  if (!sequence) {
    COMLOG_E(1, "fail generate sequence");
    return 1;
  }
  // The empty parentheses value-initialise the record, so pointers and counts in a plain struct
  // start at zero. The release function depends on this when a read stops halfway.
  tagPPCapabilityInfo* record = new (std::nothrow) tagPPCapabilityInfo();
  if (!record) {
    *info = nullptr;
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  *info = record;

  unsigned result = 1;
  try {
    result = readCapabilities(config, sequence.get(), record, flags);
  } catch (...) {
    // The record is a raw pointer, so it must be released by hand before the exception travels on.
    // The sequence is freed by its unique_ptr during unwinding.
    localPPReleaseCapabilityInfo(record);
    *info = nullptr;
    *flags = 0;
    throw;  // the export turns it into a result code
  }
  sequence.reset();
  if (result != 0) {
    localPPReleaseCapabilityInfo(record);
    *info = nullptr;
    *flags = 0;
  }
  COMLOG_D(result, "PPGeCapabilityInfo end (result = %lu, flag = %#x)", static_cast<unsigned long>(result),
           *flags);
  return result;
}

// Accepts null and returns 0 for it. Each pair array is released together with its own count, so
// the two must still match what the reader stored. The lists are released through their addresses
// because they are members of the record, which is therefore deleted last.
unsigned int localPPReleaseCapabilityInfo(tagPPCapabilityInfo* info) {
  if (!info) return 0;
  releaseElementAttributePair(info->pInputbinId, info->inputbinIdNum);
  info->pInputbinId = nullptr;
  info->inputbinIdNum = 0;
  releaseElementAttributePair(info->pPhysicalInputbinId, info->physicalInputbinIdNum);
  info->pPhysicalInputbinId = nullptr;
  info->physicalInputbinIdNum = 0;
  releaseElementAttributePair(info->pInputbinLogicalName, info->inputbinLogicalNameNum);
  info->pInputbinLogicalName = nullptr;
  info->inputbinLogicalNameNum = 0;
  releaseElementAttributePair(info->pPhysicalInputbinLogicalName, info->physicalInputbinLogicalNameNum);
  info->pPhysicalInputbinLogicalName = nullptr;
  info->physicalInputbinLogicalNameNum = 0;
  releaseValueList(&info->rollMediaWidthList);
  releaseValueList(&info->papersizeList);
  releaseValueList(&info->inputbinList);
  releaseValueList(&info->physicalInputbinList);
  delete info;
  return 0;
}
