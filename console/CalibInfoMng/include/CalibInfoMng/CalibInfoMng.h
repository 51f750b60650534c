#pragma once
// The calibration-information manager: the calibration view of a printer over the device access
// (its media with names, calibration data and checksums; execution, cancel and status of
// calibrations; the queries around them), the printer records of the calibration tab and the
// background workers that fill them, one per printer.
//
// Every printer-facing operation builds one device object for itself and drops it before it
// returns; results are the calibration-information codes (CalibInfoResult). The record map is
// used by one thread (the tab model's); a worker holds its record by shared ownership, so a record
// cleared from the map while a late worker still runs stays alive until that worker ends.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CalibInfoMng/PrinterCalibInfo.h"
#include "CalibInfoMng/calib_device.h"
#include "CalibInfoMng/calib_info_mng_api.h"
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"

// The calibration-information path that console settings hand to the manager.
struct CommunEnvInfo {
  std::string path;
};

// Fetch mask bits of the media reads.
enum : unsigned { CALIB_FETCH_NAMES = 0x1, CALIB_FETCH_CUSTOM = 0x2 };

class CCalibInfoMng : public velmora::calibinfomng::ICalibInfoMng {
 public:
  using PrinterPort = velmora::calibinfomng::PrinterPort;
  using TextPairs = velmora::calibinfomng::TextPairs;
  using ProgressCallback = velmora::calibinfomng::ProgressCallback;
  using IMediaInfo = velmora::calibinfomng::IMediaInfo;
  using PrinterCallback = void (*)(void*);
  // Runs a worker's job on a thread of its own: 0, or the thread start's error (the job dropped).
  using WorkerStarter = std::function<int(std::function<void()>)>;

  CCalibInfoMng();
  // The cancel check and the controller go to every device object; maker makes them (by default
  // over the device access).
  CCalibInfoMng(velmora::calibinfomng::CancelCheck cancelCheck, void* cancelArg,
                CConnectionController* controller, velmora::calibinfomng::DeviceMaker maker = {});
  ~CCalibInfoMng() override;
  CCalibInfoMng(const CCalibInfoMng&) = delete;
  CCalibInfoMng& operator=(const CCalibInfoMng&) = delete;

  void SetRetryInfo(unsigned retryCount, unsigned retryInterval);
  void SetIpTrackerAdaptor(const IpTrackerAdaptor& adaptor);
  void SetCommunEnvInfo(const CommunEnvInfo& info);
  unsigned errorCodeConvertPrdevac2Calibinfo(unsigned deviceResult) const;
  // A device access of the environment variant with the manager's settings, for a caller that
  // drives the device itself; null when it cannot be made. Its tracker is set only when both the
  // tracker and the environment path have been set.
  std::unique_ptr<CPrinterDeviceAccessEnv> GeneratePrinterAccess(const char* text) const;

  // ---- Fetching media information ----
  unsigned GetAllMediaInfoCore(const PrinterPort& printer, const std::string& workFolder,
                               std::vector<CMediaInfo>* media, int64_t* updateTime, unsigned mask,
                               const std::string& printerId);
  unsigned GetAllMediaInfo(const PrinterPort& printer, const std::string& workFolder,
                           std::vector<std::unique_ptr<IMediaInfo>>* media, unsigned flags,
                           const std::string& printerId) override;
  // The media named by the record's own id (a null or foreign record becomes a fresh CMediaInfo of
  // mediaId).
  unsigned GetOneMediaInfo(const PrinterPort& printer, const std::string& workFolder,
                           const std::string& mediaId, std::unique_ptr<IMediaInfo>* media, unsigned flags,
                           const std::string& printerId) override;
  unsigned GetOneMediaInfo(const PrinterPort& printer, const std::string& workFolder, CMediaInfo* media,
                           unsigned flags);
  unsigned GetMediaIdAndNameList(const PrinterPort& printer, const std::string& workFolder,
                                 const std::string& languageId, TextPairs* media,
                                 const std::string& printerId) override;
  bool SetCalibInfoToMediaInfo(CMediaInfo* media, const velmora::calibinfomng::CalibLinkData& link) const;
  bool SetMitInfoToMediaInfo(CMediaInfo* media, const velmora::calibinfomng::MitData& mit) const;
  // Both of the above: 3 when both applied, else 5 (logged, with the module name "app" when
  // appModule: the all-media fetch's lines carry it).
  uint32_t ApplyLinkAndMit(CMediaInfo* media, const velmora::calibinfomng::CalibLinkData& link,
                           const velmora::calibinfomng::MitData& mit, bool appModule = false) const;
  unsigned SetHMIHMNinfoToMediaInfo(velmora::calibinfomng::CalibDevice& device, const PrinterPort& printer,
                                    const std::string& workFolder, CMediaInfo* media, bool names,
                                    bool custom) const;
  unsigned SetHMIHMNInfoFromMediaQualityParamFile(velmora::calibinfomng::CalibDevice& device,
                                                  const std::string& receiveFolder, CMediaInfo* media,
                                                  bool names, bool custom) const;

  // ---- Execution and queries ----
  unsigned ExecCalibration(const PrinterPort& printer, const std::string& mediaId,
                           const std::string& inputBin, std::string* jobId,
                           const std::string& printerId) override;
  unsigned ExecCalibrationS(const PrinterPort& printer, const std::string& mediaId,
                            const std::string& inputBin, std::string* jobId, ProgressCallback progress,
                            void* progressArg, unsigned pauseMilliseconds,
                            const std::string& printerId) override;
  unsigned CancelCalibration(const PrinterPort& printer, const std::string& jobId,
                             const std::string& printerId) override;
  unsigned GetCalibrationExecStatus(const PrinterPort& printer, const std::string& jobId, unsigned* jobStatus,
                                    const std::string& printerId) override;
  unsigned GetMACAddressAndModel(const PrinterPort& printer, TextPairs* macAddresses, std::string* model,
                                 const std::string& printerId) override;
  unsigned GetExecCalibSyncType(const PrinterPort& printer, unsigned* syncType,
                                const std::string& printerId) override;
  unsigned IsSupportedCalibrationExec(const PrinterPort& printer, bool* supported,
                                      const std::string& printerId) override;
  unsigned GetAdjustCalibration(const PrinterPort& printer, uint32_t* value,
                                const std::string& printerId) override;
  unsigned IsPritnerBusy(const PrinterPort& printer, bool* busy, const std::string& printerId);
  unsigned GetPaperFeedAndMarkerInfo(const PrinterPort& printer, std::vector<CInputbinInfo>* inputbins,
                                     const std::string& printerId, std::vector<std::string>* markers);
  unsigned GetFeedingInputbinInfo(const PrinterPort& printer, std::vector<CInputbinInfo>* inputbins,
                                  const std::string& printerId) override;
  unsigned GetInputbinInfo(const PrinterPort& printer, std::vector<CInputbinInfo>* inputbins,
                           const std::string& printerId);
  unsigned GetCalibrationInputbin(const PrinterPort& printer, const std::string& mediaId,
                                  std::vector<CInputbinInfo>* inputbins,
                                  const std::string& printerId) override;
  unsigned GetPhysicalInputbinInfo(const PrinterPort& printer, TextPairs* pairs,
                                   const std::string& printerId);
  unsigned Inputbin2DispInputbinId(const PrinterPort& printer, const std::string& inputbinId,
                                   std::string* dispId, const std::string& printerId);

  // ---- Printer records and background fetching ----
  // 0; 3 when the record cannot be made. A printer without calibration links is complete at once.
  unsigned AddPrinterCalibInfo(uint32_t printerId, const PrinterPort& printer, bool calibLinkSupported,
                               const std::string& workFolder, void* callbackArg, PrinterCallback callback,
                               const WorkerStarter& start);
  // 0 also when refused (state 1, 2 or above 5: nothing started); 7 absent printer.
  unsigned UpdatePrinterCalibInfo(uint32_t printerId, const std::string& workFolder, void* callbackArg,
                                  PrinterCallback callback, const WorkerStarter& start, bool intermediate);
  // 0; 7 absent printer; 1 when the worker cannot be started.
  unsigned UpdatePrinterInputbinInfo(uint32_t printerId, void* callbackArg, PrinterCallback callback,
                                     const WorkerStarter& start);
  std::shared_ptr<CPrinterCalibInfo> GetInternalCalibInfo(uint32_t printerId) const;
  // Forgets every record; false (nothing changed) while any record is being fetched.
  bool AllClear();
  // Forgets the printer's record; a worker that fills it keeps it alone, so that its findings
  // never reach a record made later for the id. False when there was none.
  bool RemovePrinterCalibInfo(uint32_t printerId);
  // The ids of the printers that have a record, ascending.
  std::vector<uint32_t> GetPrinterIds() const;
  unsigned UpdatePortName(uint32_t printerId, const std::string& portName);
  void SetSelectedMedia(uint32_t printerId, const std::string& mediaId);
  bool GetMediaIdListByPrinterId(uint32_t printerId, std::vector<std::string>* ids) const;
  // A copy of the media record.
  bool GetMediaInfoByPrinterId(uint32_t printerId, const std::string& mediaId, CMediaInfo* media) const;
  // The media record read in place (CPrinterCalibInfo::ReadMediaInfo); false when there is none.
  bool ReadMediaInfoByPrinterId(uint32_t printerId, const std::string& mediaId,
                                const std::function<void(const CMediaInfo&)>& read) const;
  bool GetInputbinInfoByPrinterId(uint32_t printerId, std::vector<CInputbinInfo>* inputbins) const;
  bool GetPhysicalInputbinInfoByPrinterId(uint32_t printerId, std::vector<CInputbinInfo>* inputbins) const;
  bool GetMarkerIdListByPrinterId(uint32_t printerId, std::vector<std::string>* markers) const;
  unsigned GetCalibGroupByPrinterId(uint32_t printerId, uint32_t* groupNo) const;
  unsigned GetPrinterGettingStatus(uint32_t printerId, uint32_t* status) const;
  unsigned SupportedCalLinkPrinter(uint32_t printerId, bool* supported) const;
  unsigned EnableGetFeedingInfoPrinter(uint32_t printerId, bool* enabled) const;
  bool IsObtainedData(uint32_t printerId) const;

  // ---- Per-printer passes (run by the workers) ----
  using ReplacedMedia = std::vector<std::unique_ptr<CMediaInfo>>;
  unsigned GetCalibTabOnePrinterInfo(CPrinterCalibInfo* record, const std::string& workFolder,
                                     ReplacedMedia* replaced, bool highSpeed);
  unsigned GetCalibTabOnePrinterCustomInfo(CPrinterCalibInfo* record, const std::string& workFolder);
  unsigned UpdateCalibTabOnePrinterInfo(CPrinterCalibInfo* record, const std::string& workFolder,
                                        ReplacedMedia* replaced);
  unsigned UpdateInputbinOnePrinterInfo(CPrinterCalibInfo* record);

  // A worker's whole fetch of one record, as the background thread runs it.
  struct WorkerArgument;
  static void getOnePrinterInfoThread(const WorkerArgument& argument);
  static void updateInputbinInfoThread(const WorkerArgument& argument);

 private:
  // The record without a share of its ownership, for a read on the map's own thread.
  const CPrinterCalibInfo* FindRecord(uint32_t printerId) const;
  std::unique_ptr<velmora::calibinfomng::CalibDevice> MakeDevice(bool tracked = false) const;
  velmora::calibinfomng::DeviceSettings Settings() const;
  // Both starts; with progress null the asynchronous one.
  unsigned StartCalibration(const PrinterPort& printer, const std::string& mediaId,
                            const std::string& inputBin, std::string* jobId, ProgressCallback progress,
                            void* progressArg, unsigned pauseMilliseconds);
  // One query on a device object of its own: the converted result (3 when none can be made).
  unsigned Ask(const std::function<int(velmora::calibinfomng::CalibDevice&)>& query) const;
  unsigned Convert(int deviceResult) const {
    return errorCodeConvertPrdevac2Calibinfo(unsigned(deviceResult));
  }
  // The steps of UpdateCalibTabOnePrinterInfo.
  unsigned RefreshFeedingInputbins(CPrinterCalibInfo* record, const PrinterPort& port);
  void SyncMediaWithPopHeader(velmora::calibinfomng::CalibDevice& device, const PrinterPort& port,
                              const std::string& workFolder, const velmora::calibinfomng::PopHeaderData& pop,
                              CPrinterCalibInfo* record, ReplacedMedia* replaced);
  uint32_t ApplyLinkAndMitToMedia(velmora::calibinfomng::CalibDevice& device, const PrinterPort& port,
                                  CPrinterCalibInfo* record);
  unsigned StartWorker(const std::shared_ptr<CPrinterCalibInfo>& record, const std::string& workFolder,
                       void* callbackArg, PrinterCallback callback, const WorkerStarter& start,
                       bool intermediate, bool inputbinsOnly);

  std::map<uint32_t, std::shared_ptr<CPrinterCalibInfo>> m_printers;
  velmora::calibinfomng::CancelCheck m_cancelCheck = nullptr;
  void* m_cancelArg = nullptr;
  unsigned m_retryCount = 3;
  unsigned m_retryInterval = 3;
  std::shared_ptr<CConnectionController> m_controller;  // a share of the one given
  IpTrackerAdaptor m_ipTracker{nullptr, nullptr};
  CommunEnvInfo m_communEnv;
  velmora::calibinfomng::DeviceMaker m_maker;
};

// The worker's copy of everything it needs: it outlives neither its record nor its settings.
struct CCalibInfoMng::WorkerArgument {
  std::string workFolder;  // empty for an input-bin refresh
  std::shared_ptr<CPrinterCalibInfo> record;
  PrinterCallback callback = nullptr;
  void* callbackArg = nullptr;
  velmora::calibinfomng::DeviceSettings settings;
  velmora::calibinfomng::DeviceMaker maker;
  bool intermediate = false;
};

// "yyyyMMddHHmmss" in the user's display form.
std::string ConvertDateTimeIntoDisplayFormat(const std::string& dateTime);

namespace velmora::calibinfomng {

// Service objects over CCalibInfoMng without a port serialiser (the calibration applications).
class CalibInfoMngFactory : public ICalibInfoMngFactory {
 public:
  explicit CalibInfoMngFactory(DeviceMaker maker = {}) : maker_(std::move(maker)) {}
  std::unique_ptr<ICalibInfoMng> create(CancelCheck cancelCheck, void* cancelArg) const override;

 private:
  DeviceMaker maker_;
};

// A printer-supplied name that may become a file name: a plain base name (not empty, not "." or
// "..", no separator or control character, at most 240 bytes).
bool isPlainBaseName(const std::string& name);

}  // namespace velmora::calibinfomng
