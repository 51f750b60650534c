#pragma once
// A scripted printer behind the calibration information's device seam: its media lists, inputs and
// markers are plain fields a test sets (also between passes), a fault can be set for the Nth call
// of one operation, and every call is counted. Shared by every device object the maker makes.

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CalibInfoMng/calib_device.h"

namespace velmora::calibinfomng::test {

struct ScriptedMedia {
  std::string id{};
  uint32_t checksum = 1;
  std::string applied{};  // empty: none
  uint32_t recommendation = 0;
  std::string calibTime{};
  std::string calibType = "individual";
  std::string makeTargetTime{};
  std::string inkLevel = "0";
  MediaNamePairs names{};
  bool custom = false;
};

struct ScriptedPrinter {
  uint32_t group = 0;
  std::vector<ScriptedMedia> media{};
  bool highSpeed = false;
  int64_t popUpdateTime = 100;
  std::string hmn = "hmn.bin";
  // (input bin, display id, detection state, fed media id)
  struct Inputbin {
    std::string id, dispId, state, fedMedia;
  };
  std::vector<Inputbin> inputbins{};
  std::vector<std::string> physical{};
  std::vector<std::string> markers{};
  std::string status = "idle";
  uint32_t jobStatus = 10;
  uint32_t printerResult = 0;
  uint32_t syncType = 0;
  bool linkListsUnequal = false;  // the applied-media list one short
};

class ScriptedDevices {
 public:
  std::mutex mutex;
  ScriptedPrinter printer;
  // Printers by port name; every other port reaches printer.
  std::map<std::string, ScriptedPrinter> printers;
  ScriptedPrinter& printerFor(const PrinterPort& port) {
    const auto found = printers.find(port.portName);
    return found == printers.end() ? printer : found->second;
  }
  // A device-access result for the Nth call (1-based) of an operation, and for every one after.
  void failFrom(const std::string& op, int nth, int result);
  // A device-access result for the Nth call of an operation only.
  void failAt(const std::string& op, int nth, int result);
  int calls(const std::string& op);
  // A call of op blocks until released (bounded by 10 s).
  void hold(const std::string& op);
  void release();

  DeviceMaker maker();
  std::vector<DeviceSettings> made;

  // Used by the devices.
  int enter(const std::string& op);

 private:
  struct Fault {
    int nth;
    int result;
    bool onward;
  };
  std::map<std::string, std::vector<Fault>> faults_;
  std::map<std::string, int> calls_;
  std::string held_;
  bool released_ = false;
  std::condition_variable changed_;
};

}  // namespace velmora::calibinfomng::test
