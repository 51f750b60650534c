#include "app/OVConsolePieces.h"

#include <QApplication>

#include "presenters/OVAnalyticsFacade.h"
#include "presenters/OVShellMainPresenter.h"
#include "presenters/OVUsageCounterFront.h"
#include "views/GALicenceAgreementWindow.h"
#include "views/OVManagedPrinterListWindow.h"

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

}  // namespace velmora::consoleapp
