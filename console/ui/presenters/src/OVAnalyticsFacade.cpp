#include "console/presenters/OVAnalyticsFacade.h"

#include "GAManagementLib/GaManagementLib.h"
#include "console/presenters/GALicenceAgreementPresenter.h"
#include "console/presenters/UsageReports.h"

namespace velmora::console {

bool OVAnalyticsFacade::Initialize(const std::string& appVersion, const std::string& appId) {
  return GaManagementLib::getInstance()->Initialize(appVersion, appId) == GA_RESULT_OK;
}

bool OVAnalyticsFacade::isEnableGAFunction() const {
  return GaManagementLib::getInstance()->isEnableGAFunction();
}

void OVAnalyticsFacade::checkLicenceAgreement() {
  if (mConsentDialog && ShouldOfferLicenceAgreement()) mConsentDialog();
}

void OVAnalyticsFacade::setUserProperties() { CUsageReports(mListModel, mRunTimeInfo).setUserProperties(); }

// By the screen's tag, so that the facade's stop and consent gate applies; a name the service does
// not know is not sent.
void OVAnalyticsFacade::SendScreen(const std::string& screen) {
  for (int tag = GA_SCREEN_MAIN; tag <= GA_SCREEN_VERSION_INFO; ++tag)
    if (screen == GA_ScreenName[tag]) {
      GaManagementLib::getInstance()->SendScreen(static_cast<GA_SCREEN_TAG>(tag));
      return;
    }
}

void OVAnalyticsFacade::sendEventAppSetting(CMngPrinterListModel* listModel,
                                            const CAppRunTimeInfo* runTimeInfo) {
  CUsageReports(listModel, runTimeInfo).sendEventAppSetting();
}

void OVAnalyticsFacade::sendEventHelp1Count() { CUsageReports(nullptr, nullptr).sendEventHelp1Count(); }

void OVAnalyticsFacade::Dispatch(double) { GaManagementLib::getInstance()->Dispatch(); }

void OVAnalyticsFacade::Terminate() { GaManagementLib::getInstance()->Terminate(); }

void OVAnalyticsFacade::sendNamedEvent(const std::string& event,
                                       const std::vector<std::pair<std::string, std::string>>& parameters) {
  int eventTag = -1;
  for (int tag = GA_EVENT_NAME; tag <= GA_EVENT_PRINTER_INFO_COUNT; ++tag)
    if (event == GA_Event_Name[tag]) eventTag = tag;
  if (eventTag < 0) return;
  GAEventParams tagged;
  for (const auto& [name, value] : parameters)
    for (int tag = GA_PARAM_PRINTER_COUNT; tag <= GA_PARAM_TROUBLE; ++tag)
      if (name == GA_Event_Param_Name[tag]) tagged[static_cast<GA_EVENT_PARAM_TAG>(tag)] = value;
  GaManagementLib::getInstance()->SendEvent(static_cast<GA_EVENT_NAME_TAG>(eventTag), tagged);
}

}  // namespace velmora::console
