/*
 * Shows the privacy policy as a modal dialog and passes the user's answer to a presenter. The
 * runner function makes the window first, gives its address to the presenter, lets the presenter
 * prepare it and only then runs it. The answer travels through the presenter's two callbacks
 * alone: whichever way the dialog is ended, its result code is 1, so the returned number does not
 * tell agreement from refusal.
 */
#include "console/views/GALicenceAgreementWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "CommonUtil/Localizer.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

namespace {

// A key without a text falls back to the key itself, so a missing translation shows up as its name
// and not as a blank.
QString localized(const char* key) {
  return velmora::platform::qt::plainText(velmora::commonutil::applicationStrings().Find(key).value_or(key));
}

}  // namespace

CGALicenceAgreementCtrl::CGALicenceAgreementCtrl(QWidget* parent) : QDialog(parent) {
  setObjectName("GALicenceAgreement");
  setWindowTitle(localized("IDC_PRIVACY_POLICY_TITLE"));
  setModal(true);
  resize(560, 420);

  m_poricy = new QFrame(this);
  m_poricy->setObjectName("m_poricy");
  m_poricy->setFrameShape(QFrame::StyledPanel);
  m_textViewPoricy = new QPlainTextEdit(m_poricy);
  m_textViewPoricy->setTabChangesFocus(true);
  m_textViewPoricy->setObjectName("m_textViewPoricy");
  m_textViewPoricy->setPlainText(localized("IDS_MSG_OV215"));
  m_textViewPoricy->setReadOnly(true);
  m_textViewPoricy->moveCursor(QTextCursor::Start);
  m_textViewPoricy->verticalScrollBar()->setValue(0);
  auto* frameLayout = new QVBoxLayout(m_poricy);
  frameLayout->setContentsMargins(1, 1, 1, 1);
  frameLayout->addWidget(m_textViewPoricy);

  m_agreementButton =
      new QPushButton(platform::qt::withMnemonic(localized("IDC_PRIVACY_POLICY_AGREE"), 'a'), this);
  m_agreementButton->setObjectName("m_agreementButton");
  m_notAgreementButton =
      new QPushButton(platform::qt::withMnemonic(localized("IDC_PRIVACY_POLICY_DISAGREE"), 'n'), this);
  m_notAgreementButton->setObjectName("m_notAgreementButton");
  // Push buttons in a QDialog are auto-default, so the dialog would pick one of them for the Enter
  // key. With this off for both, neither answer becomes the dialog's default.
  m_agreementButton->setAutoDefault(false);
  m_notAgreementButton->setAutoDefault(false);
  connect(m_agreementButton, &QPushButton::clicked, this, [this] { onClickAgreementButton(); });
  connect(m_notAgreementButton, &QPushButton::clicked, this, [this] { onClickNotAgreementButton(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_notAgreementButton);
  buttons->addWidget(m_agreementButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_poricy, 1);
  layout->addLayout(buttons);

  // The careful answer has the focus.
  m_notAgreementButton->setFocus();
}

void CGALicenceAgreementCtrl::onClickAgreementButton() {
  // The presenter hears the answer before done() ends the dialog; without a presenter the dialog
  // just closes.
  if (m_pPresenter) m_pPresenter->OnBnClickedAgreement();
  done(1);
}

void CGALicenceAgreementCtrl::onClickNotAgreementButton() {
  if (m_pPresenter) m_pPresenter->OnBnClickedNotAgreement();
  done(1);
}

// Escape and the window's close button end here in Qt. Neither presenter callback runs, so closing
// counts as no answer, and the result is 1 instead of QDialog's usual 0 for a rejection.
void CGALicenceAgreementCtrl::reject() { done(1); }

int RunLicenceAgreementDialog(QWidget* parent, GaSdkWrapper& facade) {
  CGALicenceAgreementCtrl window(parent);
  // Declared after the window, so it is destroyed before the window it points to.
  CGALicenceAgreementPresenter presenter(&window, facade);
  presenter.windowDidLoad();
  return velmora::platform::qt::dialogRunner().exec(window);
}

}  // namespace velmora::console::views
