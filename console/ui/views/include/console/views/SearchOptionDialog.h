#pragma once
// The search option dialog: the SNMP community name searches use, the default or an own name.
// The own name is a secret of the network: it is shown only while it is being edited.
#include <QDialog>

#include "console/presenters/SearchOptionPresenter.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmora::console::views {

class CSearchOptionCtrl : public QDialog, public ISearchOptionDelegate {
 public:
  explicit CSearchOptionCtrl(QWidget* parent = nullptr);
  // Sets the texts and asks the presenter for the opening state.
  void windowDidLoad();

  void setPresenter(CSearchOptionPresenter* presenter) override { m_pPresenter = presenter; }
  void setCommunityName(const std::string* name) override;
  std::string getCommunityName() override;
  void setCommunityNameType(int type) override;
  int getCommunityNameType() override;
  void setLimitTextCommunityName(uint32_t length) override { m_maxNameLength = length; }
  void UpdateEdtCommunityName(bool enable) override;
  void UpdateButtonOK(bool enable) override;

  void onClickOKButton();
  void onClickCancelButton();
  void reject() override { onClickCancelButton(); }

 private:
  void onSelectCommunityNameTypeRadioButton();
  void controlTextDidChange();

  CSearchOptionPresenter* m_pPresenter = nullptr;
  int m_buttonType = 0;
  uint32_t m_maxNameLength = 255;
  QLabel* m_communityNameLabel;
  QLineEdit* m_CustomCommunityName;
  QRadioButton *m_defaultRadio, *m_customRadio;
  QPushButton *m_okButton, *m_cancelButton;
};

}  // namespace velmora::console::views
