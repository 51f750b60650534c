// The status record: reading it from one GetStatus answer, and releasing it.

#include "status_info.h"

#include <cstdlib>
#include <new>

#include "local_api.h"
#include "output_info.h"
#include "status_filter.h"
#include "value_lists.h"

namespace {

// One row per item ties a request flag to its reader, the rule that judges the reader's answer and
// the text logged on failure. The read field is a pointer to member, so a call through it still
// reaches an override when the filter is of a derived class.
struct StatusItem {
  unsigned int flag;
  unsigned (CResponsePrintGetStatusFilter::*read)(const StatusNodes&, tagPPStatusInfo*) const;
  OutputInfoRule rule;
  const char* failMessage;
};

using Filter = CResponsePrintGetStatusFilter;

// In ascending flag order, which is also the order of reading.
const StatusItem kItems[] = {
    {PP_GET_STATUS_STATUS, &Filter::get_status, outputInfoRule<CStatusOutputInfo>,
     "fail PP_GET_STATUS_STATUS"},
    {PP_GET_STATUS_STATUSDETAILLIST, &Filter::get_status_detail_list,
     outputInfoRule<CStatusDetailListOutputInfo>, "fail PP_GET_STATUS_STATUSDETAILLIST"},
    {PP_GET_STATUS_MARKERINFO, &Filter::get_marker_info, outputInfoRule<CMarkerInfoOutputInfo>,
     "fail PP_GET_STATUS_MARKERINFO"},
    {PP_GET_STATUS_CURRENTPAPERTYPE, &Filter::get_current_paper_type,
     outputInfoRule<CCurrentPaperTypeOutputInfo>, "fail PP_GET_STATUS_CURRENTPAPERTYPE"},
    {PP_GET_STATUS_INPUTBINSTATUS, &Filter::get_inputbin_status, outputInfoRule<CInputBinStatusOutputInfo>,
     "fail PP_GET_STATUS_INPUTBINSTATUS"},
    {PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE, &Filter::get_current_custom_paper_type,
     outputInfoRule<CCurrentCustomPaperTypeOutputInfo>, "fail PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE"},
};

}  // namespace

// The readers run in table order and write into the same record. The first rule that answers
// non-zero stops the loop, so later items stay unread while earlier ones remain in the record for
// the caller to release.
unsigned readStatusItems(const CResponsePrintGetStatusFilter& filter, tagPPStatusInfo* record,
                         unsigned int requested, unsigned int& obtained) {
  // Cleared before anything is read, so the caller never sees flags left from an earlier call.
  obtained = 0;
  // The walk over the answers is done once here, and all readers share its result instead of
  // searching again.
  const StatusNodes nodes = filter.findStatusNodes(requested);
  for (const StatusItem& item : kItems) {
    if (!(requested & item.flag)) continue;
    // The reader's code is not returned directly. The rule takes it together with obtained and
    // gives the result that decides whether the loop goes on, so an item may be missing without
    // failing the call.
    const unsigned result = item.rule((filter.*item.read)(nodes, record), obtained);
    if (result != 0) {
      COMLOG_E(result, "%s", item.failMessage);
      return result;
    }
  }
  return 0;
}

namespace {

// One GetStatus, then the asked items into record; *flags: request flags in, items obtained out.
unsigned fillStatusRecord(const tagPipsConfig* config, tagPPStatusInfo* record, unsigned int* flags) {
  CResponsePrintGetStatusFilter filter;
  // The filter is handed to the communication first and read only afterwards, because the readers
  // work on the answers linked to it.
  unsigned result = doCommunication(config, QOLTOP_GET_STATUS, &filter);
  if (result != 0) {
    COMLOG_E(result, "PPGetStatusInfo end (result = %lu, flag = %#x)", static_cast<unsigned long>(result),
             0u);
    return result;
  }
  // The request is copied before *flags is cleared, since the same variable carries the request in
  // and the obtained items out. From then on a failing read leaves 0 there.
  const unsigned int requested = *flags;
  COMLOG_D(0, "PPGetStatusInfo sequence start success (RequestFlag = %#x)", requested);
  *flags = 0;
  unsigned int obtained = 0;
  result = readStatusItems(filter, record, requested, obtained);
  if (result != 0) return result;
  *flags = obtained;
  COMLOG_D(0, "PPGetStatusInfo end (result = %lu, flag = %#x)", 0ul, obtained);
  return 0;
}

}  // namespace

// On success *info owns a new record, to be freed with localPPReleaseStatusInfo, and *flags holds
// the items obtained. If the communication or a reader fails, the partly filled record is
// released, *info becomes null and *flags 0.
unsigned int localPPGetStatusInfo(const tagPipsConfig* config, tagPPStatusInfo** info, unsigned int* flags) {
  // One status call logs some fifty messages, most of them per item read.
  const velmora::logsink::LevelHold levels;
  // An empty request is refused like a null pointer, before *info or *flags is written.
  if (!config || !info || !flags || *flags == 0) {
    COMLOG_E(6, "parameter error");
    return 6;
  }
  // The parentheses value-initialise the record. The release functions depend on this, as they
  // also run on records in which only some items were filled.
  tagPPStatusInfo* record = new (std::nothrow) tagPPStatusInfo();
  if (!record) {
    *info = nullptr;
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  *info = record;
  unsigned result = 1;
  // A C++ exception on the way, such as std::bad_alloc from a container, must not leak the record,
  // so the cleanup is repeated here before the exception goes on.
  try {
    result = fillStatusRecord(config, record, flags);
  } catch (...) {
    localPPReleaseStatusInfo(record);
    *info = nullptr;
    *flags = 0;
    throw;  // the export turns it into a result code
  }
  if (result != 0) {
    localPPReleaseStatusInfo(record);
    *info = nullptr;
    *flags = 0;
  }
  return result;
}

void ReleaseStatus(tagPPStatusInfo* info) {
  // std::free accepts null, so a status that was never filled needs no test.
  std::free(info->pStatus);
  info->pStatus = nullptr;
}

// Texts come from malloc and go back through std::free, while the item and ink arrays come from
// new[] and need delete[]. The order runs from the inside out: ink texts, ink array, then the
// items that point to them.
void ReleaseStatusDetailList(tagPPStatusInfo* info) {
  if (tagPPStatusDetailListItem* items = info->pStatusDetailListItem) {
    // The walk goes by the stored count, so a reader has to keep the count in step with the array
    // it allocated.
    for (uint32_t i = 0; i < info->statusDetailListNum; ++i) {
      std::free(items[i].pSummary);
      if (char** inks = items[i].ppAdditionalInk) {
        for (uint32_t k = 0; k < items[i].additionalInkNum; ++k) std::free(inks[k]);
        delete[] inks;
      }
    }
    delete[] items;
  }
  info->pStatusDetailListItem = nullptr;
  info->statusDetailListNum = 0;
}

void ReleaseMarkerInfo(tagPPStatusInfo* info) {
  if (tagPPMarkerInfoItem* items = info->pMarkerInfoItem) {
    for (uint32_t i = 0; i < info->markerInfoNum; ++i) {
      std::free(items[i].pModel);
      std::free(items[i].pColor);
      std::free(items[i].pIcon);
      std::free(items[i].pTca);
    }
    delete[] items;
  }
  info->pMarkerInfoItem = nullptr;
  info->markerInfoNum = 0;
}

void ReleaseInputbinStatus(tagPPStatusInfo* info) {
  if (tagPPInputbinStatusItem* items = info->pInputbinStatusItem) {
    for (uint32_t i = 0; i < info->inputbinStatusNum; ++i) {
      std::free(items[i].pPhysicalInputbin);
      std::free(items[i].pDetectionPosition);
      std::free(items[i].pDetectedOrientation);
    }
    delete[] items;
  }
  info->pInputbinStatusItem = nullptr;
  info->inputbinStatusNum = 0;
}

void ReleaseCurrentPaperType(tagPPStatusInfo* info) {
  // The helper gets the pointer by value and cannot clear it, so the pointer and count are reset
  // here.
  releaseElementAttributePair(info->pCurrentPaperType, info->currentPaperTypeNum);
  info->pCurrentPaperType = nullptr;
  info->currentPaperTypeNum = 0;
}

void ReleaseCurrentCustomPaperType(tagPPStatusInfo* info) {
  releaseElementAttributePair(info->pCurrentCustomPaperType, info->currentCustomPaperTypeNum);
  info->pCurrentCustomPaperType = nullptr;
  info->currentCustomPaperTypeNum = 0;
}

// Null is accepted and answers 0. The members are released before the record itself, because each
// step reads its pointers and counts from it.
unsigned int localPPReleaseStatusInfo(tagPPStatusInfo* info) {
  if (!info) return 0;
  ReleaseStatus(info);
  ReleaseStatusDetailList(info);
  ReleaseMarkerInfo(info);
  ReleaseInputbinStatus(info);
  ReleaseCurrentPaperType(info);
  ReleaseCurrentCustomPaperType(info);
  delete info;
  return 0;
}
