#include "app/OVConsolePieces.h"

#include <QApplication>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/CommonUtil.h"
#include "presenters/OVAnalyticsFacade.h"
#include "presenters/OVManagementUsage.h"
#include "presenters/OVShellMainPresenter.h"
#include "presenters/OVUsageCounterFront.h"
#include "views/GALicenceAgreementWindow.h"
#include "views/OVCalibrationViewController.h"
#include "views/OVManagedPrinterListWindow.h"
#include "views/OVPrinterStatusTabView.h"
#include "views/StatusPanels.h"

namespace velmora::consoleapp {

namespace {

uint32_t settingOrZero(const std::string& text) {
  uint32_t value = 0;
  return CommonUtil::string10_to_uint32(text.c_str(), &value) ? value : 0;
}

int runManagementPanel(const OVMainPresenterParts& parts, bool addMode) {
  OVManagementUsage usage(parts.usageCounter);
  velmora::views::PrinterManagementSettings settings;
  if (parts.appSpec) {
    settings.hopCount = settingOrZero(parts.appSpec->SearchHopCount());
    // The setting is in seconds ("10"), the search takes milliseconds: passed as it stands, a
    // search would listen for answers for 10 ms and miss every printer slower than that.
    settings.searchTimeOut =
        settingOrZero(parts.appSpec->SecondsToMillisecond(parts.appSpec->SearchTimeout()));
    settings.cancelInterval = settingOrZero(parts.appSpec->SearchCancelInterval());
  }
  settings.appSpec = parts.appSpec;
  settings.usage = &usage;
  return velmora::views::RunPrinterManagementPanel(parts.printerListModel, settings, addMode);
}

void runLicenceAgreement() { RunLicenceAgreementDialog(QApplication::activeWindow()); }

}  // namespace

OVAppDelegateOptions consoleDelegateOptions(std::unique_ptr<IOVUsageCounter> counters,
                                            std::unique_ptr<IOVAnalytics> analytics) {
  OVAppDelegateOptions options;
  if (!counters) counters = std::make_unique<OVUsageCounterFront>();
  // The delegate keeps the analytics to the end of the process, after the presenter.
  OVAnalyticsFacade* facade = nullptr;
  if (!analytics) {
    auto own = std::make_unique<OVAnalyticsFacade>();
    own->setConsentDialog(runLicenceAgreement);
    facade = own.get();
    analytics = std::move(own);
  }
  IOVAnalytics* reports = analytics.get();
  options.usageCounter = std::move(counters);
  options.analytics = std::move(analytics);
  options.factories.mainPresenter =
      [facade, reports](const OVMainPresenterParts& parts) -> std::unique_ptr<IOVMainPresenter> {
    std::unique_ptr<OVShellMainPresenter> presenter = OVShellMainPresenter::create(parts);
    if (!presenter) return nullptr;
    if (facade) facade->setReportSources(parts.printerListModel, parts.appRunTimeInfo);
    presenter->setManagementPanelRunner([parts](bool addMode) { return runManagementPanel(parts, addMode); });
    presenter->setLicenceAgreementRunner(runLicenceAgreement);
    IOVUsageCounter* front = parts.usageCounter;
    presenter->setUsageReporter([front, reports](const std::string& kind, const std::string& name) {
      if (kind == "count" && front) front->CountUp(name);
      if (kind == "screen") reports->SendScreen(name);
    });
    return presenter;
  };
  return options;
}

OVTabViewFactories consoleTabViewFactories() {
  OVTabViewFactories factories = placeholderTabViewFactories();
  OVTabViewFactories standIns = factories;
  factories.printerStatus = [standIns](IOVMainPresenter* presenter) {
    auto* shell = dynamic_cast<OVShellMainPresenter*>(presenter);
    if (!shell) return standIns.printerStatus(presenter);
    auto* view = new OVPrinterStatusTabView(&shell->presenter());
    velmora::ui::views::installStatusPanels(shell->presenter(), view);
    view->onUsage = shell->usageReporter();
    view->onEvent = &OVAnalyticsFacade::sendNamedEvent;
    return OVTabView<IOVPrinterStatusTab>{view, view};
  };
  factories.calibration = [standIns](IOVMainPresenter* presenter) {
    auto* shell = dynamic_cast<OVShellMainPresenter*>(presenter);
    if (!shell || !shell->calibrationPresenter()) return standIns.calibration(presenter);
    auto* view = new OVCalibrationViewController(*shell->calibrationPresenter());
    view->onUsage = shell->usageReporter();
    return OVTabView<IOVCalibrationTab>{view, view};
  };
  return factories;
}

}  // namespace velmora::consoleapp
