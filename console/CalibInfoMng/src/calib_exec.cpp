// Calibration execution, cancel and status, and the printer queries around a calibration.
#include <strings.h>

#include "CalibInfoMng/CalibInfoMng.h"
#include "Logger/LogEntry.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"

using namespace velmora::calibinfomng;

namespace {

// The job status values passed on; every other one reads as "no such job".
unsigned knownJobStatus(uint32_t value) {
  // Values are passed through unchanged when listed here, so a status added to the enumeration
  // later reads as kJobUnknown until it gets its own case.
  switch (value) {
    case kJobCompleted:
    case kJobCompletedWithError:
    case kJobCancelled:
    case kJobCompletedWithWarning:
    case kJobProcessing:
    case kJobCancelling:
    case kJobStopped:
    case kJobBusy:
    case kJobUnknown:
    case kJobOther: return value;
    default: return kJobUnknown;
  }
}

// The second text of the first pair whose first text is key (by equal).
template <typename Equal>
std::string valueOf(const TextPairs& pairs, const std::string& key, Equal equal) {
  // Linear search in which the first match wins, so with duplicate keys the later pairs are
  // ignored. A missing key gives an empty string, which a caller can't tell from a key whose
  // stored value is empty.
  for (const auto& [first, second] : pairs)
    if (equal(first, key)) return second;
  return {};
}

bool sameText(const std::string& a, const std::string& b) { return a == b; }
bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
  // Comparing the sizes first makes one length valid for both strings and rules out prefix
  // matches: "Idle" equals "idle", but "idle2" does not.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

unsigned CCalibInfoMng::ExecCalibration(const PrinterPort& printer, const std::string& mediaId,
                                        const std::string& inputBin, std::string* jobId,
                                        const std::string& /*printerId*/) {
  // The null progress is what makes the device adapter choose ExcecCalibration instead of the
  // variant that reports progress, so the argument and pause that follow have no effect.
  return StartCalibration(printer, mediaId, inputBin, jobId, nullptr, nullptr, 0);
}

unsigned CCalibInfoMng::ExecCalibrationS(const PrinterPort& printer, const std::string& mediaId,
                                         const std::string& inputBin, std::string* jobId,
                                         ProgressCallback progress, void* progressArg,
                                         unsigned pauseMilliseconds, const std::string& /*printerId*/) {
  // The synchronous run needs a callback to ask: without one it simply runs to its end.
  static constexpr ProgressCallback kRunToTheEnd = [](const char*, unsigned, void*) { return 0; };
  // A null callback must not reach StartCalibration from here, because the adapter would then take
  // the path without progress and drop pauseMilliseconds. The stand-by callback answers 0 to each
  // report.
  return StartCalibration(printer, mediaId, inputBin, jobId, progress ? progress : kRunToTheEnd, progressArg,
                          pauseMilliseconds);
}

// Shared by both public start methods. Two results decide the outcome: the device access code says
// whether the exchange worked, and printerResult says what the printer answered. With
// PRDEVAC_SUCCESS and a printerResult of 3 the caller gets kCalibInfoRefused; with any other
// device code printerResult is not looked at.
unsigned CCalibInfoMng::StartCalibration(const PrinterPort& printer, const std::string& mediaId,
                                         const std::string& inputBin, std::string* jobId,
                                         ProgressCallback progress, void* progressArg,
                                         unsigned pauseMilliseconds) {
  // Checked before a device is made, since the caller needs the job id later to cancel the job or
  // ask for its status.
  if (!jobId) return kCalibInfoBadArgument;
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  uint32_t printerResult = 0;
  const int result = device->ExecCalibration(printer, mediaId, inputBin, jobId, &printerResult, progress,
                                             progressArg, pauseMilliseconds);
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  return printerResult != 0 ? kCalibInfoRefused : kCalibInfoOk;
}

// Judges the answer in the same two steps as StartCalibration. kCalibInfoOk means the printer
// answered the request with 0; how far the job itself has got is read through
// GetCalibrationExecStatus.
unsigned CCalibInfoMng::CancelCalibration(const PrinterPort& printer, const std::string& jobId,
                                          const std::string& /*printerId*/) {
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  uint32_t printerResult = 0;
  const int result = device->CancelCalibration(printer, jobId, &printerResult);
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  return printerResult != 0 ? kCalibInfoRefused : kCalibInfoOk;
}

unsigned CCalibInfoMng::GetCalibrationExecStatus(const PrinterPort& printer, const std::string& jobId,
                                                 unsigned* jobStatus, const std::string& /*printerId*/) {
  // Past this check the output is set to kJobUnknown before anything can fail, so the caller finds
  // a defined status even when no device can be made or the query fails.
  if (!jobStatus) return kCalibInfoBadArgument;
  *jobStatus = kJobUnknown;
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  // The printer's value goes into a local first, so a raw number that knownJobStatus does not list
  // never reaches the caller.
  uint32_t value = kJobUnknown;
  const int result = device->GetCalibrationExecStatus(printer, jobId, &value);
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  *jobStatus = knownJobStatus(value);
  return kCalibInfoOk;
}

unsigned CCalibInfoMng::GetExecCalibSyncType(const PrinterPort& printer, unsigned* syncType,
                                             const std::string& /*printerId*/) {
  return Ask([&](CalibDevice& device) { return device.GetCalibSyncType(printer, syncType); });
}

unsigned CCalibInfoMng::GetAdjustCalibration(const PrinterPort& printer, uint32_t* value,
                                             const std::string& /*printerId*/) {
  // The check has to come before Ask, because the lambda hands the pointer straight on to the
  // device query.
  if (!value) return kCalibInfoBadArgument;
  return Ask([&](CalibDevice& device) { return device.GetAdjustCalibration(printer, value); });
}

unsigned CCalibInfoMng::IsSupportedCalibrationExec(const PrinterPort& printer, bool* supported,
                                                   const std::string& /*printerId*/) {
  if (!supported) return kCalibInfoBadArgument;
  return Ask([&](CalibDevice& device) { return device.IsSupportedCalibrationExec(printer, supported); });
}

// Both queries run on one device, the addresses first. If that one fails, the model is not asked
// for and stays as it was. If only the model query fails, macAddresses may already be filled, so
// the outputs belong together only on success.
unsigned CCalibInfoMng::GetMACAddressAndModel(const PrinterPort& printer, TextPairs* macAddresses,
                                              std::string* model, const std::string& /*printerId*/) {
  if (!macAddresses || !model) return kCalibInfoBadArgument;
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  int result = device->GetMacAddress(printer, macAddresses);
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  result = device->GetModelName(printer, model);
  return Convert(result);
}

// Errs on the side of busy: the output is set to true before the query, and only a state of "idle"
// or "sleep", in upper or lower case, clears it. "Sleep" gives false; "printing", an empty state
// or a failed query leaves true.
unsigned CCalibInfoMng::IsPritnerBusy(const PrinterPort& printer, bool* busy,
                                      const std::string& /*printerId*/) {
  if (!busy) {
    VELMORA_APPLOG_E(0, "pPrinterBusy is NULL");
    return kCalibInfoBadArgument;
  }
  *busy = true;
  std::unique_ptr<CalibDevice> device = MakeDevice(true);
  if (!device) return kCalibInfoNoMemory;
  std::string state;
  const int result = device->GetPrinterStatus(printer, &state);
  if (result != PRDEVAC_SUCCESS)
    VELMORA_APPLOG_E(result, "GetPrinterStatus() failed.");
  else if (sameTextIgnoringCase(state, "idle") || sameTextIgnoringCase(state, "sleep"))
    *busy = false;
  return Convert(result);
}

// Joins three lists from one query by input bin id. The states list decides which bins appear and
// in what order; the other two only supply values. Entries are appended, so whatever the vector
// already held stays in front.
unsigned CCalibInfoMng::GetPaperFeedAndMarkerInfo(const PrinterPort& printer,
                                                  std::vector<CInputbinInfo>* inputbins,
                                                  const std::string& /*printerId*/,
                                                  std::vector<std::string>* markers) {
  if (!inputbins) return kCalibInfoBadArgument;
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  TextPairs states, fedMedia, dispIds;
  // markers may be null here, as it is when the call comes from GetFeedingInputbinInfo; it is
  // passed on without being touched.
  const int result = device->GetPaperFeedAndMarkerInfo(printer, &states, &fedMedia, &dispIds, markers);
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  for (const auto& [inputbinId, state] : states) {
    // Fed media counts only for a bin whose state is exactly "detected". With states {b1:
    // detected, b2: empty} and fedMedia {b1: m7, b2: m9}, b1 gets m7 and b2 gets an empty text,
    // although the printer named a medium for it.
    const std::string fed = state == "detected" ? valueOf(fedMedia, inputbinId, sameText) : std::string();
    inputbins->emplace_back(inputbinId, valueOf(dispIds, inputbinId, sameText), fed);
  }
  return kCalibInfoOk;
}

unsigned CCalibInfoMng::GetFeedingInputbinInfo(const PrinterPort& printer,
                                               std::vector<CInputbinInfo>* inputbins,
                                               const std::string& printerId) {
  return GetPaperFeedAndMarkerInfo(printer, inputbins, printerId, nullptr);
}

unsigned CCalibInfoMng::GetInputbinInfo(const PrinterPort& printer, std::vector<CInputbinInfo>* inputbins,
                                        const std::string& /*printerId*/) {
  if (!inputbins) return kCalibInfoBadArgument;
  std::unique_ptr<CalibDevice> device = MakeDevice();
  if (!device) return kCalibInfoNoMemory;
  TextPairs pairs;
  const int result = device->GetDispInputbinInfo(printer, &pairs);
  if (result != PRDEVAC_SUCCESS) return Convert(result);
  // This query brings no fed media, so the third text is left empty for each bin.
  for (const auto& [id, dispId] : pairs) inputbins->emplace_back(id, dispId, std::string());
  return kCalibInfoOk;
}

// The choice does not depend on the medium: it is the first bin whose display id is exactly
// "asf_1". The full list is read into a local vector, so the caller's vector gains one entry on
// success and nothing otherwise.
unsigned CCalibInfoMng::GetCalibrationInputbin(const PrinterPort& printer, const std::string& /*mediaId*/,
                                               std::vector<CInputbinInfo>* inputbins,
                                               const std::string& printerId) {
  if (!inputbins) return kCalibInfoBadArgument;
  std::vector<CInputbinInfo> all;
  const unsigned result = GetInputbinInfo(printer, &all, printerId);
  if (result != kCalibInfoOk) return result;
  for (const CInputbinInfo& one : all)
    if (one.dispInputbinId == "asf_1") {
      inputbins->push_back(one);
      return kCalibInfoOk;
    }
  // The query worked but no bin matched, which is reported as an error so that kCalibInfoOk
  // guarantees an added entry.
  return kCalibInfoPrinterError;
}

// Gives one pair for each physical bin, in the printer's order, with the display id looked up in a
// second query. Both queries finish before the first pair is added, so a failure leaves the
// caller's list unchanged.
unsigned CCalibInfoMng::GetPhysicalInputbinInfo(const PrinterPort& printer, TextPairs* pairs,
                                                const std::string& /*printerId*/) {
  if (!pairs) {
    VELMORA_APPLOG_E(0, "invalid parameter");
    return kCalibInfoBadArgument;
  }
  std::unique_ptr<CalibDevice> device = MakeDevice(true);
  if (!device) return kCalibInfoNoMemory;
  std::vector<std::string> physical;
  int result = device->GetPhysicalInputbinInfo(printer, &physical);
  if (result != PRDEVAC_SUCCESS) {
    VELMORA_APPLOG_E(result, "GetPhysicalInputbinInfo() failed.");
    return Convert(result);
  }
  TextPairs dispIds;
  result = device->GetDispInputbinInfo(printer, &dispIds);
  if (result != PRDEVAC_SUCCESS) {
    VELMORA_APPLOG_E(result, "GetDispInputbinInfo() failed.");
    return Convert(result);
  }
  for (const std::string& id : physical) {
    bool found = false;
    // Ids are matched regardless of case, since the lists come from two queries; the pair keeps
    // the spelling of the physical list. The first match ends the search, so duplicates in dispIds
    // don't add a second pair.
    for (const auto& [inputbinId, dispId] : dispIds)
      if (sameTextIgnoringCase(inputbinId, id)) {
        pairs->emplace_back(id, dispId);
        found = true;
        break;
      }
    // A bin without a display id is logged but still listed with an empty text, and the call goes
    // on to succeed. Callers must be ready for an empty second text.
    if (!found) {
      VELMORA_APPLOG_E(0, "dispId is not found.");
      pairs->emplace_back(id, std::string());
    }
  }
  return kCalibInfoOk;
}

unsigned CCalibInfoMng::Inputbin2DispInputbinId(const PrinterPort& printer, const std::string& inputbinId,
                                                std::string* dispId, const std::string& /*printerId*/) {
  if (!dispId) return kCalibInfoBadArgument;
  return Ask(
      [&](CalibDevice& device) { return device.Inputbin2DispInputbinId(printer, inputbinId, dispId); });
}
