#pragma once
// The calibration-information service as the calibration applications reach a printer through
// it: start, follow and cancel calibrations, and the printer queries around them. Every call runs
// synchronously on the caller's thread. One service object serves one call and is dropped after
// it; a factory makes them, with the host's cancel check or without one (the calibration
// applications never serialise ports).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CalibInfoMng/inputbin_info.h"
#include "CalibInfoMng/media_info.h"

namespace velmora::calibinfomng {

// Result codes of every operation.
enum CalibInfoResult : unsigned {
  kCalibInfoOk = 0,
  kCalibInfoFailed = 1,
  kCalibInfoBadArgument = 2,  // a required output is missing
  kCalibInfoNoMemory = 3,
  kCalibInfoCommunication = 4,  // communication stopped: cancelled, stopped port or transport failure
  kCalibInfoPrinterError = 5,   // printer or protocol error
  kCalibInfoRefused = 6,        // the printer refused an execution or a cancel
  kCalibInfoUnknownPrinter = 7,
  kCalibInfoDeviceResult9 = 8,  // passed on from the device access
  kCalibInfoDeviceResult10 = 9,
};

// Printer job status codes, as status queries and progress reports give them.
enum PrinterJobStatus : unsigned {
  kJobCompleted = 0,
  kJobCompletedWithError = 1,
  kJobCancelled = 2,
  kJobCompletedWithWarning = 3,
  kJobProcessing = 10,
  kJobCancelling = 11,
  kJobStopped = 12,
  kJobBusy = 13,
  kJobUnknown = 14,  // no such job, or no status
  kJobOther = 99,
};

// How a printer runs test prints (GetExecCalibSyncType).
enum ExecSyncType : unsigned { kExecAsync = 0, kExecSync = 1 };

// The host's check whether communication must stop: non-zero stops.
using CancelCheck = int (*)(void* arg);
// Progress of a synchronous calibration: the printer's message, its job status code and the
// caller's argument; a non-zero answer ends the call.
using ProgressCallback = int (*)(const char* message, unsigned progressState, void* arg);

// How every operation names the printer.
struct PrinterPort {
  std::string portType;  // "ipv4", "ipv6" or "usb"
  std::string portOption;
  std::string portName;
  uint32_t locationId = 0;  // USB location id
  int32_t nicIndex = 0;     // network interface (IPv6 scope) index
};

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// Outputs are pointers: a missing required output gives kCalibInfoBadArgument. The trailing
// printer id is not read.
class ICalibInfoMng {
 public:
  virtual ~ICalibInfoMng() = default;

  // Starts the calibration test print of one media from one input bin (asynchronous form) and
  // stores the printer's job id. Media id and input bin longer than 255 characters fail with 1.
  virtual unsigned ExecCalibration(const PrinterPort& printer, const std::string& mediaId,
                                   const std::string& inputBin, std::string* jobId,
                                   const std::string& printerId) = 0;
  // The synchronous form: returns when the print has ended or the callback answered non-zero;
  // between reports the device layer pauses pauseMilliseconds (at least 100).
  virtual unsigned ExecCalibrationS(const PrinterPort& printer, const std::string& mediaId,
                                    const std::string& inputBin, std::string* jobId,
                                    ProgressCallback progress, void* progressArg, unsigned pauseMilliseconds,
                                    const std::string& printerId) = 0;
  virtual unsigned CancelCalibration(const PrinterPort& printer, const std::string& jobId,
                                     const std::string& printerId) = 0;
  // On success a PrinterJobStatus; on failure the status is kJobUnknown.
  virtual unsigned GetCalibrationExecStatus(const PrinterPort& printer, const std::string& jobId,
                                            unsigned* jobStatus, const std::string& printerId) = 0;
  // Pairs whose second text is a MAC address, then the model name.
  virtual unsigned GetMACAddressAndModel(const PrinterPort& printer, TextPairs* macAddresses,
                                         std::string* model, const std::string& printerId) = 0;
  virtual unsigned GetExecCalibSyncType(const PrinterPort& printer, unsigned* syncType,
                                        const std::string& printerId) = 0;
  virtual unsigned IsSupportedCalibrationExec(const PrinterPort& printer, bool* supported,
                                              const std::string& printerId) = 0;
  virtual unsigned GetAdjustCalibration(const PrinterPort& printer, uint32_t* value,
                                        const std::string& printerId) = 0;
  // Appends one record per paper feed the printer reports; the fed media id is filled only for a
  // feed whose state is "detected". An empty list: the printer reports no paper feeds.
  virtual unsigned GetFeedingInputbinInfo(const PrinterPort& printer, std::vector<CInputbinInfo>* inputbins,
                                          const std::string& printerId) = 0;
  // (media id, media name) pairs, names in a language such as "en".
  virtual unsigned GetMediaIdAndNameList(const PrinterPort& printer, const std::string& temporaryFolder,
                                         const std::string& languageId, TextPairs* media,
                                         const std::string& printerId) = 0;
  // Appends the first input bin whose display id is "asf_1"; 5 when there is none.
  virtual unsigned GetCalibrationInputbin(const PrinterPort& printer, const std::string& mediaId,
                                          std::vector<CInputbinInfo>* inputbins,
                                          const std::string& printerId) = 0;
  // Flag bits 0 and 1 go to the step that reads the media's names and custom-media data.
  virtual unsigned GetOneMediaInfo(const PrinterPort& printer, const std::string& temporaryFolder,
                                   const std::string& mediaId, std::unique_ptr<IMediaInfo>* media,
                                   unsigned flags, const std::string& printerId) = 0;
  // Appends one record per media of the printer.
  virtual unsigned GetAllMediaInfo(const PrinterPort& printer, const std::string& temporaryFolder,
                                   std::vector<std::unique_ptr<IMediaInfo>>* media, unsigned flags,
                                   const std::string& printerId) = 0;
};

// Makes the service objects: with the host's cancel check and its argument, or with none (null).
// Called from any thread.
class ICalibInfoMngFactory {
 public:
  virtual ~ICalibInfoMngFactory() = default;
  virtual std::unique_ptr<ICalibInfoMng> create(CancelCheck cancelCheck, void* cancelArg) const = 0;
};

}  // namespace velmora::calibinfomng
