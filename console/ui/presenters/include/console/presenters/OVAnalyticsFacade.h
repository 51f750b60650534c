#pragma once
// The shell's analytics seam over the console's analytics facade (GaManagementLib) and the usage
// reports the application sends through it (CUsageReports).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/presenters/OVShellInterfaces.h"

namespace velmora::console {

class OVAnalyticsFacade : public IOVAnalytics {
 public:
  // Runs the consent dialog modally; the launch calls it only when the dialog is due.
  void setConsentDialog(std::function<void()> dialog) { mConsentDialog = std::move(dialog); }
  // The managed list and the run-time columns the launch's user property reads.
  void setReportSources(const CMngPrinterListModel* listModel, const CAppRunTimeInfo* runTimeInfo) {
    mListModel = listModel;
    mRunTimeInfo = runTimeInfo;
  }

  // An event by its name, with its parameters by name; a name the service does not know is dropped.
  static void sendNamedEvent(const std::string& event,
                             const std::vector<std::pair<std::string, std::string>>& parameters);

  bool Initialize(const std::string& appVersion, const std::string& appId) override;
  bool isEnableGAFunction() const override;
  void checkLicenceAgreement() override;
  void setUserProperties() override;
  void SendScreen(const std::string& screen) override;
  void sendEventAppSetting(CMngPrinterListModel* listModel, const CAppRunTimeInfo* runTimeInfo) override;
  void sendEventHelp1Count() override;
  // The facade's own dispatch waits for the queued hits within the framework's time-outs.
  void Dispatch(double seconds) override;
  void Terminate() override;

 private:
  std::function<void()> mConsentDialog;
  const CMngPrinterListModel* mListModel = nullptr;
  const CAppRunTimeInfo* mRunTimeInfo = nullptr;
};

}  // namespace velmora::console
