// The manager object and the fetching of media information.
#include "CalibInfoMng/CalibInfoMng.h"

#include <algorithm>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "calib_internal.h"

using namespace velmora::calibinfomng;

// Reads calibration data of media from a printer and turns it into CMediaInfo records. An
// operation makes its own CalibDevice from the manager's settings, takes the printer-wide lists
// first, then the names and custom flag of each media, and last merges the lists into the records
// by media id. Device results become CalibInfoResult codes, while each record carries its own
// getting status, so a call can succeed and still deliver a record marked as failed. The settings
// are read when a device is made, so they must be in place before the operation starts.
CCalibInfoMng::CCalibInfoMng() : CCalibInfoMng(nullptr, nullptr, nullptr) {}

// An empty maker is replaced by makeDeviceAccess here, which is why MakeDevice can call m_maker
// without testing it.
CCalibInfoMng::CCalibInfoMng(CancelCheck cancelCheck, void* cancelArg, CConnectionController* controller,
                             DeviceMaker maker)
    : m_cancelCheck(cancelCheck),
      m_cancelArg(cancelArg),
      m_controller(shareController(controller)),
      m_maker(maker ? std::move(maker) : DeviceMaker(&makeDeviceAccess)) {}

CCalibInfoMng::~CCalibInfoMng() { m_printers.clear(); }  // a worker still running keeps its own record

// The values are only stored. Settings() copies them into a device when it is made, so a change
// reaches the next device and not one already at work.
void CCalibInfoMng::SetRetryInfo(unsigned retryCount, unsigned retryInterval) {
  m_retryCount = retryCount;
  m_retryInterval = retryInterval;
}

// The adaptor is copied into the manager, and a null callback counts as not set. A tracked device
// receives the address of this copy, which is valid only as long as the manager lives.
void CCalibInfoMng::SetIpTrackerAdaptor(const IpTrackerAdaptor& adaptor) { m_ipTracker = adaptor; }

// An empty path counts as not set when GeneratePrinterAccess looks at it.
void CCalibInfoMng::SetCommunEnvInfo(const CommunEnvInfo& info) { m_communEnv = info; }

// The table index is the device result and the entry is the code handed out: 4 becomes 2 (bad
// argument), 5 becomes 4 (communication), 7 becomes 3 (no memory), and both 6 and 8 become 5
// (printer error). Several device results share one code, so the original cannot be recovered from
// it. A new device result needs an entry at its own position.
unsigned CCalibInfoMng::errorCodeConvertPrdevac2Calibinfo(unsigned deviceResult) const {
  static constexpr unsigned kTable[] = {0, 1, 1, 1, 2, 4, 5, 3, 5, 8, 9};
  // Results beyond 10 fall through to the general failure; a negative result converted to unsigned
  // is huge and ends there too.
  if (deviceResult < std::size(kTable)) return kTable[deviceResult];
  VELMORA_APPLOG_E(deviceResult, "ireagal code. %u", deviceResult);
  return kCalibInfoFailed;
}

// Null means only that memory was short. With the tracker or the path missing, the object is still
// returned, but Initialize has not been called on it. The controller is passed as a raw pointer,
// not as a share like the one in Settings().
std::unique_ptr<CPrinterDeviceAccessEnv> CCalibInfoMng::GeneratePrinterAccess(const char* text) const {
  std::unique_ptr<CPrinterDeviceAccessEnv> access(new (std::nothrow) CPrinterDeviceAccessEnv(
      m_cancelCheck, m_cancelArg, m_retryCount, m_retryInterval, m_controller.get()));
  if (!access) return nullptr;
  const bool haveTracker = m_ipTracker.callback != nullptr;
  const bool havePath = !m_communEnv.path.empty();
  if (haveTracker && havePath)
    access->Initialize(m_ipTracker.context, m_ipTracker.callback, m_communEnv.path.c_str(), text);
  else
    VELMORA_APPLOG_E(0, "m_pIpTrackerAdaptor or m_pCommunEnvInfo is NULL. %p, %p",
                     haveTracker ? static_cast<const void*>(&m_ipTracker) : nullptr,
                     havePath ? static_cast<const void*>(&m_communEnv) : nullptr);
  return access;
}

// Copying m_controller gives the device a share of it, so the controller outlives the manager if
// the device does. The tracker stays null here; MakeDevice adds it on request.
DeviceSettings CCalibInfoMng::Settings() const {
  return {m_cancelCheck, m_cancelArg, m_retryCount, m_retryInterval, m_controller, nullptr};
}

// A tracked device asked for without a callback is logged and made untracked. The maker may answer
// null, so callers test the result before using it.
std::unique_ptr<CalibDevice> CCalibInfoMng::MakeDevice(bool tracked) const {
  DeviceSettings settings = Settings();
  if (tracked) {
    if (m_ipTracker.callback)
      settings.tracker = &m_ipTracker;
    else
      VELMORA_APPLOG_E(0, "m_pIpTrackerAdaptor is NULL");
  }
  return m_maker(settings);
}

// The device exists only for this one query and is destroyed on return, so the query must not keep
// a reference to it.
unsigned CCalibInfoMng::Ask(const std::function<int(CalibDevice&)>& query) const {
  std::unique_ptr<CalibDevice> device = MakeDevice();
  return device ? Convert(query(*device)) : kCalibInfoNoMemory;
}

namespace velmora::calibinfomng {

// Keeps names that come from the printer inside the folder they are joined to: "media.1" passes,
// while "a/b", ".." and an empty name do not. Both kinds of slash are refused on every platform,
// and the limit of 240 counts bytes, not characters.
bool isPlainBaseName(const std::string& name) {
  if (name.empty() || name.size() > 240 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, the bytes of non-ASCII UTF-8 text are negative; without the cast they
    // would compare below 0x20 and be refused as control characters.
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

std::unique_ptr<ICalibInfoMng> CalibInfoMngFactory::create(CancelCheck cancelCheck, void* cancelArg) const {
  return std::unique_ptr<ICalibInfoMng>(new (std::nothrow)
                                            CCalibInfoMng(cancelCheck, cancelArg, nullptr, maker_));
}

}  // namespace velmora::calibinfomng

std::string ConvertDateTimeIntoDisplayFormat(const std::string& dateTime) {
  return CommonUtil::ConvertDateTimeIntoDisplayFormat(dateTime);
}

// ---- Applying the printer's lists to one media ----------------------------------------------

bool CCalibInfoMng::SetCalibInfoToMediaInfo(CMediaInfo* media, const CalibLinkData& link) const {
  const size_t count = link.mediaIds.size();
  // Position i in all four lists describes the same media, so the lengths must agree before any
  // index is used. Three ids with two times reject the whole set and leave the record untouched.
  if (link.applied.size() != count || link.recommendations.size() != count || link.times.size() != count) {
    VELMORA_BARELOG_E(0, "receive bad parameter.");
    return false;
  }
  if (!media) return false;
  // The first row with this id wins. Reaching the end means the printer did not list the media,
  // which ApplyLinkAndMit counts as a failure.
  for (size_t i = 0; i < count; ++i)
    if (link.mediaIds[i] == media->GetId()) {
      media->SetAppliedMedia(link.applied[i]);
      media->SetCalibRecommendation(link.recommendations[i]);
      media->SetCalibTime(link.times[i]);
      return true;
    }
  return false;
}

bool CCalibInfoMng::SetMitInfoToMediaInfo(CMediaInfo* media, const MitData& mit) const {
  const size_t count = mit.mediaIds.size();
  // The same rule as for the link data: lists of unequal length are refused before the record is
  // changed.
  if (mit.calibTypes.size() != count || mit.makeTargetTimes.size() != count ||
      mit.inkLevels.size() != count) {
    VELMORA_BARELOG_E(0, "receive bad parameter.");
    return false;
  }
  if (!media) return false;
  for (size_t i = 0; i < count; ++i) {
    if (mit.mediaIds[i] != media->GetId()) continue;
    const std::string& type = mit.calibTypes[i];
    // An unknown text is logged and leaves the type the record already had, 0 for a new one. The
    // rest of the row is still applied and the method still answers true.
    if (type == "none")
      media->SetCalibType(0);
    else if (type == "common")
      media->SetCalibType(1);
    else if (type == "individual")
      media->SetCalibType(2);
    else
      VELMORA_BARELOG_E(0, "illegal calibtype. [%s]", type.c_str());
    media->SetMakeTargetTime(mit.makeTargetTimes[i]);
    uint32_t level = 0;
    // An ink level that is not a decimal number is stored as 0 and does not make the row fail.
    if (!CommonUtil::string10_to_uint32(mit.inkLevels[i].c_str(), &level)) {
      VELMORA_BARELOG_E(0, "string10_to_uint32() failed. [%s]", mit.inkLevels[i].c_str());
      level = 0;
    }
    // Only the low byte is kept, so 300 would be stored as 44.
    media->SetInkLevel(static_cast<uint8_t>(level & 0xff));
    return true;
  }
  return false;
}

uint32_t CCalibInfoMng::ApplyLinkAndMit(CMediaInfo* media, const CalibLinkData& link, const MitData& mit,
                                        bool appModule) const {
  // Both steps run even when the first fails, so the record gets whatever the printer did report.
  // The state is returned, not stored; the caller decides what goes into the record. appModule
  // selects only the log macro.
  uint32_t state = HOLD_STATUS_COMPLETE;
  const auto failed = [appModule](const char* line) {
    if (appModule)
      VELMORA_APPLOG_E(0, "%s", line);
    else
      VELMORA_BARELOG_E(0, "%s", line);
  };
  if (!SetCalibInfoToMediaInfo(media, link)) {
    failed("SetCalibInfoToMediaInfo() failed.");
    state = HOLD_STATUS_FAILED;
  }
  if (!SetMitInfoToMediaInfo(media, mit)) {
    failed("SetMitInfoToMediaInfo() failed.");
    state = HOLD_STATUS_FAILED;
  }
  return state;
}

unsigned CCalibInfoMng::SetHMIHMNinfoToMediaInfo(CalibDevice& device, const PrinterPort& printer,
                                                 const std::string& workFolder, CMediaInfo* media, bool names,
                                                 bool custom) const {
  // Names and custom flag come from one device call. On failure only the getting status changes;
  // on success the status is left for the caller to set.
  if (!media) return kCalibInfoBadArgument;
  MediaNamePairs received;
  bool isCustom = false;
  const int result =
      device.GetHMIHMNdata(printer, media->GetId(), workFolder, &received, &isCustom, names, custom);
  if (result != PRDEVAC_SUCCESS) {
    media->SetGettingStatus(failedStateOf(result));
    return Convert(result);
  }
  if (names) media->SetNames(&received);
  // Storing a flag that was not asked for could overwrite a known true with the default false.
  if (custom) media->SetCustumMedia(isCustom);
  return kCalibInfoOk;
}

unsigned CCalibInfoMng::SetHMIHMNInfoFromMediaQualityParamFile(CalibDevice& device,
                                                               const std::string& receiveFolder,
                                                               CMediaInfo* media, bool names,
                                                               bool custom) const {
  if (!media) {
    VELMORA_BARELOG_E(0, "parameter is NULL.");
    return kCalibInfoBadArgument;
  }
  // The media id names a folder of the received files: only a plain name may.
  if (!isPlainBaseName(media->GetId())) {
    VELMORA_BARELOG_E(kCalibInfoPrinterError, "media id is not a file name. mediaId[%s]",
                      media->GetId().c_str());
    // The refusal shares its code with ordinary printer errors, so GetAllMediaInfoCore tests the
    // id again to tell the two apart.
    media->SetGettingStatus(HOLD_STATUS_FAILED);
    return kCalibInfoPrinterError;
  }
  // One of the media's received files; a failure marks the media and gives its code.
  const auto readReceived = [&](const char* reader, int result) -> unsigned {
    if (result == PRDEVAC_SUCCESS) return kCalibInfoOk;
    VELMORA_BARELOG_E(result, "%s failed. receivedPath[%s], mediaId[%s]", reader, receiveFolder.c_str(),
                      media->GetId().c_str());
    media->SetGettingStatus(failedStateOf(result));
    return Convert(result);
  };
  // Names and flag are read one after the other, so names already stored stay in the record when
  // reading the flag fails.
  if (names) {
    MediaNamePairs received;
    const unsigned code = readReceived(
        "ReadMediaNamesFromMediaQualityParamFile",
        device.ReadMediaNamesFromMediaQualityParamFile(receiveFolder, media->GetId(), &received));
    if (code != kCalibInfoOk) return code;
    media->SetNames(&received);
  }
  if (custom) {
    bool isCustom = false;
    const unsigned code = readReceived(
        "ReadCustomTypeFromMediaQualityParamFile",
        device.ReadCustomTypeFromMediaQualityParamFile(receiveFolder, media->GetId(), &isCustom));
    if (code != kCalibInfoOk) return code;
    media->SetCustumMedia(isCustom);
  }
  return kCalibInfoOk;
}

// ---- All media ----------------------------------------------------------------------------------

unsigned CCalibInfoMng::GetAllMediaInfoCore(const PrinterPort& printer, const std::string& workFolder,
                                            std::vector<CMediaInfo>* media, int64_t* updateTime,
                                            unsigned mask, const std::string& /*printerId*/) {
  // A failure of the link, header or MIT query returns before anything is appended. Once the loop
  // over the media is reached, every header entry gives one record, whatever code is returned, so
  // callers should look at the list on failure too.
  if (!media) return kCalibInfoBadArgument;
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  CalibLinkData link;
  int result = device->GetCalibLinkData(printer, &link);
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  PopHeaderData pop;
  result = device->GetPopHeaderData(printer, workFolder, &pop);
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  // Written before the MIT query, so the caller's time may already have changed when the call then
  // fails.
  if (updateTime) *updateTime = pop.updateTime;
  MitData mit;
  result = device->GetMediaMitData(printer, &mit);
  if (result != PRDEVAC_SUCCESS) {
    VELMORA_APPLOG_E(result, "GetMediaMitData() failed.");
    return Convert(result);
  }

  const bool names = mask & CALIB_FETCH_NAMES;
  const bool custom = mask & CALIB_FETCH_CUSTOM;
  unsigned callResult = kCalibInfoOk;
  bool stopped = false;  // a communication failure: no further exchanges of names or flags
  bool bulk = false;
  bool receiveFolderTried = false;
  const std::string receiveFolder = workFolder + "AllMedia";
  if (names || custom) {
    bool highSpeed = false;
    result = device->IsSupportedHighSpeedReceiveData(printer, &highSpeed);
    if (result == PRDEVAC_SUCCESS) {
      VELMORA_APPLOG_D(0, "isSupportedHighSpeedReceivedData is %d.", highSpeed ? 1 : 0);
    } else {
      VELMORA_APPLOG_E(result, "IsSupportedHighSpeedReceiveData() failed.");
      // Any failure other than communication just means the media are read one by one; the call
      // result stays as it was.
      highSpeed = false;
      if (result == PRDEVAC_COMMUNICATION) {
        callResult = kCalibInfoCommunication;
        stopped = true;
      }
    }
    if (highSpeed && !stopped) {
      // Set before the folder is created, so the clean-up at the end also runs when creating it or
      // receiving the files fails.
      receiveFolderTried = true;
      if (!CommonUtil::createFolder(receiveFolder.c_str())) {
        VELMORA_APPLOG_E(0, "CommonUtil::createFolder() failed. receivePath[%s]", receiveFolder.c_str());
      } else {
        result = device->GetAllMediaQualityParamFiles(printer, receiveFolder);
        // A failure that is not a communication failure leaves bulk false, and the loop then asks
        // the printer for each media.
        if (result == PRDEVAC_SUCCESS) {
          bulk = true;
        } else if (result == PRDEVAC_COMMUNICATION) {
          VELMORA_APPLOG_E(result, "GetAllMediaQualityParamFiles() failed.");
          callResult = kCalibInfoCommunication;
          stopped = true;
        }
      }
    }
  }

  for (const auto& [mediaId, checksum] : pop.entries) {
    CMediaInfo one(mediaId);
    one.SetChecksum(checksum);
    uint32_t candidate = HOLD_STATUS_COMPLETE;
    if (!stopped) {
      // Decided anew for each media: after a successful bulk transfer, one unreadable file sends
      // only that media to the direct query.
      bool perMedia = !bulk;
      if (bulk) {
        const unsigned code =
            SetHMIHMNInfoFromMediaQualityParamFile(*device, receiveFolder, &one, names, custom);
        // The code alone is not enough, because device results 6 and 8 are converted to the same
        // value. Those may be tried again by the direct query.
        if (code == kCalibInfoPrinterError && !isPlainBaseName(mediaId)) {
          callResult = code;  // a name that cannot be a file is never asked for by another road
          candidate = HOLD_STATUS_FAILED;
        } else if (code != kCalibInfoOk) {
          VELMORA_APPLOG_E(code,
                           "SetHMIHMNInfoFromMediaQualityParamFile() failed. receivePath[%s] mediaId[%s] "
                           "getMediaNames[%d] getCustomType[%d]",
                           receiveFolder.c_str(), mediaId.c_str(), names ? 1 : 0, custom ? 1 : 0);
          VELMORA_APPLOG_D(0, "try SetHMIHMNinfoToMediaInfo().");
          perMedia = true;
        }
      }
      if (perMedia) {
        const unsigned code = SetHMIHMNinfoToMediaInfo(*device, printer, workFolder, &one, names, custom);
        if (code != kCalibInfoOk) {
          VELMORA_APPLOG_E(
              code,
              "SetHMIHMNinfoToMediaInfo() failed. tempFolderPath[%s] mediaId[%s] getMediaNames[%d] "
              "getCustomType[%d]",
              workFolder.c_str(), mediaId.c_str(), names ? 1 : 0, custom ? 1 : 0);
          // The last failure is what the call returns; a later media that succeeds does not clear
          // it.
          callResult = code;
          candidate = HOLD_STATUS_FAILED;
          if (code == kCalibInfoCommunication) stopped = true;
        }
      }
    }
    // The link and MIT lists are already in memory, so they are applied even after communication
    // has stopped.
    if (ApplyLinkAndMit(&one, link, mit, true) != HOLD_STATUS_COMPLETE) candidate = HOLD_STATUS_FAILED;
    // Comes last so that it overrides the other states. If communication breaks at the third of
    // five media, the first two keep their own state, and the third to fifth are delivered with
    // state 4.
    if (stopped) candidate = HOLD_STATUS_COMMUNICATION_FAILED;
    // Replaces any state set by the helpers, so a media whose file could not be read but whose
    // direct query worked ends as complete.
    one.SetGettingStatus(candidate);
    media->push_back(std::move(one));
  }
  if (receiveFolderTried && !CommonUtil::deleteFolder(receiveFolder.c_str()))
    VELMORA_APPLOG_E(0, "deleteFolder() failed. receivePath[%s]", receiveFolder.c_str());
  return callResult;
}

unsigned CCalibInfoMng::GetAllMediaInfo(const PrinterPort& printer, const std::string& workFolder,
                                        std::vector<std::unique_ptr<IMediaInfo>>* media, unsigned flags,
                                        const std::string& printerId) {
  if (!media) return kCalibInfoBadArgument;
  std::vector<CMediaInfo> fetched;
  const unsigned result = GetAllMediaInfoCore(printer, workFolder, &fetched, nullptr, flags, printerId);
  // Records are handed over before the result is looked at, so a failed call can still add media,
  // each with its own state.
  for (CMediaInfo& one : fetched) media->push_back(std::make_unique<CMediaInfo>(std::move(one)));
  return result;
}

// ---- One media ----------------------------------------------------------------------------------

unsigned CCalibInfoMng::GetOneMediaInfo(const PrinterPort& printer, const std::string& workFolder,
                                        const std::string& mediaId, std::unique_ptr<IMediaInfo>* media,
                                        unsigned flags, const std::string& /*printerId*/) {
  if (!media) return kCalibInfoBadArgument;
  auto* own = dynamic_cast<CMediaInfo*>(media->get());
  // Three cases: a CMediaInfo is copied with all it already knows, another implementation
  // contributes only its id, and a null pointer starts a new record from mediaId. The mediaId
  // argument is therefore ignored when a record is passed in.
  CMediaInfo record = own ? *own : CMediaInfo(*media ? (*media)->GetId() : mediaId);
  const unsigned result = GetOneMediaInfo(printer, workFolder, &record, flags);
  *media = std::make_unique<CMediaInfo>(std::move(record));
  // By now the caller's object has been replaced, on failure as well, so pointers taken from it
  // before the call are no longer valid.
  return result;
}

unsigned CCalibInfoMng::GetOneMediaInfo(const PrinterPort& printer, const std::string& workFolder,
                                        CMediaInfo* media, unsigned flags) {
  if (!media) return kCalibInfoBadArgument;
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  CalibLinkData link;
  int result = device->GetCalibLinkData(printer, &link);
  // A failure of either list query leaves the record unchanged, including its getting status; only
  // the names and flag step marks the record itself.
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  MitData mit;
  result = device->GetMediaMitData(printer, &mit);
  if (result != PRDEVAC_SUCCESS) {
    VELMORA_BARELOG_E(result, "GetMediaMitData() failed.");
    return Convert(result);
  }
  const unsigned code = SetHMIHMNinfoToMediaInfo(*device, printer, workFolder, media,
                                                 flags & CALIB_FETCH_NAMES, flags & CALIB_FETCH_CUSTOM);
  if (code != kCalibInfoOk) {
    VELMORA_BARELOG_E(code, "GetMediaInfoCore() failed.");
    return code;
  }
  // A media missing from one of the lists gets state 5 here while the call still returns success,
  // so callers must check the state as well as the code.
  media->SetGettingStatus(ApplyLinkAndMit(media, link, mit));
  return kCalibInfoOk;
}

// ---- Media ids with names -------------------------------------------------------------------

unsigned CCalibInfoMng::GetMediaIdAndNameList(const PrinterPort& printer, const std::string& workFolder,
                                              const std::string& languageId, TextPairs* media,
                                              const std::string& /*printerId*/) {
  if (!media) {
    VELMORA_APPLOG_E(0, "bad parameter. pMediaIdAndNames[%p] localId[%p]", static_cast<void*>(media),
                     static_cast<const void*>(languageId.c_str()));
    return kCalibInfoBadArgument;
  }
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  PopHeaderData pop;
  const int result = device->GetPopHeaderData(printer, workFolder, &pop);
  // Up to the language conversion a failure leaves the caller's list as it was. From the file name
  // check on, a failure empties it, including entries that were there before the call.
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  uint16_t windowsLanguage = 0;
  if (!CommonUtil::convertLocaleIdentifierToWindowsLocaleCode(languageId.c_str(), &windowsLanguage)) {
    VELMORA_APPLOG_E(0, "convertLocaleIdentifierToWindowsLocaleCode failed. localeID[%s]",
                     languageId.c_str());
    return kCalibInfoFailed;
  }
  // The HMN file name comes from the printer: only a plain name may join the folder.
  if (!isPlainBaseName(pop.hmn)) {
    VELMORA_APPLOG_E(kCalibInfoPrinterError, "HMN file name is not a file name. [%s]", pop.hmn.c_str());
    media->clear();
    return kCalibInfoPrinterError;
  }
  const std::string hmnPath = workFolder + pop.hmn;
  for (const auto& entry : pop.entries) {
    std::string name;
    // One device call per media; all of them share the same HMN path and language.
    const int nameResult =
        device->GetMediaNameByLangId(printer, entry.first, hmnPath, windowsLanguage, &name);
    if (nameResult != PRDEVAC_SUCCESS) {
      // The result is all or nothing: if the third of five names fails, the two pairs already
      // added are dropped. On success the pairs follow whatever the list held before.
      media->clear();
      return Convert(nameResult);
    }
    media->emplace_back(entry.first, name);
  }
  return kCalibInfoOk;
}
