#include "console/presenters/GALicenceAgreementPresenter.h"

#include "GAManagementLib/GaManagementLib.h"

namespace velmora::console {

namespace {

GaSdkWrapper* orConsoleFacade(GaSdkWrapper* facade) {
  return facade ? facade : GaManagementLib::getInstance();
}

}  // namespace

CGALicenceAgreementPresenter::CGALicenceAgreementPresenter(IGALicenceAgreementDelegate* controller,
                                                           GaSdkWrapper* facade)
    : m_delegate(controller), m_facade(orConsoleFacade(facade)) {
  if (m_delegate) m_delegate->setPresenter(this);
}

CGALicenceAgreementPresenter::~CGALicenceAgreementPresenter() {
  if (m_delegate) m_delegate->setPresenter(nullptr);
  m_delegate = nullptr;
}

void CGALicenceAgreementPresenter::OnBnClickedAgreement() { m_facade->SetLicenseAgreement(true); }

void CGALicenceAgreementPresenter::OnBnClickedNotAgreement() { m_facade->SetLicenseAgreement(false); }

bool ShouldOfferLicenceAgreement(GaSdkWrapper* facade) {
  GaSdkWrapper* ga = orConsoleFacade(facade);
  if (ga->isEmergencyStopStatus()) return false;
  if (!ga->isEnableGAFunction()) return false;
  GA_AGREEMENT_STATUS status = GA_AGREEMENT_NONE;
  return ga->GetLicenseAgreement(status) == GA_RESULT_OK && status == GA_AGREEMENT_NONE;
}

}  // namespace velmora::console
