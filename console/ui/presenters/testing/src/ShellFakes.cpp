#include "presenters/ShellFakes.h"

namespace velmora::consoleui::testing {

bool RecordingMainPresenter::closeApp(bool powerOff, bool toolBar, bool statusBar) {
  journal_.push_back(std::string("closeApp") + (powerOff ? " powerOff" : "") + (toolBar ? " toolBar" : "") +
                     (statusBar ? " statusBar" : ""));
  if (powerOff && communicating) return false;
  if (duringClose) duringClose();
  return true;
}

bool RecordingCounters::Initialize(OVAdmUtilLibBinding*, const std::string& version) {
  journal_.push_back("counters Initialize " + version);
  return false;
}

int RecordingCounters::CountUp(const std::string& name) {
  journal_.push_back("count " + name);
  return -1;
}

int RecordingCounters::SetString(const std::string& name, const std::string& value) {
  strings[name] = value;
  journal_.push_back("string " + name + "=" + value);
  return -1;
}

bool RecordingAnalytics::Initialize(const std::string& version, const std::string& appId) {
  journal_.push_back("analytics Initialize " + version + " " + appId);
  return false;
}

void RecordingAnalytics::Dispatch(double seconds) {
  journal_.push_back("Dispatch " + std::to_string(int(seconds)));
}

}  // namespace velmora::consoleui::testing
