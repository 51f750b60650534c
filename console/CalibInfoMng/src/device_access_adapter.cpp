// The device queries of the calibration information over the console's device access.
#include <memory>
#include <new>

#include "CalibInfoMng/calib_device.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"

namespace velmora::calibinfomng {
namespace {

// The device access names a printer as (port name, port type, port option, location id, index).
#define AT(p) (p).portName.c_str(), (p).portType.c_str(), (p).portOption.c_str(), (p).locationId, (p).nicIndex

// A synchronous calibration's progress as the plug-in reports it, handed to the caller's callback.
struct ProgressBridge {
  // Must not be null, because report calls it without a check; ExecCalibration builds a bridge
  // only when it has a callback.
  ProgressCallback progress;
  void* arg;
  // Static so that it can be passed as a plain function pointer; the object travels in self, which
  // must point to a live ProgressBridge. The callback's answer goes back to the plug-in as
  // unsigned.
  static unsigned report(const char* text, unsigned value, void* self) {
    const auto* bridge = static_cast<const ProgressBridge*>(self);
    return static_cast<unsigned>(bridge->progress(text, value, bridge->arg));
  }
};

// Forwards each query to the device access and returns its PRDEVAC code unchanged; turning codes
// into calibration-information results is left to the manager. Strings are passed as pointers into
// the caller's objects, and output pointers go through unchecked, so null checks have to happen
// before a call gets here.
class DeviceAccessAdapter : public CalibDevice {
 public:
  // Takes over the access object, which must not be null since the methods use it without a check;
  // makeDeviceAccess sees to that.
  explicit DeviceAccessAdapter(std::unique_ptr<CPrinterDeviceAccess> access) : access_(std::move(access)) {}

  int GetCalibLinkData(const PrinterPort& p, CalibLinkData* d) override {
    // The members of d go out as separate outputs, so their order here has to follow the parameter
    // list of the device access, not the struct.
    return access_->GetCalibLinkData(AT(p), &d->group, &d->mediaIds, &d->applied, &d->recommendations,
                                     &d->times);
  }
  int GetPopHeaderData(const PrinterPort& p, const std::string& workFolder, PopHeaderData* d) override {
    return access_->GetPopHeaderData(AT(p), workFolder.c_str(), &d->entries, &d->hmi1, &d->hmi2, &d->hmn,
                                     &d->updateTime);
  }
  int GetMediaMitData(const PrinterPort& p, MitData* d) override {
    return access_->GetMediaMitData(AT(p), &d->mediaIds, &d->calibTypes, &d->makeTargetTimes, &d->inkLevels);
  }
  int GetHMIHMNdata(const PrinterPort& p, const std::string& mediaId, const std::string& folder,
                    MediaNamePairs* names, bool* custom, bool wantNames, bool wantCustom) override {
    // Both output pointers are passed whatever the two flags say. The custom-type pass, for
    // instance, sets wantNames to false and still supplies an unused list.
    return access_->GetHMIHMNdata(AT(p), mediaId.c_str(), folder.c_str(), names, custom, wantNames,
                                  wantCustom);
  }
  int GetMediaNameByLangId(const PrinterPort& p, const std::string& mediaId, const std::string& hmnPath,
                           uint16_t languageId, std::string* name) override {
    return access_->GetMediaNameByLangId(AT(p), mediaId.c_str(), hmnPath.c_str(), languageId, name);
  }
  int IsSupportedHighSpeedReceiveData(const PrinterPort& p, bool* supported) override {
    return access_->IsSupportedHighSpeedReceiveData(AT(p), supported);
  }
  int GetAllMediaQualityParamFiles(const PrinterPort& p, const std::string& folder) override {
    return access_->GetAllMediaQualityParamFiles(AT(p), folder.c_str());
  }
  int ReadMediaNamesFromMediaQualityParamFile(const std::string& folder, const std::string& mediaId,
                                              MediaNamePairs* names) override {
    // No printer is named in this call or in the custom-type one below: the folder and the medium
    // id alone say what to read.
    return access_->ReadMediaNamesFromMediaQualityParamFile(folder.c_str(), mediaId.c_str(), names);
  }
  int ReadCustomTypeFromMediaQualityParamFile(const std::string& folder, const std::string& mediaId,
                                              bool* custom) override {
    return access_->ReadCustomTypeFromMediaQualityParamFile(folder.c_str(), mediaId.c_str(), custom);
  }
  int ExecCalibration(const PrinterPort& p, const std::string& mediaId, const std::string& inputbin,
                      std::string* jobId, uint32_t* printerResult, ProgressCallback progress,
                      void* progressArg, uint32_t pauseMs) override {
    // The callback decides between the two device calls. Without one, progressArg and pauseMs are
    // ignored, so a caller wanting the synchronous run must supply a callback, as ExecCalibrationS
    // does.
    if (!progress)
      return access_->ExcecCalibration(AT(p), mediaId.c_str(), inputbin.c_str(), jobId, printerResult, "", 0);
    // The bridge lives on this stack frame, which is enough because the synchronous call reports
    // while it runs. It would be left dangling if reports could arrive after the call returned.
    ProgressBridge bridge{progress, progressArg};
    return access_->ExcecCalibrationS(AT(p), mediaId.c_str(), inputbin.c_str(), jobId, printerResult,
                                      &ProgressBridge::report, &bridge, pauseMs, "", 0);
  }
  int CancelCalibration(const PrinterPort& p, const std::string& jobId, uint32_t* printerResult) override {
    return access_->CancelCalibration(AT(p), jobId.c_str(), printerResult);
  }
  int GetCalibrationExecStatus(const PrinterPort& p, const std::string& jobId, uint32_t* state) override {
    return access_->GetCalibrationExecStatus(AT(p), jobId.c_str(), state);
  }
  int GetCalibSyncType(const PrinterPort& p, uint32_t* syncType) override {
    return access_->GetCalibSyncType(AT(p), syncType);
  }
  int IsSupportedCalibrationExec(const PrinterPort& p, bool* supported) override {
    return access_->IsSupportedCalibrationExec(AT(p), supported);
  }
  int GetAdjustCalibration(const PrinterPort& p, uint32_t* value) override {
    return access_->GetAdjustCalibration(AT(p), value);
  }
  int GetMacAddress(const PrinterPort& p, TextPairs* pairs) override {
    return access_->GetMacAddress(AT(p), pairs);
  }
  int GetModelName(const PrinterPort& p, std::string* model) override {
    return access_->GetModelName(AT(p), model);
  }
  int GetPrinterStatus(const PrinterPort& p, std::string* state) override {
    return access_->GetPrinterStatus(AT(p), state);
  }
  int GetPaperFeedAndMarkerInfo(const PrinterPort& p, TextPairs* states, TextPairs* fedMedia,
                                TextPairs* dispIds, std::vector<std::string>* markers) override {
    // markers may be null when the caller wants only the bins; it is handed on as it is.
    return access_->GetPaperFeedAndMarkerInfo(AT(p), states, fedMedia, dispIds, markers);
  }
  int GetDispInputbinInfo(const PrinterPort& p, TextPairs* pairs) override {
    return access_->GetDispInputbinInfo(AT(p), pairs);
  }
  int GetPhysicalInputbinInfo(const PrinterPort& p, std::vector<std::string>* ids) override {
    return access_->GetPhysicalInputbinInfo(AT(p), ids);
  }
  int Inputbin2DispInputbinId(const PrinterPort& p, const std::string& inputbinId,
                              std::string* dispId) override {
    return access_->Inputbin2DispInputbinId(AT(p), inputbinId.c_str(), dispId);
  }

 private:
  // Sole owner of the access object, which therefore ends together with the adapter.
  std::unique_ptr<CPrinterDeviceAccess> access_;
};

#undef AT

}  // namespace

// Builds the device in two steps, first the access object, then the adapter that owns it, and
// returns null if either can't be allocated. The controller is passed as a raw pointer and
// cancelArg as it stands, so the device keeps neither alive: both must last as long as it may use
// them.
std::unique_ptr<CalibDevice> makeDeviceAccess(const DeviceSettings& s) {
  std::unique_ptr<CPrinterDeviceAccess> access;
  // The tracker setting alone chooses the tracking variant; cancel check, retry values and
  // controller are the same for both.
  if (s.tracker) {
    auto tracking = std::unique_ptr<CPrinterDeviceAccessTrack>(new (std::nothrow) CPrinterDeviceAccessTrack(
        s.cancelCheck, s.cancelArg, s.retryCount, s.retryInterval, s.controller.get()));
    // Initialize is called while the pointer still has the derived type, before the object moves
    // into the base-class pointer. After a failed allocation it is skipped, and the null is caught
    // by the check below.
    if (tracking) tracking->Initialize(s.tracker->context, s.tracker->callback);
    access = std::move(tracking);
  } else {
    access.reset(new (std::nothrow) CPrinterDeviceAccess(s.cancelCheck, s.cancelArg, s.retryCount,
                                                         s.retryInterval, s.controller.get()));
  }
  if (!access) return nullptr;
  // If the adapter can't be allocated the result is null, and the access object is still released
  // by its owning pointer.
  return std::unique_ptr<CalibDevice>(new (std::nothrow) DeviceAccessAdapter(std::move(access)));
}

}  // namespace velmora::calibinfomng
