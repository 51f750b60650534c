#pragma once
// The runner's application delegate, Qt-free: its start and stop records, and the settings file
// saved at quit when the media chosen last differs from the one held before.

#include <string>

namespace velmora::runner {

class CCalibAppDelegate {
 public:
  // settingPath empty: "app_setting.xml" in the per-user resources folder. The waits between save
  // attempts pass on the calibration library's clock.
  explicit CCalibAppDelegate(std::string settingPath = {});
  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching() {}
  void applicationWillTerminate();

 private:
  std::string settingPath_;
};

}  // namespace velmora::runner
