/*
 * Shows alerts through the platform's alert service, translating a numeric style and supplying a
 * fallback answer when there is no service.
 */
#include "console/presenters/OVAlert.h"

#include "console/presenters/Localized.h"
#include "platform/ui_services.h"

namespace velmora::console {

int OVAlert::showAlert(const std::string& message, const std::vector<std::string>& buttonTitles, int style,
                       int defaultButton, const std::string& informativeText) {
  using velmora::platform::AlertStyle;
  // Style 2 is critical and 1 informational; any other value, including 0, becomes a warning.
  const AlertStyle alertStyle = style == 2   ? AlertStyle::Critical
                                : style == 1 ? AlertStyle::Informational
                                             : AlertStyle::Warning;
  velmora::platform::AlertService* alerts = velmora::platform::uiServices().alerts;
  // Without a service the caller gets the first button's result, so that button's action must suit
  // an alert nobody saw.
  return alerts ? alerts->showAlert(message, buttonTitles, alertStyle, informativeText, defaultButton)
                : velmora::platform::kAlertFirstButtonReturn;
}

void OVAlert::showPageNotOpened(const std::string& address) {
  showAlert(localizedFormat("IDS_MSG_PAGE_NOT_OPENED", {address}), {localizedString("IDOK_M")}, 0);
}

}  // namespace velmora::console
