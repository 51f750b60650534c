#pragma once
// The device queries the calibration information makes, one object per operation or worker, as
// the device access answers them (results 0 to 10 of CPrinterDeviceAccess). The manager makes them
// through a DeviceMaker: by default over the device access, in tests over a scripted printer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CalibInfoMng/MediaInfo.h"
#include "CalibInfoMng/calib_info_mng_api.h"

class CConnectionController;
struct IpTrackerAdaptor;

namespace velmora::calibinfomng {

// The calibration link data: group number and four lists in step.
struct CalibLinkData {
  uint32_t group = 0;
  std::vector<std::string> mediaIds, applied;
  std::vector<uint32_t> recommendations;
  std::vector<std::string> times;
};

// The MIT data: four lists in step.
struct MitData {
  std::vector<std::string> mediaIds, calibTypes, makeTargetTimes, inkLevels;
};

struct PopHeaderData {
  std::vector<std::pair<std::string, uint32_t>> entries;  // (media id, checksum)
  std::string hmi1, hmi2, hmn;                            // file names
  int64_t updateTime = 0;
};

class CalibDevice {
 public:
  virtual ~CalibDevice() = default;

  virtual int GetCalibLinkData(const PrinterPort& p, CalibLinkData* data) = 0;
  virtual int GetPopHeaderData(const PrinterPort& p, const std::string& workFolder, PopHeaderData* data) = 0;
  virtual int GetMediaMitData(const PrinterPort& p, MitData* data) = 0;
  virtual int GetHMIHMNdata(const PrinterPort& p, const std::string& mediaId, const std::string& folder,
                            MediaNamePairs* names, bool* custom, bool wantNames, bool wantCustom) = 0;
  virtual int GetMediaNameByLangId(const PrinterPort& p, const std::string& mediaId,
                                   const std::string& hmnPath, uint16_t languageId, std::string* name) = 0;
  virtual int IsSupportedHighSpeedReceiveData(const PrinterPort& p, bool* supported) = 0;
  virtual int GetAllMediaQualityParamFiles(const PrinterPort& p, const std::string& folder) = 0;
  virtual int ReadMediaNamesFromMediaQualityParamFile(const std::string& folder, const std::string& mediaId,
                                                      MediaNamePairs* names) = 0;
  virtual int ReadCustomTypeFromMediaQualityParamFile(const std::string& folder, const std::string& mediaId,
                                                      bool* custom) = 0;

  // With progress null, the asynchronous start.
  virtual int ExecCalibration(const PrinterPort& p, const std::string& mediaId, const std::string& inputbin,
                              std::string* jobId, uint32_t* printerResult, ProgressCallback progress,
                              void* progressArg, uint32_t pauseMs) = 0;
  virtual int CancelCalibration(const PrinterPort& p, const std::string& jobId, uint32_t* printerResult) = 0;
  virtual int GetCalibrationExecStatus(const PrinterPort& p, const std::string& jobId, uint32_t* state) = 0;
  virtual int GetCalibSyncType(const PrinterPort& p, uint32_t* syncType) = 0;
  virtual int IsSupportedCalibrationExec(const PrinterPort& p, bool* supported) = 0;
  virtual int GetAdjustCalibration(const PrinterPort& p, uint32_t* value) = 0;
  virtual int GetMacAddress(const PrinterPort& p, TextPairs* pairs) = 0;
  virtual int GetModelName(const PrinterPort& p, std::string* model) = 0;

  virtual int GetPrinterStatus(const PrinterPort& p, std::string* state) = 0;
  // (input bin, detection state), (input bin, fed media id), (input bin, display id); markers optional.
  virtual int GetPaperFeedAndMarkerInfo(const PrinterPort& p, TextPairs* states, TextPairs* fedMedia,
                                        TextPairs* dispIds, std::vector<std::string>* markers) = 0;
  virtual int GetDispInputbinInfo(const PrinterPort& p, TextPairs* pairs) = 0;
  virtual int GetPhysicalInputbinInfo(const PrinterPort& p, std::vector<std::string>* ids) = 0;
  virtual int Inputbin2DispInputbinId(const PrinterPort& p, const std::string& inputbinId,
                                      std::string* dispId) = 0;
};

// What every device object of one manager is made with.
struct DeviceSettings {
  CancelCheck cancelCheck = nullptr;
  void* cancelArg = nullptr;
  unsigned retryCount = 3;
  unsigned retryInterval = 3;
  // A share of the manager's controller: a worker that outlives the manager keeps the port turns.
  std::shared_ptr<CConnectionController> controller;
  const IpTrackerAdaptor* tracker = nullptr;  // non-null: the tracking variant with this tracker
};

using DeviceMaker = std::function<std::unique_ptr<CalibDevice>(const DeviceSettings&)>;

// Device objects over the console's device access.
std::unique_ptr<CalibDevice> makeDeviceAccess(const DeviceSettings& settings);

}  // namespace velmora::calibinfomng
