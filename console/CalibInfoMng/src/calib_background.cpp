// The printer records of the calibration tab and the background workers that fill them.
#include <new>

#include "CalibInfoMng/CalibInfoMng.h"
#include "Logger/LogEntry.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "calib_internal.h"

using namespace velmora::calibinfomng;

namespace {

// A pending custom fetch counts as running too, so AllClear refuses in both states.
bool isUpdating(uint32_t state) {
  return state == HOLD_STATUS_FETCHING || state == HOLD_STATUS_CUSTOM_PENDING;
}

}  // namespace

unsigned CCalibInfoMng::AddPrinterCalibInfo(uint32_t printerId, const PrinterPort& printer,
                                            bool calibLinkSupported, const std::string& workFolder,
                                            void* callbackArg, PrinterCallback callback,
                                            const WorkerStarter& start) {
  std::shared_ptr<CPrinterCalibInfo> record;
  try {
    record =
        std::make_shared<CPrinterCalibInfo>(printerId, printer.portName, printer.portType, printer.portOption,
                                            printer.locationId, printer.nicIndex, calibLinkSupported);
    // The record has to be in the map before the update below, which looks it up again by id. A
    // worker still busy with a replaced record holds its own shared_ptr, so the old record lives
    // until that worker is done.
    m_printers[printerId] = record;  // a second add of one id replaces the record
  } catch (const std::bad_alloc&) {
    return kCalibInfoNoMemory;
  }
  // Only a printer with calibration link support gets a worker; any other is marked complete at
  // once, as nothing will be fetched for it. The result of the update is not passed on, so a
  // worker that could not start shows up as HOLD_STATUS_FAILED on the record, not in the return
  // value.
  if (calibLinkSupported)
    UpdatePrinterCalibInfo(printerId, workFolder, callbackArg, callback, start, true);
  else
    record->SetGettingStatus(HOLD_STATUS_COMPLETE);
  return kCalibInfoOk;
}

unsigned CCalibInfoMng::UpdatePrinterCalibInfo(uint32_t printerId, const std::string& workFolder,
                                               void* callbackArg, PrinterCallback callback,
                                               const WorkerStarter& start, bool intermediate) {
  const std::shared_ptr<CPrinterCalibInfo> record = GetInternalCalibInfo(printerId);
  if (!record) return kCalibInfoUnknownPrinter;
  // Checking and claiming the record is one atomic step, which keeps two callers from starting two
  // workers. FETCHING and CUSTOM_PENDING are left out of the list, so a call in either state
  // changes nothing and reports success.
  if (!record->ChangeGettingStatusFrom({HOLD_STATUS_NOT_FETCHED, HOLD_STATUS_COMPLETE,
                                        HOLD_STATUS_COMMUNICATION_FAILED, HOLD_STATUS_FAILED},
                                       HOLD_STATUS_FETCHING))
    return kCalibInfoOk;  // a worker is at it already
  const unsigned result = StartWorker(record, workFolder, callbackArg, callback, start, intermediate, false);
  // Only a lack of memory reaches the caller. A failed start becomes kCalibInfoOk here, and the
  // caller learns of it from the status that StartWorker has set to HOLD_STATUS_FAILED.
  return result == kCalibInfoNoMemory ? result : kCalibInfoOk;
}

unsigned CCalibInfoMng::UpdatePrinterInputbinInfo(uint32_t printerId, void* callbackArg,
                                                  PrinterCallback callback, const WorkerStarter& start) {
  const std::shared_ptr<CPrinterCalibInfo> record = GetInternalCalibInfo(printerId);
  if (!record) return kCalibInfoUnknownPrinter;
  record->SetGettingStatus(HOLD_STATUS_FETCHING);
  // Here a failed start does reach the caller as kCalibInfoFailed. The folder is left empty
  // because the input bin worker does not read it.
  return StartWorker(record, std::string(), callbackArg, callback, start, false, true);
}

// Packs everything the worker needs into one shared argument and hands a closure to the starter.
// Callers set the record to FETCHING beforehand, so the failure exits for a missing argument or a
// refused start put it to FAILED; left at FETCHING, it would block later calibration updates and
// AllClear. The callback is not called when the start fails.
unsigned CCalibInfoMng::StartWorker(const std::shared_ptr<CPrinterCalibInfo>& record,
                                    const std::string& workFolder, void* callbackArg,
                                    PrinterCallback callback, const WorkerStarter& start, bool intermediate,
                                    bool inputbinsOnly) {
  std::shared_ptr<WorkerArgument> argument(new (std::nothrow) WorkerArgument);
  if (!argument) {
    record->SetGettingStatus(HOLD_STATUS_FAILED);
    return kCalibInfoNoMemory;
  }
  argument->workFolder = workFolder;
  argument->record = record;
  argument->callback = callback;
  argument->callbackArg = callbackArg;
  argument->settings = Settings();
  argument->maker = m_maker;
  argument->intermediate = intermediate;
  // Starting from -1 makes a missing starter end in the same failure branch as a starter that
  // returns an error.
  int error = -1;
  if (start) {
    try {
      // The closure holds the argument by shared_ptr, and the argument holds the record, so both
      // outlive this call and even the printer's removal from the map. It does not capture this:
      // the worker functions are static and build a manager of their own.
      error = start([argument, inputbinsOnly] {
        if (inputbinsOnly)
          updateInputbinInfoThread(*argument);
        else
          getOnePrinterInfoThread(*argument);
      });
    } catch (const std::bad_alloc&) {
      error = -1;
    }
  }
  if (error != 0) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(error), "pthread_create() failed. printerId[%u]",
                     record->GetPrinterId());
    record->SetGettingStatus(HOLD_STATUS_FAILED);
    return kCalibInfoFailed;
  }
  return kCalibInfoOk;
}

// Worker body for the calibration data. A record that already has data is updated; otherwise the
// device is asked about high-speed reception, the main data is fetched, and the custom data
// follows if high speed is off. The final callback comes after success and failure alike, so the
// receiver must read the record's status to tell them apart.
void CCalibInfoMng::getOnePrinterInfoThread(const WorkerArgument& argument) {
  CPrinterCalibInfo* record = argument.record.get();
  if (!record) return;
  // The worker's own manager gets the cancel check, controller, maker and retry values from the
  // argument, so it does not go through the manager that started it.
  CCalibInfoMng manager(argument.settings.cancelCheck, argument.settings.cancelArg,
                        argument.settings.controller.get(), argument.maker);
  manager.SetRetryInfo(argument.settings.retryCount, argument.settings.retryInterval);
  ReplacedMedia replaced;  // media the pass took out of the record: dropped when the worker ends
  if (record->IsObtainedData()) {
    const unsigned result = manager.UpdateCalibTabOnePrinterInfo(record, argument.workFolder, &replaced);
    if (result != kCalibInfoOk) VELMORA_APPLOG_E(result, "UpdateCalibTabOnePrinterInfo() failed.");
  } else {
    bool highSpeed = false;
    bool stop = false;
    // Without a device the question is skipped and the fetch goes on with highSpeed false.
    if (std::unique_ptr<CalibDevice> device = manager.MakeDevice()) {
      const int result = device->IsSupportedHighSpeedReceiveData(portOf(*record), &highSpeed);
      if (result == PRDEVAC_SUCCESS) {
        VELMORA_APPLOG_D(0, "isSupportedHighSpeedReceivedData is %d.", highSpeed ? 1 : 0);
      } else {
        VELMORA_APPLOG_E(static_cast<uint32_t>(result),
                         "IsSupportedHighSpeedReceiveData() failed. PrinterID is [%u].",
                         record->GetPrinterId());
        // The failed call may have written to the flag, so it is reset before the normal-speed
        // fetch.
        highSpeed = false;
        // Only a communication error ends the pass, since the fetch would need the same
        // connection. Other errors just mean doing without high speed.
        if (result == PRDEVAC_COMMUNICATION) {
          record->SetGettingStatus(HOLD_STATUS_COMMUNICATION_FAILED);
          stop = true;
        }
      }
    }
    if (!stop) {
      const unsigned result =
          manager.GetCalibTabOnePrinterInfo(record, argument.workFolder, &replaced, highSpeed);
      if (result != kCalibInfoOk) {
        VELMORA_APPLOG_E(result, "GetCalibTabOnePrinterInfo() failed.");
      } else {
        // Lets the receiver show the main data before the slower rest is in. A first fetch with
        // intermediate set and high speed off thus calls back twice: here, and again at the end
        // after the custom data. If the main fetch fails, only the last call happens.
        if (argument.callback && argument.intermediate) argument.callback(argument.callbackArg);
        if (!highSpeed) {
          const unsigned custom = manager.GetCalibTabOnePrinterCustomInfo(record, argument.workFolder);
          if (custom != kCalibInfoOk) VELMORA_APPLOG_E(custom, "GetCalibTabOnePrinterCustomInfo() failed.");
        }
      }
    }
  }
  if (argument.callback) argument.callback(argument.callbackArg);
}

// Worker body for the input bins alone: it leaves the media fetch out and calls back once, whether
// or not the update worked.
void CCalibInfoMng::updateInputbinInfoThread(const WorkerArgument& argument) {
  CPrinterCalibInfo* record = argument.record.get();
  if (!record) return;
  CCalibInfoMng manager(argument.settings.cancelCheck, argument.settings.cancelArg,
                        argument.settings.controller.get(), argument.maker);
  manager.SetRetryInfo(argument.settings.retryCount, argument.settings.retryInterval);
  const unsigned result = manager.UpdateInputbinOnePrinterInfo(record);
  if (result != kCalibInfoOk) VELMORA_APPLOG_E(result, "GetCurrentFeedingMediaListByPriterId() failed.");
  if (argument.callback) argument.callback(argument.callbackArg);
}

// ---- Accessors ----------------------------------------------------------------------------------

std::shared_ptr<CPrinterCalibInfo> CCalibInfoMng::GetInternalCalibInfo(uint32_t printerId) const {
  // Returns shared ownership, so the record stays valid for the caller even if its map entry is
  // removed meanwhile.
  const auto found = m_printers.find(printerId);
  return found == m_printers.end() ? nullptr : found->second;
}

// Returns a borrowed pointer for short queries. It is good only while the map entry stays, so it
// must not be stored.
const CPrinterCalibInfo* CCalibInfoMng::FindRecord(uint32_t printerId) const {
  const auto found = m_printers.find(printerId);
  return found == m_printers.end() ? nullptr : found->second.get();
}

// All or nothing: the states are checked before anything is removed, so one running fetch among
// three printers keeps all three. An empty map gives true.
bool CCalibInfoMng::AllClear() {
  for (const auto& [id, record] : m_printers)
    if (isUpdating(record->GetGettingStatus())) {
      VELMORA_APPLOG_E(id, "a fetch is running. printerId[%u]", id);
      return false;
    }
  m_printers.clear();
  return true;
}

// Does not look at the fetch status, unlike AllClear. A running worker keeps its record alive and
// finishes on it, but queries by this id no longer find it. False means the id was unknown.
bool CCalibInfoMng::RemovePrinterCalibInfo(uint32_t printerId) { return m_printers.erase(printerId) != 0; }

std::vector<uint32_t> CCalibInfoMng::GetPrinterIds() const {
  std::vector<uint32_t> ids;
  ids.reserve(m_printers.size());
  for (const auto& [id, record] : m_printers) ids.push_back(id);
  return ids;
}

unsigned CCalibInfoMng::UpdatePortName(uint32_t printerId, const std::string& portName) {
  const std::shared_ptr<CPrinterCalibInfo> record = GetInternalCalibInfo(printerId);
  if (!record) {
    VELMORA_APPLOG_E(0, "baseInfo is NULL. printerId[%u]", printerId);
    // An unknown printer is reported as kCalibInfoFailed here, not as kCalibInfoUnknownPrinter as
    // in the update calls.
    return kCalibInfoFailed;
  }
  record->SetPortName(portName);
  return kCalibInfoOk;
}

void CCalibInfoMng::SetSelectedMedia(uint32_t printerId, const std::string& mediaId) {
  if (const auto record = GetInternalCalibInfo(printerId)) record->SetSelectedMedia(mediaId);
}

bool CCalibInfoMng::GetMediaIdListByPrinterId(uint32_t printerId, std::vector<std::string>* ids) const {
  const CPrinterCalibInfo* record = FindRecord(printerId);
  if (!ids || !record) return false;
  // The ids are added after whatever the vector already holds, while the marker and input bin
  // queries overwrite their output.
  record->GetMediaIdList(ids);
  return true;
}

bool CCalibInfoMng::GetMediaInfoByPrinterId(uint32_t printerId, const std::string& mediaId,
                                            CMediaInfo* media) const {
  if (!media) return false;
  const CPrinterCalibInfo* record = FindRecord(printerId);
  if (!record) return false;
  // The record returns its own copy, which can then be moved into the output. On any failure the
  // output is left as it was.
  std::optional<CMediaInfo> found = record->GetMediaInfoByMediaId(mediaId);
  if (!found) return false;
  *media = std::move(*found);
  return true;
}

bool CCalibInfoMng::ReadMediaInfoByPrinterId(uint32_t printerId, const std::string& mediaId,
                                             const std::function<void(const CMediaInfo&)>& read) const {
  const CPrinterCalibInfo* record = FindRecord(printerId);
  // The callback runs under the record's lock, so it must not query the same printer again through
  // a method that locks the record.
  return record && record->ReadMediaInfo(mediaId, read);
}

bool CCalibInfoMng::GetInputbinInfoByPrinterId(uint32_t printerId,
                                               std::vector<CInputbinInfo>* inputbins) const {
  const CPrinterCalibInfo* record = FindRecord(printerId);
  // A null output is caught inside GetInputbinInfo and comes back as false, just like an unknown
  // printer.
  return record && record->GetInputbinInfo(inputbins);
}

bool CCalibInfoMng::GetPhysicalInputbinInfoByPrinterId(uint32_t printerId,
                                                       std::vector<CInputbinInfo>* inputbins) const {
  if (!inputbins) {
    VELMORA_APPLOG_E(0, "invalid parameter.");
    return false;
  }
  const CPrinterCalibInfo* record = FindRecord(printerId);
  if (!record) {
    VELMORA_APPLOG_E(0, "GetInternalCalibInfo() failed.");
    return false;
  }
  *inputbins = record->GetPhysicalInputbinList();
  return true;
}

bool CCalibInfoMng::GetMarkerIdListByPrinterId(uint32_t printerId, std::vector<std::string>* markers) const {
  if (!markers) {
    VELMORA_APPLOG_E(0, "invalid parameter.");
    return false;
  }
  const CPrinterCalibInfo* record = FindRecord(printerId);
  if (!record) {
    VELMORA_APPLOG_E(0, "failed to get calibration info.");
    return false;
  }
  *markers = record->GetMarkerList();
  return true;
}

namespace {

// A by-printer-id query of one value: 2 without an output, 7 for an absent printer.
template <typename T, typename Read>
unsigned readRecord(const CPrinterCalibInfo* record, T* out, Read read) {
  // The output is tested first, so a null output for an unknown printer gives
  // kCalibInfoBadArgument. On either error nothing is written through out.
  if (!out) return kCalibInfoBadArgument;
  if (!record) return kCalibInfoUnknownPrinter;
  *out = read(*record);
  return kCalibInfoOk;
}

}  // namespace

unsigned CCalibInfoMng::GetCalibGroupByPrinterId(uint32_t printerId, uint32_t* groupNo) const {
  return readRecord(FindRecord(printerId), groupNo,
                    [](const CPrinterCalibInfo& r) { return r.GetCalibGroupNo(); });
}

unsigned CCalibInfoMng::GetPrinterGettingStatus(uint32_t printerId, uint32_t* status) const {
  // Set before the lookup so that a caller who ignores the return code reads a failed state for an
  // unknown printer, not an uninitialised value. For a known printer readRecord overwrites it.
  if (status) *status = HOLD_STATUS_FAILED;
  return readRecord(FindRecord(printerId), status,
                    [](const CPrinterCalibInfo& r) { return r.GetGettingStatus(); });
}

unsigned CCalibInfoMng::SupportedCalLinkPrinter(uint32_t printerId, bool* supported) const {
  return readRecord(FindRecord(printerId), supported,
                    [](const CPrinterCalibInfo& r) { return r.IsSupportedCalibLink(); });
}

unsigned CCalibInfoMng::EnableGetFeedingInfoPrinter(uint32_t printerId, bool* enabled) const {
  return readRecord(FindRecord(printerId), enabled,
                    [](const CPrinterCalibInfo& r) { return r.GetEnableGetInputbinInfo(); });
}

bool CCalibInfoMng::IsObtainedData(uint32_t printerId) const {
  const CPrinterCalibInfo* record = FindRecord(printerId);
  // False covers both an unknown printer and one whose first fetch has not delivered its data.
  return record && record->IsObtainedData();
}
