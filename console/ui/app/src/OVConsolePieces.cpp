/*
 * Builds the delegate options that supply the console's Qt windows. One licence-agreement dialog
 * serves both as the consent dialog and as the presenter's runner; the lambda installs that runner
 * and the printer management windows on the main presenter it is given.
 */
#include "console/app/OVConsolePieces.h"

#include <QApplication>

#include "GAManagementLib/GaManagementLib.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/views/GALicenceAgreementWindow.h"
#include "console/views/OVManagedPrinterListWindow.h"

namespace velmora::console::app {

namespace {

void runLicenceAgreement() {
  // Looked up at each call, and null while none of the application's windows is active.
  views::RunLicenceAgreementDialog(QApplication::activeWindow(), *GaManagementLib::getInstance());
}

}  // namespace

OVAppDelegateOptions consoleDelegateOptions() {
  OVAppDelegateOptions options;
  options.consentDialog = runLicenceAgreement;
  options.factories.mainPresenterMade = [](OVMainPresenter& presenter, const OVMainPresenterParts&) {
    presenter.setManagementWindows(std::make_unique<velmora::console::views::QtPrinterManagementWindows>());
    presenter.setLicenceAgreementRunner(runLicenceAgreement);
  };
  return options;
}

}  // namespace velmora::console::app
