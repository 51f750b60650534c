// The passes a background worker runs over one printer record.
#include "CalibInfoMng/CalibInfoMng.h"
#include "Logger/LogEntry.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "calib_internal.h"

using namespace velmora::calibinfomng;

namespace {

// The record's state after a pass's query failed with a calibration-information code.
uint32_t failedStateOfCode(unsigned code) {
  // Takes codes already converted by the manager, whereas failedStateOf takes raw PRDEVAC codes.
  // Both are plain integers, so the compiler won't notice if the wrong helper is used.
  return code == kCalibInfoCommunication ? HOLD_STATUS_COMMUNICATION_FAILED : HOLD_STATUS_FAILED;
}

// Either state makes SyncMediaWithPopHeader read a medium again even when its checksum has not
// changed.
bool isFailed(uint32_t state) {
  return state == HOLD_STATUS_COMMUNICATION_FAILED || state == HOLD_STATUS_FAILED;
}

}  // namespace

// Fills a record from scratch: link group, feeding bins and markers, physical bins, then the
// media. Each failing query sets the record's state and ends the pass, so steps already done stay
// in the record. The media come last and are swapped only after they have been read in full.
unsigned CCalibInfoMng::GetCalibTabOnePrinterInfo(CPrinterCalibInfo* record, const std::string& workFolder,
                                                  ReplacedMedia* replaced, bool highSpeed) {
  if (!record) return kCalibInfoUnknownPrinter;
  // A printer without the calibration link counts as success, and the record, including its state,
  // is left as it was.
  if (!record->IsSupportedCalibLink()) return kCalibInfoOk;
  const PrinterPort port = portOf(*record);
  const std::string uniqueId = record->GetUniqueId();
  {
    // The enclosing block ends this device's life before GetPhysicalInputbinInfo makes one of its
    // own.
    std::unique_ptr<CalibDevice> device = MakeDevice();
    if (!device) {
      record->SetGettingStatus(HOLD_STATUS_FAILED);
      return kCalibInfoNoMemory;
    }
    CalibLinkData link;
    const int result = device->GetCalibLinkData(port, &link);
    if (result != PRDEVAC_SUCCESS) {
      record->SetGettingStatus(failedStateOf(result));
      return Convert(result);
    }
    // Clearing comes before the feed query, so when that query fails the record is left without
    // its earlier bins.
    record->ClearInputbinInfo();
    std::vector<CInputbinInfo> inputbins;
    std::vector<std::string> markers;
    const unsigned feed = GetPaperFeedAndMarkerInfo(port, &inputbins, uniqueId, &markers);
    if (feed != kCalibInfoOk) {
      record->SetGettingStatus(failedStateOfCode(feed));
      return feed;
    }
    // Whether there are bins is read here, before SetInputbinInfo gets a pointer through which it
    // may change the vector.
    record->Initialize(link.group, !inputbins.empty());
    record->SetMarkerList(markers);
    if (!record->SetInputbinInfo(&inputbins)) {
      record->SetGettingStatus(HOLD_STATUS_FAILED);
      return kCalibInfoFailed;
    }
  }
  TextPairs physical;
  const unsigned physicalResult = GetPhysicalInputbinInfo(port, &physical, uniqueId);
  if (physicalResult != kCalibInfoOk) {
    record->SetGettingStatus(failedStateOfCode(physicalResult));
    return physicalResult;
  }
  record->SetPhysicalInputbinList(physical);

  std::vector<CMediaInfo> media;
  int64_t updateTime = 0;
  // Names are fetched in either mode. The custom type is included only at high speed; otherwise it
  // is left to GetCalibTabOnePrinterCustomInfo, which asks for it medium by medium.
  const unsigned mask = CALIB_FETCH_NAMES | (highSpeed ? CALIB_FETCH_CUSTOM : 0u);
  const unsigned result = GetAllMediaInfoCore(port, workFolder, &media, &updateTime, mask, uniqueId);
  if (result != kCalibInfoOk) {
    VELMORA_APPLOG_E(result, "GetAllMediaInfo() failed.");
    record->SetGettingStatus(failedStateOfCode(result));
    return result;  // the record keeps its media
  }
  // The old media are taken out of the record and handed to the caller through replaced. When
  // replaced is null they are released as this function returns, so a caller that still uses them
  // must pass a list.
  ReplacedMedia old = record->ClearNoDeleteMediaInfo();
  if (replaced)
    for (auto& one : old) replaced->push_back(std::move(one));
  // UpdateCalibTabOnePrinterInfo later compares this time with the one in the POP header to decide
  // whether the media need reading again.
  record->SetPopHUpdateTime(updateTime);
  const bool stored = record->SetMediaList(&media);
  // At high speed nothing is left to fetch, so the record is marked finished. Otherwise it waits
  // in HOLD_STATUS_CUSTOM_PENDING, and the custom pass calls DataSetFinish.
  if (highSpeed) {
    record->SetGettingStatus(HOLD_STATUS_COMPLETE);
    record->DataSetFinish();
  } else {
    record->SetGettingStatus(HOLD_STATUS_CUSTOM_PENDING);
  }
  // Comes after the states set above, so that a list which could not be stored does not stay
  // marked as complete or pending.
  if (!stored) {
    VELMORA_APPLOG_E(0, "SetMediaList() failed.");
    record->SetGettingStatus(HOLD_STATUS_FAILED);
  }
  return kCalibInfoOk;
}

// Second pass for records left in HOLD_STATUS_CUSTOM_PENDING. Once the record is known to exist,
// DataSetFinish is called on each way out, whether or not the queries worked.
unsigned CCalibInfoMng::GetCalibTabOnePrinterCustomInfo(CPrinterCalibInfo* record,
                                                        const std::string& workFolder) {
  if (!record) return kCalibInfoUnknownPrinter;
  std::vector<std::string> ids;
  record->GetMediaIdList(&ids);
  if (ids.empty()) {
    record->SetGettingStatus(HOLD_STATUS_FAILED);
    record->DataSetFinish();
    return kCalibInfoFailed;
  }
  const PrinterPort port = portOf(*record);
  std::unique_ptr<CalibDevice> device = MakeDevice();
  unsigned passResult = device ? kCalibInfoOk : kCalibInfoNoMemory;
  // Without a device the loop still runs, asking nothing, so that each medium gets a failed state
  // instead of keeping a pending one. The record itself then ends as HOLD_STATUS_FAILED, because
  // the pass result is kCalibInfoNoMemory.
  bool stopped = !device;
  for (const std::string& id : ids) {
    // This is a copy of the medium, so changes to it count only once ReplaceMediaInfo has put it
    // back.
    std::optional<CMediaInfo> media = record->GetMediaInfoByMediaId(id);
    if (!media) {
      // A medium that has gone since the ids were listed fails the pass, but does not hide a
      // failure already recorded.
      if (passResult == kCalibInfoOk) passResult = kCalibInfoFailed;
      continue;
    }
    // After a lost connection the remaining media are marked without being asked, which spares a
    // failing query for each. If the second of three media fails with PRDEVAC_COMMUNICATION, the
    // second and third get HOLD_STATUS_COMMUNICATION_FAILED and the first keeps its result.
    if (stopped) {
      media->SetGettingStatus(HOLD_STATUS_COMMUNICATION_FAILED);
    } else {
      bool custom = false;
      MediaNamePairs unused;
      const int result = device->GetHMIHMNdata(port, id, workFolder, &unused, &custom, false, true);
      if (result == PRDEVAC_SUCCESS) {
        media->SetCustumMedia(custom);
        // A medium that had already failed stays failed: this query brings only the custom type
        // and can't make up for what an earlier read did not get.
        if (media->GetGettingStatus() != HOLD_STATUS_FAILED) media->SetGettingStatus(HOLD_STATUS_COMPLETE);
      } else {
        VELMORA_APPLOG_E(static_cast<uint32_t>(result),
                         "GetHMIHMNdata() failed. PrinterID is [%u]. MediaID is [%s].",
                         record->GetPrinterId(), id.c_str());
        media->SetGettingStatus(failedStateOf(result));
        // The latest device failure wins, and a later success does not reset it, so one failed
        // medium is enough to keep the record from HOLD_STATUS_COMPLETE.
        passResult = Convert(result);
        if (result == PRDEVAC_COMMUNICATION) stopped = true;
      }
    }
    record->ReplaceMediaInfo(*media);
  }
  record->SetGettingStatus(passResult == kCalibInfoOk              ? HOLD_STATUS_COMPLETE
                           : passResult == kCalibInfoCommunication ? HOLD_STATUS_COMMUNICATION_FAILED
                                                                   : HOLD_STATUS_FAILED);
  record->DataSetFinish();
  return passResult;
}

// Brings an existing record up to date while reading as little as possible: bins if enabled, then
// the POP header, the media only when needed, and last the link and MIT values. Media that the
// printer dropped are moved to replaced, which therefore must not be null.
unsigned CCalibInfoMng::UpdateCalibTabOnePrinterInfo(CPrinterCalibInfo* record, const std::string& workFolder,
                                                     ReplacedMedia* replaced) {
  if (!record || !replaced) {
    VELMORA_APPLOG_E(0, "pPrinterInfo or pEraseMediaList is NULL.");
    return kCalibInfoBadArgument;
  }
  const PrinterPort port = portOf(*record);
  if (record->GetEnableGetInputbinInfo()) {
    const unsigned result = RefreshFeedingInputbins(record, port);
    // Only a printer that did not answer ends the pass here; after other bin failures the media
    // are still worth updating.
    if (result == kCalibInfoCommunication) return result;
  }
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) {
    record->SetGettingStatus(HOLD_STATUS_FAILED);
    return kCalibInfoNoMemory;
  }
  PopHeaderData pop;
  const int result = device->GetPopHeaderData(port, workFolder, &pop);
  if (result != PRDEVAC_SUCCESS) {
    record->SetGettingStatus(failedStateOf(result));
    return Convert(result);
  }
  // An equal time alone is not enough to skip: media that failed in an earlier pass would then not
  // be tried again until the header changed.
  if (pop.updateTime == record->GetPopHUpdatetime() && !record->IsMediaInfoFailed()) {
    VELMORA_APPLOG_I(0, "popheader is not changed.");
  } else {
    record->SetPopHUpdateTime(pop.updateTime);
    SyncMediaWithPopHeader(*device, port, workFolder, pop, record, replaced);
  }
  // Runs even when the header is unchanged, because link and MIT values come from queries of their
  // own. Its result becomes the record's final state.
  record->SetGettingStatus(ApplyLinkAndMitToMedia(*device, port, record));
  return kCalibInfoOk;
}

// The record's feeding input bins read again: none kept when the read failed, and the pass ends
// when the printer did not answer (the read's result).
unsigned CCalibInfoMng::RefreshFeedingInputbins(CPrinterCalibInfo* record, const PrinterPort& port) {
  const uint32_t printerId = record->GetPrinterId();
  std::vector<CInputbinInfo> inputbins;
  const unsigned result = GetFeedingInputbinInfo(port, &inputbins, record->GetUniqueId());
  if (result != kCalibInfoOk) {
    VELMORA_APPLOG_E(result, "GetFeedingInputbinInfo() failed. printerId[%u]", printerId);
    if (result == kCalibInfoCommunication) {
      record->SetGettingStatus(HOLD_STATUS_COMMUNICATION_FAILED);
      // Returns before the bins are cleared, so a printer that did not answer leaves the record's
      // earlier bins in place. Other failures go on and store an empty list.
      return result;
    }
    record->SetGettingStatus(HOLD_STATUS_FAILED);
    inputbins.clear();
  }
  record->ClearInputbinInfo();
  if (!record->SetInputbinInfo(&inputbins)) {
    VELMORA_APPLOG_E(0, "SetInputbinInfo() failed. printerId[%u]", printerId);
    record->SetGettingStatus(HOLD_STATUS_FAILED);
  }
  return result;
}

// The media the POP header lists: new and changed ones (and those that failed before) are read,
// those it no longer lists leave the record for replaced.
void CCalibInfoMng::SyncMediaWithPopHeader(CalibDevice& device, const PrinterPort& port,
                                           const std::string& workFolder, const PopHeaderData& pop,
                                           CPrinterCalibInfo* record, ReplacedMedia* replaced) {
  for (const auto& [mediaId, checksum] : pop.entries) {
    std::optional<CMediaInfo> media = record->GetMediaInfoByMediaId(mediaId);
    if (!media) {
      // A new medium is added first and then read back as a copy, so that new and changed media
      // share the same path down to ReplaceMediaInfo.
      CMediaInfo fresh(mediaId);
      fresh.SetChecksum(checksum);
      fresh.SetGettingStatus(HOLD_STATUS_FETCHING);
      record->AppendMediaInfo(&fresh);
      media = record->GetMediaInfoByMediaId(mediaId);
      if (!media) {
        VELMORA_APPLOG_E(0, "pWkMediaInfo is NULL.");
        continue;
      }
    } else if (media->GetChecksum() == checksum && !isFailed(media->GetGettingStatus())) {
      // Skipped only when the checksum matches and the last read worked. The same checksum with
      // HOLD_STATUS_FAILED goes on to be read again.
      continue;
    } else {
      media->SetChecksum(checksum);
    }
    const unsigned code = SetHMIHMNinfoToMediaInfo(device, port, workFolder, &*media, true, true);
    if (code == kCalibInfoOk) {
      media->SetGettingStatus(HOLD_STATUS_COMPLETE);
    } else {
      VELMORA_APPLOG_E(code, "SetHMIHMNinfoToMediaInfo() failed. mediaId[%s]", mediaId.c_str());
      media->SetGettingStatus(failedStateOfCode(code));
    }
    // Written back after a failure too. The new checksum is then already stored, so it is the
    // failed state that brings the medium back in the next sync.
    record->ReplaceMediaInfo(*media);
  }
  std::vector<std::string> ids;
  // The ids are copied out first, so erasing media below does not disturb the loop. A header with
  // no entries moves each medium out of the record.
  record->GetMediaIdList(&ids);
  for (const std::string& id : ids) {
    bool listed = false;
    for (const auto& entry : pop.entries) listed = listed || entry.first == id;
    if (listed) continue;
    VELMORA_APPLOG_I(0, "execute DeleteOneMeidaInfo(). mediaID[%s]", id.c_str());
    if (std::unique_ptr<CMediaInfo> gone = record->EraseOneMeidaInfo(id))
      replaced->push_back(std::move(gone));
  }
}

// The printer's calibration link and MIT applied to every medium of the record: the record's state.
uint32_t CCalibInfoMng::ApplyLinkAndMitToMedia(CalibDevice& device, const PrinterPort& port,
                                               CPrinterCalibInfo* record) {
  uint32_t candidate = HOLD_STATUS_COMPLETE;
  CalibLinkData link;
  MitData mit;
  int result = device.GetCalibLinkData(port, &link);
  if (result != PRDEVAC_SUCCESS) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(result), "GetCalibLinkData() failed.");
    // A link query that failed without a lost connection does not stop the work: the link is reset
    // to empty, so partly filled data is not applied, and the MIT query still runs. A later MIT
    // success leaves this failed state standing.
    candidate = failedStateOf(result);
    link = CalibLinkData{};
  }
  if (candidate != HOLD_STATUS_COMMUNICATION_FAILED) {
    result = device.GetMediaMitData(port, &mit);
    if (result != PRDEVAC_SUCCESS) {
      VELMORA_APPLOG_E(static_cast<uint32_t>(result), "GetMediaMitData() failed.");
      candidate = failedStateOf(result);
    }
  }
  // When the connection was lost in either query, the group number and the media keep their
  // earlier values.
  if (candidate != HOLD_STATUS_COMMUNICATION_FAILED) {
    record->SetCalibGroupNo(link.group);
    std::vector<std::string> ids;
    record->GetMediaIdList(&ids);
    for (const std::string& id : ids)
      record->ModifyMediaInfo(id, [&](CMediaInfo& media) {
        const uint32_t value = ApplyLinkAndMit(&media, link, mit);
        // HOLD_STATUS_FAILED is kept, so that a medium which could not be read is picked up again
        // by the next sync.
        if (media.GetGettingStatus() != HOLD_STATUS_FAILED) media.SetGettingStatus(value);
      });
  }
  return candidate;
}

// Refreshes only the feeding bins. The old ones are cleared after a successful read, so any failed
// read leaves them in the record, with the state telling that they may be out of date.
unsigned CCalibInfoMng::UpdateInputbinOnePrinterInfo(CPrinterCalibInfo* record) {
  if (!record) return kCalibInfoBadArgument;
  std::vector<CInputbinInfo> inputbins;
  const unsigned result = GetFeedingInputbinInfo(portOf(*record), &inputbins, record->GetUniqueId());
  if (result != kCalibInfoOk) {
    VELMORA_APPLOG_E(result, "GetFeedingInputbinInfo() failed. printerId[%u]", record->GetPrinterId());
    record->SetGettingStatus(failedStateOfCode(result));
    return result;
  }
  record->ClearInputbinInfo();
  if (!record->SetInputbinInfo(&inputbins)) {
    VELMORA_APPLOG_E(0, "SetInputbinInfo() failed. printerId[%u]", record->GetPrinterId());
    record->SetGettingStatus(HOLD_STATUS_FAILED);
    return kCalibInfoFailed;
  }
  record->SetGettingStatus(HOLD_STATUS_COMPLETE);
  return kCalibInfoOk;
}
