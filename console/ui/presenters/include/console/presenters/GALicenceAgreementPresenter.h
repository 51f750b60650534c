#pragma once
// The usage-data consent dialog: the presenter records the operator's answer through the
// analytics facade; the window (IGALicenceAgreementDelegate) only shows the policy and forwards
// its two buttons. Closing the window without a button records nothing.

class GaSdkWrapper;

namespace velmora::console {

class CGALicenceAgreementPresenter;

// The consent window's protocol.
class IGALicenceAgreementDelegate {
 public:
  virtual ~IGALicenceAgreementDelegate() = default;
  // The presenter the buttons report to; null once it has gone.
  virtual void setPresenter(CGALicenceAgreementPresenter* presenter) = 0;
};

class CGALicenceAgreementPresenter {
 public:
  // Keeps the window and hands it this presenter; the answer goes to the facade (the console's is
  // GaManagementLib's).
  CGALicenceAgreementPresenter(IGALicenceAgreementDelegate* controller, GaSdkWrapper& facade);
  // Takes itself back from the window, which may outlive it by a moment.
  ~CGALicenceAgreementPresenter();
  CGALicenceAgreementPresenter(const CGALicenceAgreementPresenter&) = delete;
  CGALicenceAgreementPresenter& operator=(const CGALicenceAgreementPresenter&) = delete;

  void windowDidLoad() {}
  void OnBnClickedAgreement();
  void OnBnClickedNotAgreement();

 private:
  IGALicenceAgreementDelegate* m_delegate;
  GaSdkWrapper& m_facade;
};

// The launch rule: offer the dialog when reporting is not stopped, analytics is enabled (region
// supported, facade initialized) and no answer is recorded for this application version.
bool ShouldOfferLicenceAgreement(GaSdkWrapper& facade);

}  // namespace velmora::console
