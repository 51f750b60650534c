/*
 * Gives the console one door to the GaManagementLib singleton: starting and stopping it, offering
 * the consent dialog, and sending screens and events. Reports that need figures about the printers
 * or the running console go through a short-lived CUsageReports built on mListModel and
 * mRunTimeInfo, so each one sees the pointers the facade holds at that moment. Names that arrive
 * as text are turned into library tags by searching the GA_ name tables.
 */
#include "console/presenters/OVAnalyticsFacade.h"

#include "GAManagementLib/GaManagementLib.h"
#include "Logger/LogEntry.h"
#include "console/presenters/GALicenceAgreementPresenter.h"
#include "console/presenters/UsageReports.h"

namespace velmora::console {

bool OVAnalyticsFacade::Initialize(const std::string& appVersion, const std::string& appId) {
  const int result = GaManagementLib::getInstance()->Initialize(appVersion, appId);
  VELMORA_APPLOG_D(static_cast<uint32_t>(result), "analytics initialized for %s %s.", appVersion.c_str(),
                   appId.c_str());
  return result == GA_RESULT_OK;
}

bool OVAnalyticsFacade::isEnableGAFunction() { return GaManagementLib::getInstance()->isEnableGAFunction(); }

void OVAnalyticsFacade::checkLicenceAgreement() {
  // Whether consent is due is decided apart from whether it can be asked: with no dialog set, a
  // due consent is logged and nothing is shown.
  const bool due = ShouldOfferLicenceAgreement(*GaManagementLib::getInstance());
  VELMORA_APPLOG_D(0, due ? "the usage-data consent is due." : "the usage-data consent is not due.");
  if (due && mConsentDialog) mConsentDialog();
}

void OVAnalyticsFacade::setUserProperties() {
  VELMORA_APPLOG_D(0, "analytics user properties.");
  CUsageReports(mListModel, mRunTimeInfo).setUserProperties();
}

void OVAnalyticsFacade::sendEventAppSetting() {
  VELMORA_APPLOG_D(0, "analytics event AppSetting.");
  CUsageReports(mListModel, mRunTimeInfo).sendEventAppSetting();
}

void OVAnalyticsFacade::Dispatch(double seconds) {
  VELMORA_APPLOG_D(0, "analytics dispatch within %.0f s.", seconds);
  GaManagementLib::getInstance()->Dispatch();
}

void OVAnalyticsFacade::Terminate() {
  VELMORA_APPLOG_D(0, "analytics terminated.");
  GaManagementLib::getInstance()->Terminate();
}

// By the screen's tag, so that the facade's stop and consent gate applies.
void OVAnalyticsFacade::SendScreen(const std::string& screen) {
  VELMORA_APPLOG_D(0, "analytics screen %s.", screen.c_str());
  // A name that matches no table entry falls out of the loop and sends nothing.
  for (int tag = GA_SCREEN_MAIN; tag <= GA_SCREEN_VERSION_INFO; ++tag)
    if (screen == GA_ScreenName[tag]) {
      GaManagementLib::getInstance()->SendScreen(static_cast<GA_SCREEN_TAG>(tag));
      return;
    }
}

void OVAnalyticsFacade::sendEventHelp1Count() {
  VELMORA_APPLOG_D(0, "analytics event Help1Count.");
  // This call is static and has no instance to take report sources from, hence the two null
  // pointers.
  CUsageReports(nullptr, nullptr).sendEventHelp1Count();
}

void OVAnalyticsFacade::sendNamedEvent(const std::string& event,
                                       const std::vector<std::pair<std::string, std::string>>& parameters) {
  VELMORA_APPLOG_D(0, "analytics event %s.", event.c_str());
  // Stays -1 until a table name matches, so an unknown event is dropped before its parameters are
  // looked at.
  int eventTag = -1;
  for (int tag = GA_EVENT_NAME; tag <= GA_EVENT_PRINTER_INFO_COUNT; ++tag)
    if (event == GA_Event_Name[tag]) eventTag = tag;
  if (eventTag < 0) return;
  GAEventParams tagged;
  // A parameter whose name is not in the table is left out silently; the event still goes with the
  // others. When a name is given twice, the later value replaces the earlier one.
  for (const auto& [name, value] : parameters)
    for (int tag = GA_PARAM_PRINTER_COUNT; tag <= GA_PARAM_TROUBLE; ++tag)
      if (name == GA_Event_Param_Name[tag]) tagged[static_cast<GA_EVENT_PARAM_TAG>(tag)] = value;
  GaManagementLib::getInstance()->SendEvent(static_cast<GA_EVENT_NAME_TAG>(eventTag), tagged);
}

}  // namespace velmora::console
