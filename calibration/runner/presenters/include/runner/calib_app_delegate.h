#pragma once
// The runner's application delegate, Qt-free: its start and stop records, and the settings file
// saved at quit when the media chosen last differs from the one held before.

#include <functional>
#include <string>

class CCalibAppDelegate {
 public:
  // settingPath empty: "app_setting.xml" in the per-user resources folder. sleepOneSecond: the
  // wait between save attempts (tests pass their own).
  explicit CCalibAppDelegate(std::string settingPath = {}, std::function<void()> sleepOneSecond = {});
  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching() {}
  void applicationWillTerminate();

 private:
  std::string settingPath_;
  std::function<void()> sleepOneSecond_;
};
