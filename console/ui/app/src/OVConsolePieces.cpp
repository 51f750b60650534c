#include "console/app/OVConsolePieces.h"

#include <QApplication>

#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/OVUsageCounterFront.h"
#include "console/views/GALicenceAgreementWindow.h"
#include "console/views/OVManagedPrinterListWindow.h"

namespace velmora::console::app {

namespace {

void runLicenceAgreement() { views::RunLicenceAgreementDialog(QApplication::activeWindow()); }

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
  options.factories.mainPresenterMade = [facade](OVMainPresenter& presenter,
                                                 const OVMainPresenterParts& parts) {
    if (facade) facade->setReportSources(parts.printerListModel, parts.appRunTimeInfo);
    presenter.setManagementWindows(std::make_unique<velmora::console::views::QtPrinterManagementWindows>());
    presenter.setLicenceAgreementRunner(runLicenceAgreement);
  };
  return options;
}

}  // namespace velmora::console::app
