/*
 * Passes the operator's consent answer to the analytics facade and decides whether to ask at all.
 * The presenter registers with its dialog when constructed and withdraws when destroyed, so a
 * dialog that is given must outlive it.
 */
#include "console/presenters/GALicenceAgreementPresenter.h"

#include "GAManagementLib/GaSdkWrapper.h"

namespace velmora::console {

CGALicenceAgreementPresenter::CGALicenceAgreementPresenter(IGALicenceAgreementDelegate* controller,
                                                           GaSdkWrapper& facade)
    : m_delegate(controller), m_facade(facade) {
  if (m_delegate) m_delegate->setPresenter(this);
}

CGALicenceAgreementPresenter::~CGALicenceAgreementPresenter() {
  if (m_delegate) m_delegate->setPresenter(nullptr);
  m_delegate = nullptr;
}

void CGALicenceAgreementPresenter::OnBnClickedAgreement() { m_facade.SetLicenseAgreement(true); }

void CGALicenceAgreementPresenter::OnBnClickedNotAgreement() { m_facade.SetLicenseAgreement(false); }

bool ShouldOfferLicenceAgreement(GaSdkWrapper& facade) {
  if (facade.isEmergencyStopStatus()) return false;
  if (!facade.isEnableGAFunction()) return false;
  // The status starts as unanswered, so the result code must be checked too; otherwise a failed
  // read could pass for a missing answer.
  GA_AGREEMENT_STATUS status = GA_AGREEMENT_NONE;
  return facade.GetLicenseAgreement(status) == GA_RESULT_OK && status == GA_AGREEMENT_NONE;
}

}  // namespace velmora::console
