#include "console/app/OVConsolePieces.h"

#include <QApplication>

#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVShellMainPresenter.h"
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
  options.factories.mainPresenter =
      [facade](const OVMainPresenterParts& parts) -> std::unique_ptr<IOVMainPresenter> {
    std::unique_ptr<OVShellMainPresenter> presenter = OVShellMainPresenter::create(parts);
    if (!presenter) return nullptr;
    if (facade) facade->setReportSources(parts.printerListModel, parts.appRunTimeInfo);
    presenter->setManagementWindows(std::make_unique<velmora::console::views::QtPrinterManagementWindows>());
    presenter->setLicenceAgreementRunner(runLicenceAgreement);
    return presenter;
  };
  return options;
}

}  // namespace velmora::console::app
