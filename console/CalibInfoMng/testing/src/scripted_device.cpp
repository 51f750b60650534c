/*
 * Puts devices in front of code that reads printers, with answers taken from the public fields of
 * ScriptedDevices. An operation goes through enter, which counts the call, may block it and picks
 * a fault; a non-zero result is returned at once, before the outputs are touched. Otherwise the
 * device locks the mutex where it reads scripted fields, and copies them out. The fields have no
 * lock of their own, so a test that changes them while devices are at work must hold the mutex
 * itself.
 */
#include "CalibInfoMng/scripted_device.h"

#include <chrono>
#include <condition_variable>

namespace velmora::calibinfomng::test {
namespace {

class ScriptedDevice : public CalibDevice {
 public:
  // Keeps a bare reference, so the ScriptedDevices object must outlive the devices it makes.
  explicit ScriptedDevice(ScriptedDevices& devices) : d_(devices) {}

  int GetCalibLinkData(const PrinterPort& p, CalibLinkData* data) override {
    // The call to enter has to finish before the lock below is taken: it locks the same mutex,
    // which isn't recursive.
    if (int r = d_.enter("GetCalibLinkData")) return r;
    std::lock_guard lock(d_.mutex);
    data->group = d_.printerFor(p).group;
    // The four lists run in parallel, so entry i of each belongs to media i. They are appended to,
    // which keeps them aligned only if the caller passes them in with equal lengths.
    for (const ScriptedMedia& m : d_.printerFor(p).media) {
      data->mediaIds.push_back(m.id);
      data->applied.push_back(m.applied);
      data->recommendations.push_back(m.recommendation);
      data->times.push_back(m.calibTime);
    }
    // Breaks that alignment on purpose: three media then give three ids but two applied entries.
    // The test for empty is needed because pop_back on an empty vector is undefined.
    if (d_.printerFor(p).linkListsUnequal && !data->applied.empty()) data->applied.pop_back();
    return 0;
  }
  int GetPopHeaderData(const PrinterPort& p, const std::string&, PopHeaderData* data) override {
    if (int r = d_.enter("GetPopHeaderData")) return r;
    std::lock_guard lock(d_.mutex);
    for (const ScriptedMedia& m : d_.printerFor(p).media) data->entries.emplace_back(m.id, m.checksum);
    data->hmn = d_.printerFor(p).hmn;
    data->updateTime = d_.printerFor(p).popUpdateTime;
    return 0;
  }
  int GetMediaMitData(const PrinterPort& p, MitData* data) override {
    if (int r = d_.enter("GetMediaMitData")) return r;
    std::lock_guard lock(d_.mutex);
    for (const ScriptedMedia& m : d_.printerFor(p).media) {
      data->mediaIds.push_back(m.id);
      data->calibTypes.push_back(m.calibType);
      data->makeTargetTimes.push_back(m.makeTargetTime);
      data->inkLevels.push_back(m.inkLevel);
    }
    return 0;
  }
  int GetHMIHMNdata(const PrinterPort& p, const std::string& mediaId, const std::string&,
                    MediaNamePairs* names, bool* custom, bool wantNames, bool wantCustom) override {
    if (int r = d_.enter("GetHMIHMNdata")) return r;
    std::lock_guard lock(d_.mutex);
    // Only the outputs asked for are written, so the pointer of an unwanted one isn't used. An id
    // that isn't in the list falls through to 6, with both left as they were.
    for (const ScriptedMedia& m : d_.printerFor(p).media)
      if (m.id == mediaId) {
        if (wantNames) *names = m.names;
        if (wantCustom) *custom = m.custom;
        return 0;
      }
    return 6;
  }
  int GetMediaNameByLangId(const PrinterPort& p, const std::string& mediaId, const std::string&,
                           uint16_t languageId, std::string* name) override {
    if (int r = d_.enter("GetMediaNameByLangId")) return r;
    std::lock_guard lock(d_.mutex);
    // Media id and language must both match; a known media without a name in that language also
    // ends in 6.
    for (const ScriptedMedia& m : d_.printerFor(p).media)
      if (m.id == mediaId)
        for (const auto& [id, text] : m.names)
          if (id == languageId) {
            *name = text;
            return 0;
          }
    return 6;
  }
  int IsSupportedHighSpeedReceiveData(const PrinterPort& p, bool* supported) override {
    if (int r = d_.enter("IsSupportedHighSpeedReceiveData")) return r;
    std::lock_guard lock(d_.mutex);
    *supported = d_.printerFor(p).highSpeed;
    return 0;
  }
  int GetAllMediaQualityParamFiles(const PrinterPort&, const std::string&) override {
    // Writes no files; the call is just counted, held or failed.
    return d_.enter("GetAllMediaQualityParamFiles");
  }
  int ReadMediaNamesFromMediaQualityParamFile(const std::string&, const std::string& mediaId,
                                              MediaNamePairs* names) override {
    if (int r = d_.enter("ReadMediaNamesFromMediaQualityParamFile")) return r;
    std::lock_guard lock(d_.mutex);
    // No port is passed in, so this reads the default printer and not one from printers. Media set
    // up only under a port name aren't found here; the custom-type lookup below works the same
    // way.
    for (const ScriptedMedia& m : d_.printer.media)
      if (m.id == mediaId) {
        *names = m.names;
        return 0;
      }
    return 6;
  }
  int ReadCustomTypeFromMediaQualityParamFile(const std::string&, const std::string& mediaId,
                                              bool* custom) override {
    if (int r = d_.enter("ReadCustomTypeFromMediaQualityParamFile")) return r;
    std::lock_guard lock(d_.mutex);
    for (const ScriptedMedia& m : d_.printer.media)
      if (m.id == mediaId) {
        *custom = m.custom;
        return 0;
      }
    return 6;
  }
  int ExecCalibration(const PrinterPort& p, const std::string&, const std::string&, std::string* jobId,
                      uint32_t* printerResult, ProgressCallback, void*, uint32_t) override {
    if (int r = d_.enter("ExecCalibration")) return r;
    // The progress callback isn't called, and the job id is the same for each job. The return
    // value and printerResult are separate: this returns 0 even when the scripted printerResult is
    // non-zero.
    std::lock_guard lock(d_.mutex);
    *jobId = "job-1";
    *printerResult = d_.printerFor(p).printerResult;
    return 0;
  }
  int CancelCalibration(const PrinterPort& p, const std::string&, uint32_t* printerResult) override {
    if (int r = d_.enter("CancelCalibration")) return r;
    std::lock_guard lock(d_.mutex);
    *printerResult = d_.printerFor(p).printerResult;
    return 0;
  }
  int GetCalibrationExecStatus(const PrinterPort& p, const std::string&, uint32_t* state) override {
    if (int r = d_.enter("GetCalibrationExecStatus")) return r;
    std::lock_guard lock(d_.mutex);
    *state = d_.printerFor(p).jobStatus;
    return 0;
  }
  int GetCalibSyncType(const PrinterPort& p, uint32_t* syncType) override {
    // Tested before enter, so a null pointer isn't counted as a call and uses no fault.
    if (!syncType) return 4;
    if (int r = d_.enter("GetCalibSyncType")) return r;
    std::lock_guard lock(d_.mutex);
    *syncType = d_.printerFor(p).syncType;
    return 0;
  }
  int IsSupportedCalibrationExec(const PrinterPort&, bool* supported) override {
    // The answer is fixed and reads no scripted field, so no lock is needed after enter.
    if (int r = d_.enter("IsSupportedCalibrationExec")) return r;
    *supported = true;
    return 0;
  }
  int GetAdjustCalibration(const PrinterPort&, uint32_t* value) override {
    if (int r = d_.enter("GetAdjustCalibration")) return r;
    *value = 7;
    return 0;
  }
  int GetMacAddress(const PrinterPort&, TextPairs* pairs) override {
    if (int r = d_.enter("GetMacAddress")) return r;
    pairs->emplace_back("wired", "00:11:22:33:44:55");
    return 0;
  }
  int GetModelName(const PrinterPort&, std::string* model) override {
    if (int r = d_.enter("GetModelName")) return r;
    *model = "Model X";
    return 0;
  }
  int GetPrinterStatus(const PrinterPort& p, std::string* state) override {
    if (int r = d_.enter("GetPrinterStatus")) return r;
    std::lock_guard lock(d_.mutex);
    *state = d_.printerFor(p).status;
    return 0;
  }
  int GetPaperFeedAndMarkerInfo(const PrinterPort& p, TextPairs* states, TextPairs* fedMedia,
                                TextPairs* dispIds, std::vector<std::string>* markers) override {
    if (int r = d_.enter("GetPaperFeedAndMarkerInfo")) return r;
    std::lock_guard lock(d_.mutex);
    for (const auto& bin : d_.printerFor(p).inputbins) {
      states->emplace_back(bin.id, bin.state);
      // Bins without fed media are left out, so this list can be shorter than the other two and
      // has to be matched by bin id, not by position.
      if (!bin.fedMedia.empty()) fedMedia->emplace_back(bin.id, bin.fedMedia);
      dispIds->emplace_back(bin.id, bin.dispId);
    }
    // The markers output may be null; the three lists above may not.
    if (markers) *markers = d_.printerFor(p).markers;
    return 0;
  }
  int GetDispInputbinInfo(const PrinterPort& p, TextPairs* pairs) override {
    if (int r = d_.enter("GetDispInputbinInfo")) return r;
    std::lock_guard lock(d_.mutex);
    for (const auto& bin : d_.printerFor(p).inputbins) pairs->emplace_back(bin.id, bin.dispId);
    return 0;
  }
  int GetPhysicalInputbinInfo(const PrinterPort& p, std::vector<std::string>* ids) override {
    if (int r = d_.enter("GetPhysicalInputbinInfo")) return r;
    std::lock_guard lock(d_.mutex);
    *ids = d_.printerFor(p).physical;
    return 0;
  }
  int Inputbin2DispInputbinId(const PrinterPort& p, const std::string& inputbinId,
                              std::string* dispId) override {
    if (int r = d_.enter("Inputbin2DispInputbinId")) return r;
    std::lock_guard lock(d_.mutex);
    for (const auto& bin : d_.printerFor(p).inputbins)
      if (bin.id == inputbinId) {
        *dispId = bin.dispId;
        return 0;
      }
    return 6;
  }

 private:
  ScriptedDevices& d_;
};

}  // namespace

// The number counts from the first call ever made, not from now: after three calls, nth = 4 hits
// the next one.
void ScriptedDevices::failFrom(const std::string& op, int nth, int result) {
  std::lock_guard lock(mutex);
  faults_[op].push_back({nth, result, true});
}

void ScriptedDevices::failAt(const std::string& op, int nth, int result) {
  std::lock_guard lock(mutex);
  faults_[op].push_back({nth, result, false});
}

int ScriptedDevices::calls(const std::string& op) {
  std::lock_guard lock(mutex);
  // An operation not called yet gets an entry with 0, so asking is always possible.
  return calls_[op];
}

// One operation can be held at a time; a second hold replaces the name of the first.
void ScriptedDevices::hold(const std::string& op) {
  std::lock_guard lock(mutex);
  held_ = op;
  released_ = false;
}

void ScriptedDevices::release() {
  {
    std::lock_guard lock(mutex);
    // The held name stays set, but with this flag true later calls of that operation pass the wait
    // at once, until hold is used again.
    released_ = true;
  }
  changed_.notify_all();
}

int ScriptedDevices::enter(const std::string& op) {
  std::unique_lock lock(mutex);
  // The number is taken before any wait, so a blocked call keeps its own while others are counted.
  // The wait frees the mutex, which lets a test see the count meanwhile.
  const int nth = ++calls_[op];
  if (op == held_) changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
  // Read after the wait, so a fault set during a hold still applies. The first fit in the order of
  // setting wins: failAt(op, 2, 0) followed by failFrom(op, 1, 6) gives 6, 0, 6 for calls 1 to 3.
  for (const Fault& fault : faults_[op])
    if (nth == fault.nth || (fault.onward && nth > fault.nth)) return fault.result;
  return 0;
}

// The returned function captures this, so it must not be used after the object is gone.
DeviceMaker ScriptedDevices::maker() {
  return [this](const DeviceSettings& settings) -> std::unique_ptr<CalibDevice> {
    {
      std::lock_guard lock(mutex);
      // Settings are kept in the order the devices were made; the lock allows making them from
      // several threads.
      made.push_back(settings);
    }
    return std::make_unique<ScriptedDevice>(*this);
  };
}

}  // namespace velmora::calibinfomng::test
