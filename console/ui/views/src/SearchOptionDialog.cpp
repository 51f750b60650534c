/*
 * Asks for the community name used in a printer search: either the default or a custom one typed
 * by the user. The dialog decides little itself; on a radio click or a text change it asks the
 * presenter, which answers through UpdateEdtCommunityName() and UpdateButtonOK() to enable the
 * field and the OK button. The presenter reads and writes the values through the getters and
 * setters here. windowDidLoad() sets the texts and starts the presenter, so it must run before the
 * dialog is shown.
 */
#include "console/views/SearchOptionDialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "OVManagedPrinterListSupport.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

CSearchOptionCtrl::CSearchOptionCtrl(QWidget* parent) : QDialog(parent) {
  setObjectName("SearchOption");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  m_communityNameLabel = new QLabel(this);
  m_communityNameLabel->setObjectName("m_communityNameLabel");
  layout->addWidget(m_communityNameLabel);
  auto* matrix = new QWidget(this);
  matrix->setObjectName("m_communityNameTypeMatrix");
  auto* matrixLayout = new QVBoxLayout(matrix);
  m_defaultRadio = new QRadioButton(matrix);
  m_defaultRadio->setObjectName("defaultRadio");
  m_customRadio = new QRadioButton(matrix);
  m_customRadio->setObjectName("customRadio");
  auto* group = new QButtonGroup(matrix);
  group->addButton(m_defaultRadio, 1);
  group->addButton(m_customRadio, 2);
  matrixLayout->addWidget(m_defaultRadio);
  auto* customRow = new QHBoxLayout();
  customRow->addWidget(m_customRadio);
  m_CustomCommunityName = new QLineEdit(matrix);
  m_CustomCommunityName->setObjectName("m_CustomCommunityName");
  // The characters are visible while being edited and masked otherwise.
  m_CustomCommunityName->setEchoMode(QLineEdit::PasswordEchoOnEdit);
  m_CustomCommunityName->setMinimumWidth(240);
  customRow->addWidget(m_CustomCommunityName);
  matrixLayout->addLayout(customRow);
  layout->addWidget(matrix);
  auto* closing = new QHBoxLayout();
  closing->addStretch();
  m_okButton = new QPushButton(this);
  m_okButton->setObjectName("m_okButton");
  m_okButton->setDefault(true);
  m_cancelButton = new QPushButton(this);
  m_cancelButton->setObjectName("m_cancelButton");
  closing->addWidget(m_okButton);
  closing->addWidget(m_cancelButton);
  layout->addLayout(closing);
  // idClicked follows user clicks only; setCommunityNameType() checks a button in code and so does
  // not reach the presenter this way.
  connect(group, &QButtonGroup::idClicked, this, [this] { onSelectCommunityNameTypeRadioButton(); });
  connect(m_CustomCommunityName, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
  connect(m_okButton, &QPushButton::clicked, this, [this] { onClickOKButton(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { onClickCancelButton(); });
}

void CSearchOptionCtrl::windowDidLoad() {
  setWindowTitle(L("IDD_PRINTER_SEARCH_OPTION_CAPTION"));
  m_communityNameLabel->setText(L("IDC_LABEL_MIBCOM_NAME"));
  m_defaultRadio->setText(L("IDC_RADIO_MIBCOM_DEFAULT"));
  m_customRadio->setText(L("IDC_RADIO_MIBCOM_CUSTOM"));
  m_okButton->setText(platform::qt::withMnemonic(L("IDD_PRINTER_SEARCH_OPTION_IDOK"), 'o'));
  m_cancelButton->setText(platform::qt::withMnemonic(L("IDD_PRINTER_SEARCH_OPTION_IDCANCEL"), 'c'));
  // Without a presenter the dialog still gets its texts. With one, initialising comes first, so
  // that the two updates after it work from the initial values.
  if (!m_pPresenter) return;
  m_pPresenter->NeedInitialize();
  m_pPresenter->NeedUpdateEdtCommunityName();
  m_pPresenter->NeedUpdateButtonOK();
}

void CSearchOptionCtrl::setCommunityName(const std::string* name) {
  // Filling the field from code must not count as typing, or controlTextDidChange() would call the
  // presenter back. A null name empties the field.
  const QSignalBlocker block(m_CustomCommunityName);
  m_CustomCommunityName->setText(name ? platform::qt::plainText(*name) : QString());
}

std::string CSearchOptionCtrl::getCommunityName() { return m_CustomCommunityName->text().toStdString(); }

// 1 selects the custom name, and any other value falls back to the default. getCommunityNameType()
// returns the same two codes, 1 and 0.
void CSearchOptionCtrl::setCommunityNameType(int type) {
  (type == 1 ? m_customRadio : m_defaultRadio)->setChecked(true);
}

int CSearchOptionCtrl::getCommunityNameType() { return m_customRadio->isChecked() ? 1 : 0; }

void CSearchOptionCtrl::UpdateEdtCommunityName(bool enable) { m_CustomCommunityName->setEnabled(enable); }

void CSearchOptionCtrl::UpdateButtonOK(bool enable) { m_okButton->setEnabled(enable); }

void CSearchOptionCtrl::onSelectCommunityNameTypeRadioButton() {
  if (!m_pPresenter) return;
  m_pPresenter->NeedUpdateEdtCommunityName();
  m_pPresenter->NeedUpdateButtonOK();
}

void CSearchOptionCtrl::controlTextDidChange() {
  if (m_pPresenter) {
    m_pPresenter->NeedUpdateEdtCommunityName();
    m_pPresenter->NeedUpdateButtonOK();
  }
  const QString text = m_CustomCommunityName->text();
  // Cuts text that is too long, such as a long paste. This happens after the presenter was asked,
  // and the blocker keeps the cut from asking it again; the text is not empty before the cut.
  if (text.size() > static_cast<int>(m_maxNameLength)) {
    const QSignalBlocker block(m_CustomCommunityName);
    m_CustomCommunityName->setText(cutAtCharacter(text, static_cast<int>(m_maxNameLength)));
  }
}

void CSearchOptionCtrl::onClickOKButton() {
  // A disabled OK button also stops direct calls to this handler, not just clicks.
  if (!m_okButton->isEnabled()) return;
  // Runs before done(), while the dialog is still open and its fields hold the user's choice.
  if (m_pPresenter) m_pPresenter->OnBnClickedOk();
  m_buttonType = 1;
  done(m_buttonType);
}

void CSearchOptionCtrl::onClickCancelButton() {
  m_buttonType = 0;
  done(m_buttonType);
}

}  // namespace velmora::console::views
