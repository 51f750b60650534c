#include "console/testing/ShellFakes.h"

#include "AppSpec/AppSpec.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/AppRunTimeInfo.h"

namespace velmora::console::testing {

void StandInMainPresenter::setupPrinterList() {
  CMngPrinterListModel* model = parts_.printerListModel;
  CAppSpec* spec = parts_.appSpec;
  if (!model || !spec) return;
  model->SetMasterPrinterListFile(
      velmora::commonutil::joinPath(spec->MngPrinterPath(), spec->MngPrinterName()));
  const int result = model->LoadPrinterList();
  if (result != 0 && result != 5 && result != 7) VELMORA_APPLOG_E(result, "LoadPrinterList() failed.");
  model->MergeLastSelectedMedia(spec->PrinterSelectedMediaList());
}

bool StandInMainPresenter::closeAppWithMode(bool, bool visibleToolBar, bool visibleStatusBar) {
  if (parts_.appSpec && parts_.appRunTimeInfo)
    parts_.appSpec->SaveAppSetting(false, 0, parts_.appSpec->PrinterSelectedMediaList(),
                                   parts_.appRunTimeInfo->GetPrinterStatusDispItems());
  if (parts_.usageCounter) {
    parts_.usageCounter->SetString("StatusBarDisplay", visibleStatusBar ? "ON" : "OFF");
    parts_.usageCounter->SetString("ToolBarDisplay", visibleToolBar ? "ON" : "OFF");
  }
  return true;
}

bool RecordingMainPresenter::closeAppWithMode(bool powerOff, bool toolBar, bool statusBar) {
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

}  // namespace velmora::console::testing
