#pragma once
// The usage-data consent window: the localized privacy policy, read-only, with an agree and a
// not-agree button. Every way of closing it ends its modal run with 1; only the buttons report to
// the presenter.
#include <QDialog>

#include "console/presenters/GALicenceAgreementPresenter.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace velmora::console::views {

class CGALicenceAgreementCtrl : public QDialog, public IGALicenceAgreementDelegate {
 public:
  explicit CGALicenceAgreementCtrl(QWidget* parent = nullptr);

  void setPresenter(CGALicenceAgreementPresenter* presenter) override { m_pPresenter = presenter; }
  void onClickAgreementButton();
  void onClickNotAgreementButton();

  // The title bar's close button and Escape end the run as the buttons do, with 1.
  void reject() override;

 private:
  QPushButton* m_agreementButton;
  QPushButton* m_notAgreementButton;
  QFrame* m_poricy;
  QPlainTextEdit* m_textViewPoricy;
  CGALicenceAgreementPresenter* m_pPresenter = nullptr;  // not owned
};

// Shows the consent dialog modally with its presenter (through the dialog runner) and answers the
// run's code, 1. The answer goes to the facade (the console's is GaManagementLib's).
int RunLicenceAgreementDialog(QWidget* parent, GaSdkWrapper& facade);

}  // namespace velmora::console::views
