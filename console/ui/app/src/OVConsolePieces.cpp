#include "app/OVConsolePieces.h"

#include <QApplication>

#include "presenters/OVAnalyticsFacade.h"
#include "presenters/OVShellMainPresenter.h"
#include "presenters/OVUsageCounterFront.h"
#include "views/GALicenceAgreementWindow.h"
#include "views/OVCalibrationViewController.h"
#include "views/OVManagedPrinterListWindow.h"
#include "views/OVPrinterStatusViewController.h"
#include "views/StatusPanels.h"

namespace velmora::consoleapp {

namespace {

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
  options.usageCounter = std::move(counters);
  options.analytics = std::move(analytics);
  options.factories.mainPresenter =
      [facade](const OVMainPresenterParts& parts) -> std::unique_ptr<IOVMainPresenter> {
    std::unique_ptr<OVShellMainPresenter> presenter = OVShellMainPresenter::create(parts);
    if (!presenter) return nullptr;
    if (facade) facade->setReportSources(parts.printerListModel, parts.appRunTimeInfo);
    presenter->setManagementWindows(std::make_unique<velmora::views::QtPrinterManagementWindows>());
    presenter->setLicenceAgreementRunner(runLicenceAgreement);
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
    auto* view = new OVPrinterStatusViewController(&shell->presenter());
    velmora::ui::views::installStatusPanels(shell->presenter(), view);
    view->onUsage = shell->usageReporter();
    view->onEvent = &OVAnalyticsFacade::sendNamedEvent;
    return OVTabView<IOVPrinterStatusTab, OVMainPresenterPrinterStatusDelegate>{view, view, view};
  };
  factories.calibration = [standIns](IOVMainPresenter* presenter) {
    auto* shell = dynamic_cast<OVShellMainPresenter*>(presenter);
    if (!shell || !shell->calibrationPresenter()) return standIns.calibration(presenter);
    auto* view = new OVCalibrationViewController(*shell->calibrationPresenter());
    view->onUsage = shell->usageReporter();
    return OVTabView<IOVCalibrationTab, OVCalibrationTabDelegate>{view, view, view};
  };
  return factories;
}

}  // namespace velmora::consoleapp
