#pragma once
// The console's analytics, over the analytics facade (GaManagementLib) and the usage reports the
// application sends through it (CUsageReports). The launch and the termination drive the one the
// application delegate keeps; screens and events are reported from anywhere by name. Each report is
// logged at level 'd' as it is handed on, whether or not analytics runs.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMngPrinterListModel;

namespace velmora::console {

class CAppRunTimeInfo;

class OVAnalyticsFacade {
 public:
  // Runs the consent dialog modally; the launch calls it only when the dialog is due.
  void setConsentDialog(std::function<void()> dialog) { mConsentDialog = std::move(dialog); }
  // The managed list and the run-time columns the launch's user property and the quit's settings
  // event read.
  void setReportSources(const CMngPrinterListModel* listModel, const CAppRunTimeInfo* runTimeInfo) {
    mListModel = listModel;
    mRunTimeInfo = runTimeInfo;
  }

  bool Initialize(const std::string& appVersion, const std::string& appId);
  static bool isEnableGAFunction();
  void checkLicenceAgreement();
  void setUserProperties();
  void sendEventAppSetting();
  // Sends the queued hits; the facade waits for them within the framework's time-outs.
  void Dispatch(double seconds);
  void Terminate();

  // A screen by its name; a name the service does not know is not sent.
  static void SendScreen(const std::string& screen);
  static void sendEventHelp1Count();
  // An event by its name, with its parameters by name; a name the service does not know is dropped.
  static void sendNamedEvent(const std::string& event,
                             const std::vector<std::pair<std::string, std::string>>& parameters);

 private:
  std::function<void()> mConsentDialog;
  const CMngPrinterListModel* mListModel = nullptr;
  const CAppRunTimeInfo* mRunTimeInfo = nullptr;
};

}  // namespace velmora::console
