// Device-access operations over the print-status plug-in: state text, the status poll that keeps
// the error details, input bins, feed and marker information, current paper size.
#include <cstring>

#include "PipsPrintWrapper.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_log.h"
#include "device_access_util.h"
#include "operation.h"

using velmora::logger::kError;
using velmora::logger::kInfo;
using velmora::printerdeviceaccess::ScopeExit;
using velmora::printerdeviceaccess::textOf;

namespace {

// Null becomes an empty string because the result feeds a %s, where a null pointer is undefined
// behaviour.
const char* shown(const char* text) { return text ? text : ""; }

// (attribute, element) of each pair of an answer list, appended.
void appendPairs(const ELEMENT_ATTRIBUTE_PAIR* pairs, uint32_t count, TextPairList* out) {
  // A null list stops the loop before the first read, whatever count says. What out already holds
  // stays in front.
  for (uint32_t i = 0; pairs && i < count; ++i)
    out->emplace_back(textOf(pairs[i].pAttribute), textOf(pairs[i].pElement));
}

}  // namespace

// Asks for the state text alone. *state is written just before the successful return, so on
// failure the caller still has its old value.
int CPrinterDeviceAccess::GetPrinterStatus(const char* portName, const char* portType, const char* portOption,
                                           uint32_t locationId, int32_t nicIndex, std::string* state) {
  DA_LOG_INFO(kInfo, 0, "GetPrinterStatus port=%s, portType=%s", shown(portName), shown(portType));
  // Checked before the operation begins, so a null output costs neither a plug-in load nor a
  // connection turn.
  if (!state) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_PRINT}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsPrintWrapper& print = *m_pPipsPrintWrapper;
    tagPPStatusInfo* info = nullptr;
    // Goes in as the request and is read afterwards as what the answer holds, hence the second
    // test of the same bit below.
    unsigned flags = PP_GET_STATUS_STATUS;
    const unsigned code = print.PPGetStatusInfo(&config, &info, &flags);
    // Set up before the code is tested, so a record that comes with an error code is given back
    // too. The text must be copied into *state before this runs.
    const ScopeExit release([&] {
      if (info) print.PPReleaseStatusInfo(info);
    });
    if (code != 0) return errorCodeConvertPips2Prdevac(code);
    if (!info) return PRDEVAC_FAILURE;
    // The call worked but the answer lacks the state. That counts as a printer error, and pStatus
    // is not read.
    if (!(flags & PP_GET_STATUS_STATUS)) return PRDEVAC_PRINTER_ERROR;
    *state = textOf(info->pStatus);
    return PRDEVAC_SUCCESS;
  });
}

// Polls the printer and refills the error store inside the print wrapper, which
// GetPrinterErrorDetailNoCommunication then reads by index without another request. customTypes
// and lingerLengths are optional: a null pointer also leaves that part out of the request.
int CPrinterDeviceAccess::GetPrinterStatusNoRelease(const char* portName, const char* portType,
                                                    const char* portOption, uint32_t locationId,
                                                    int32_t nicIndex, std::string* state, bool* refused,
                                                    uint32_t* errorCount,
                                                    std::map<std::string, std::string>* customTypes,
                                                    std::map<std::string, int32_t>* lingerLengths) {
  DA_LOG_INFO(kInfo, 0, "GetPrinterStatusNoRelease port=%s, portType=%s", shown(portName), shown(portType));
  if (!state || !refused || !errorCount) return PRDEVAC_BAD_ARGUMENT;
  // The error store lives in the wrapper, so Finish must not free it here. Without keepsWrappers
  // the details would be gone before the caller could ask for the first one.
  const OperationSpec spec{.mask = LOAD_PIPS_PRINT, .keepsWrappers = true};
  return Operation(*this, spec, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsPrintWrapper& print = *m_pPipsPrintWrapper;
    tagPPStatusInfo* info = nullptr;
    unsigned flags = PP_GET_STATUS_STATUS | PP_GET_STATUS_STATUSDETAILLIST;
    if (customTypes) flags |= PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE;
    if (lingerLengths) flags |= PP_GET_STATUS_INPUTBINSTATUS;
    const unsigned code = print.PPGetStatusInfo(&config, &info, &flags);
    const ScopeExit release([&] {
      if (info) print.PPReleaseStatusInfo(info);
    });
    // *refused is set before the error return below because the converted result cannot show it:
    // PIPS_ERR_NG_NO_DETAIL becomes PRDEVAC_PRINTER_ERROR, as do busy, not found and others. If
    // the operation stops before this request, *refused keeps the caller's value.
    DA_LOG_INFO(kInfo, 0, "PPGetStatusInfo pips response = %lu", static_cast<unsigned long>(code));
    *refused = code == PIPS_ERR_NG_NO_DETAIL;
    if (code != 0) return errorCodeConvertPips2Prdevac(code);
    if (!info) return PRDEVAC_FAILURE;

    // Must come before the insertions: an id left from the previous poll would be taken for a
    // duplicate and fail this one. It also comes after the error returns, so a poll that fails
    // above leaves the earlier details readable.
    print.ClearErrorAll();
    // Unlike in GetPrinterStatus, a missing state is no error here; *state then keeps its old
    // value.
    if (flags & PP_GET_STATUS_STATUS) *state = textOf(info->pStatus);
    *errorCount = 0;
    if ((flags & PP_GET_STATUS_STATUSDETAILLIST) && info->pStatusDetailListItem) {
      *errorCount = info->statusDetailListNum;
      // *errorCount already holds the announced length, not the number stored. With ids 7, 7, 9
      // the second item fails the poll: *errorCount is 3 while the store holds the first item
      // alone.
      for (uint32_t i = 0; i < info->statusDetailListNum; ++i) {
        const tagPPStatusDetailListItem& item = info->pStatusDetailListItem[i];
        const uint32_t itemId = item.itemId;
        // The && skips the summary when the severity is refused. Both maps start empty and take
        // the same ids, so a repeated id is caught at the severity and the two sizes stay equal,
        // which the reader of the store checks.
        bool added = print.AddErrorSeverity(itemId, item.severity) &&
                     print.AddErrorSummary(itemId, textOf(item.pSummary));
        if (added && !print.AddErrorErrorCode(itemId, item.errorCode)) {
          DA_LOG_INFO(kError, 0, "fail m_pPipsPrintWrapper->AddErrorErrorCode item id duplicate.");
          return PRDEVAC_FAILURE;
        }
        // An item without additional ink gets no entry, so the ink count may be lower than the
        // others: three details of which one names ink give 3 severities, 3 summaries and 1 ink
        // list.
        if (added && item.ppAdditionalInk && item.additionalInkNum > 0) {
          std::vector<std::string> ink;
          for (uint32_t k = 0; k < item.additionalInkNum; ++k) ink.push_back(textOf(item.ppAdditionalInk[k]));
          added = print.AddErrorInkInfo(itemId, ink);
        }
        // Reached for a refused severity, summary or ink list alike, although the logged text
        // names the severity. Items stored before this one stay in the store.
        if (!added) {
          DA_LOG_INFO(kError, 0, "fail m_pPipsPrintWrapper->AddErrorSeverity item id duplicate.");
          return PRDEVAC_FAILURE;
        }
      }
    }
    // The bit is tested again because flags now describes the answer. The map is not cleared:
    // other keys stay, and for a repeated attribute the last element wins.
    if (customTypes && (flags & PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE) && info->pCurrentCustomPaperType) {
      for (uint32_t i = 0; i < info->currentCustomPaperTypeNum; ++i) {
        const ELEMENT_ATTRIBUTE_PAIR& pair = info->pCurrentCustomPaperType[i];
        (*customTypes)[textOf(pair.pAttribute)] = textOf(pair.pElement);
      }
    }
    if (lingerLengths && (flags & PP_GET_STATUS_INPUTBINSTATUS) && info->pInputbinStatusItem) {
      for (uint32_t i = 0; i < info->inputbinStatusNum; ++i) {
        // An item without a physical bin name has no key to be stored under and is skipped. A
        // repeated name keeps the last length.
        const tagPPInputbinStatusItem& item = info->pInputbinStatusItem[i];
        if (item.pPhysicalInputbin) (*lingerLengths)[textOf(item.pPhysicalInputbin)] = item.lingerLength;
      }
    }
    return PRDEVAC_SUCCESS;
  });
}

// Reads one detail from the store that GetPrinterStatusNoRelease filled, so that call has to come
// first on the same object. A failure past the wrapper check frees the wrappers and the store with
// them: with two details, index 3 gives PRDEVAC_BAD_ARGUMENT, and asking for index 1 right after
// gives PRDEVAC_NO_WRAPPER.
int CPrinterDeviceAccess::GetPrinterErrorDetailNoCommunication(uint32_t index, uint32_t* severity,
                                                               std::string* summary,
                                                               std::vector<std::string>* ink,
                                                               uint32_t* errorCode) {
  if (!m_pPipsPrintWrapper) return PRDEVAC_NO_WRAPPER;
  const CPipsPrintWrapper& print = *m_pPipsPrintWrapper;
  const uint32_t summaries = print.GetErrorSummaryNum();
  const uint32_t severities = print.GetErrorSeverityNum();
  int result = PRDEVAC_FAILURE;
  // Each stored detail has one severity and one summary, so unequal sizes mean the store is
  // incomplete and positions in it cannot be relied on.
  if (summaries != severities) {
    DA_LOG_INFO(kError, 0, "GetErrorSummaryNum() failed. summalyNum[%u] saverityNum[%u]", summaries,
                severities);
  } else if ((index == 0 ? 1 : index) > summaries) {
    // Also with no detail at all: index 0 reads as 1, and nothing is read past the list.
    DA_LOG_INFO(kError, 0, "fail priority(%d) error (error num=%d)", static_cast<int>(index),
                static_cast<int>(summaries));
    result = PRDEVAC_BAD_ARGUMENT;
  } else {
    // Received in a local so that the caller may pass a null errorCode; it is handed over only on
    // success.
    uint32_t code = 0;
    if (print.GetPrinterErrorDetailNoCommunication(index, severity, summary, ink, &code)) {
      if (errorCode) *errorCode = code;
      return PRDEVAC_SUCCESS;  // the details stay for the next index
    }
    DA_LOG_INFO(kError, 0, "fail GetPrinterErrorDetailNoCommunication");
  }
  // Deletes the wrapper that print refers to, so print must not be used from here on. The result
  // is a local and survives.
  FreePipsLibrary();
  return result;
}

namespace {

// The capability record of one request, given back on every path.
struct CapabilityAnswer {
  // The destructor calls through this reference, so the wrapper must outlive the answer:
  // FreePipsLibrary must not run while one exists.
  CPipsPrintWrapper& print;
  // Stays null when the call yields no record, and the destructor then has nothing to release.
  tagPPCapabilityInfo* info = nullptr;
  // Holds the requested bits until the constructor's call, then what the plug-in left there.
  unsigned flags;
  // The plug-in's own code, not yet converted. Users test it first, then info, then read the
  // record.
  unsigned code;

  // The request is made in the body, when info and flags are already initialised, since the call
  // receives the address of both.
  CapabilityAnswer(CPipsPrintWrapper& wrapper, const tagPipsConfig& config, unsigned asked)
      : print(wrapper), flags(asked) {
    code = print.PPGetCapabilityInfo(&config, &info, &flags);
  }
  // Depends on the record and not on code, so a record delivered along with an error is released
  // as well.
  ~CapabilityAnswer() {
    if (info) print.PPReleaseCapabilityInfo(info);
  }
  // A copy would hold the same record and release it a second time.
  CapabilityAnswer(const CapabilityAnswer&) = delete;
  CapabilityAnswer& operator=(const CapabilityAnswer&) = delete;
};

}  // namespace

// Appends the logical bin names as (attribute, element) pairs. A null or empty list adds nothing
// and still counts as success.
int CPrinterDeviceAccess::GetDispInputbinInfo(const char* portName, const char* portType,
                                              const char* portOption, uint32_t locationId, int32_t nicIndex,
                                              TextPairList* pairs) {
  if (!pairs) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_PRINT}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    // Must live until appendPairs is done, because the lists belong to the record that its
    // destructor gives back.
    const CapabilityAnswer answer(*m_pPipsPrintWrapper, config,
                                  PP_GET_CAPABILITY_BINCAP_INPUTBIN_LOGICALNAME);
    if (answer.code != 0) return errorCodeConvertPips2Prdevac(answer.code);
    if (!answer.info) return PRDEVAC_FAILURE;
    appendPairs(answer.info->pInputbinLogicalName, answer.info->inputbinLogicalNameNum, pairs);
    return PRDEVAC_SUCCESS;
  });
}

// Appends the physical bin names to *names without clearing it. An answer without a value list
// adds nothing and is a success.
int CPrinterDeviceAccess::GetPhysicalInputbinInfo(const char* portName, const char* portType,
                                                  const char* portOption, uint32_t locationId,
                                                  int32_t nicIndex, std::vector<std::string>* names) {
  if (!names) {
    DA_LOG_E(0, "invalid parameter.");
    return PRDEVAC_BAD_ARGUMENT;
  }
  // Operation::Begin logs the text that belongs to the step that fails. The 4 is the code logged
  // with startStopped, the same number StartConnection answers in that case.
  const OperationSpec spec{.mask = LOAD_PIPS_PRINT,
                           .loadFailed = "LoadPipsLibrary(LOAD_PIPS_PRINT) failed.",
                           .noWrapper = "m_pPipsPrintWrapper is NULL.",
                           .configFailed = "CreatePipsConfig() failed.",
                           .startStopped = "StartConnection() connect error.",
                           .startStoppedCode = 4,
                           .startFailed = "StartConnection() failed."};
  return Operation(*this, spec, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    // Has to precede the request: the tracker gets the record for writing and may report a changed
    // port name, which the request should then use. Its answer is ignored.
    IpTracker_Track(&config, false);
    const CapabilityAnswer answer(*m_pPipsPrintWrapper, config, PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN);
    if (answer.code != 0) {
      DA_LOG_E(answer.code, "PPGetCapabilityInfo() failed.");
      return errorCodeConvertPips2Prdevac(answer.code);
    }
    if (!answer.info) {
      DA_LOG_E(0, "pCapability is NULL.");
      return PRDEVAC_FAILURE;
    }
    const VALUE_LIST& bins = answer.info->physicalInputbinList;
    for (uint32_t i = 0; bins.ppValue && i < bins.num; ++i) names->push_back(textOf(bins.ppValue[i]));
    return PRDEVAC_SUCCESS;
  });
}

// Translates one physical bin id into its display id by searching the pair list. The first
// matching attribute wins, and *dispId is untouched unless one is found.
int CPrinterDeviceAccess::Inputbin2DispInputbinId(const char* portName, const char* portType,
                                                  const char* portOption, uint32_t locationId,
                                                  int32_t nicIndex, const char* inputbinId,
                                                  std::string* dispId) {
  if (!dispId || !inputbinId) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_PRINT}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    const CapabilityAnswer answer(*m_pPipsPrintWrapper, config,
                                  PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME);
    if (answer.code != 0) return errorCodeConvertPips2Prdevac(answer.code);
    if (!answer.info) return PRDEVAC_FAILURE;
    // Compares the whole value, not one bit: an answer with an additional flag is refused just
    // like one without the expected flag.
    if (answer.flags != PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME) return PRDEVAC_PRINTER_ERROR;
    const tagPPCapabilityInfo& info = *answer.info;
    for (uint32_t i = 0; info.pPhysicalInputbinLogicalName && i < info.physicalInputbinLogicalNameNum; ++i) {
      const ELEMENT_ATTRIBUTE_PAIR& pair = info.pPhysicalInputbinLogicalName[i];
      if (textOf(pair.pAttribute) == inputbinId) {
        *dispId = textOf(pair.pElement);
        return PRDEVAC_SUCCESS;
      }
    }
    return PRDEVAC_PRINTER_ERROR;
  });
}

// Makes two requests in one operation, status first and then capability, since the logical names
// are in the second record. markers is optional, the three pair lists are required.
int CPrinterDeviceAccess::GetPaperFeedAndMarkerInfo(const char* portName, const char* portType,
                                                    const char* portOption, uint32_t locationId,
                                                    int32_t nicIndex, TextPairList* feedStates,
                                                    TextPairList* customTypes, TextPairList* logicalNames,
                                                    std::vector<std::string>* markers) {
  if (!feedStates || !customTypes || !logicalNames) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_PRINT}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsPrintWrapper& print = *m_pPipsPrintWrapper;
    tagPPStatusInfo* status = nullptr;
    // The marker bit is requested even when markers is null; its absence from the answer matters
    // only to a caller that wants markers.
    unsigned flags =
        PP_GET_STATUS_MARKERINFO | PP_GET_STATUS_INPUTBINSTATUS | PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE;
    const unsigned code = print.PPGetStatusInfo(&config, &status, &flags);
    const ScopeExit release([&] {
      if (status) print.PPReleaseStatusInfo(status);
    });
    if (code != 0) return errorCodeConvertPips2Prdevac(code);
    if (!status) return PRDEVAC_FAILURE;
    // Markers are delivered first, so a caller can hold them although a later step returns an
    // error.
    if (markers) {
      if (!(flags & PP_GET_STATUS_MARKERINFO)) return PRDEVAC_PRINTER_ERROR;
      for (uint32_t i = 0; status->pMarkerInfoItem && i < status->markerInfoNum; ++i)
        markers->push_back(textOf(status->pMarkerInfoItem[i].pColor));
    }
    // Without bin states there is nothing to join with names: the capability request is skipped
    // and the three lists stay as they were, with success. Bin states without the custom types,
    // however, are an error.
    if (!(flags & PP_GET_STATUS_INPUTBINSTATUS)) return PRDEVAC_SUCCESS;
    if (!(flags & PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE)) return PRDEVAC_PRINTER_ERROR;

    // Declared after the status guard and so released before it; both records are alive while the
    // lists are copied.
    const CapabilityAnswer answer(print, config, PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME);
    if (answer.code != 0) return errorCodeConvertPips2Prdevac(answer.code);
    if (!answer.info) return PRDEVAC_FAILURE;
    if (answer.flags != PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME) return PRDEVAC_PRINTER_ERROR;

    // The three lists are filled only now that both answers have passed their checks, so an error
    // above adds nothing to them.
    for (uint32_t i = 0; status->pInputbinStatusItem && i < status->inputbinStatusNum; ++i) {
      const tagPPInputbinStatusItem& item = status->pInputbinStatusItem[i];
      // The detection text is the first of the texts packed in its buffer.
      feedStates->emplace_back(textOf(item.pPhysicalInputbin), textOf(item.pDetectionPosition));
    }
    appendPairs(status->pCurrentCustomPaperType, status->currentCustomPaperTypeNum, customTypes);
    appendPairs(answer.info->pPhysicalInputbinLogicalName, answer.info->physicalInputbinLogicalNameNum,
                logicalNames);
    return PRDEVAC_SUCCESS;
  });
}

// Asks for the paper size of one bin. The three outputs are written together after a zero code, so
// a failure leaves them unchanged.
int CPrinterDeviceAccess::GetCurrentPaperSizeInfo(const char* portName, const char* portType,
                                                  const char* portOption, uint32_t locationId,
                                                  int32_t nicIndex, const char* inputbin, std::string* name,
                                                  uint32_t* height, uint32_t* width) {
  if (!name || !height || !width) {
    DA_LOG_BARE(kError, 0, "invalid param.");
    return PRDEVAC_BAD_ARGUMENT;
  }
  // With bareLines, Operation::Log writes these texts without component or logging information,
  // like the other lines of this method.
  const OperationSpec spec{.mask = LOAD_PIPS_PRINT,
                           .bareLines = true,
                           .loadFailed = "failed to load pipsPrint dll.",
                           .noWrapper = "invalid pipsPrint wrapper class."};
  return Operation(*this, spec, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    IpTracker_Track(&config, false);
    // Zeroed so that fields the plug-in leaves alone read as an empty name and 0. The name is
    // later read with strnlen, so one that fills the array without a terminator is taken whole and
    // not read beyond.
    tagPP_PAPERSIZE_INFO info{};
    const unsigned code = m_pPipsPrintWrapper->PPGetCurrentPapersizeInfo(&config, inputbin, &info);
    if (code != 0) {
      DA_LOG_BARE(kError, code, "failed to get current paper info. inputbin[%s]", shown(inputbin));
      return errorCodeConvertPips2Prdevac(code);
    }
    *name = std::string(info.papersize, strnlen(info.papersize, sizeof info.papersize));
    *height = info.height;
    *width = info.width;
    return PRDEVAC_SUCCESS;
  });
}
