/*
 * Edits a community name string that belongs to the caller, through a dialog with type 0 for the
 * default and type 1 for a name typed in. NeedInitialize fills the dialog, the update methods
 * recompute its controls from the current type, and OK writes back. An empty string stands for the
 * default.
 */
#include "console/presenters/SearchOptionPresenter.h"

#include "Logger/LogEntry.h"
#include "console/presenters/OVPrinterManagementDelegates.h"

namespace velmora::console {

CSearchOptionPresenter::CSearchOptionPresenter(ISearchOptionDelegate* dialog, std::string* communityName,
                                               OVPrinterManagementUsage* usage)
    : m_delegate(dialog), m_pCommunityName(communityName), m_usage(usage) {
  if (m_delegate) m_delegate->setPresenter(this);
}

void CSearchOptionPresenter::NeedInitialize() {
  if (!m_delegate) return;
  // Static because the view is given a pointer, which stays valid after this call.
  static const std::string kEmpty;
  const bool own = m_pCommunityName && !m_pCommunityName->empty();
  m_delegate->setCommunityNameType(own ? 1 : 0);
  m_delegate->setCommunityName(own ? m_pCommunityName : &kEmpty);
  m_delegate->setLimitTextCommunityName(kMaxNameLength);
}

void CSearchOptionPresenter::NeedUpdateEdtCommunityName() {
  if (m_delegate) m_delegate->UpdateEdtCommunityName(m_delegate->getCommunityNameType() == 1);
}

void CSearchOptionPresenter::NeedUpdateButtonOK() {
  if (!m_delegate) return;
  const int type = m_delegate->getCommunityNameType();
  // Type 1 needs some text before OK is enabled; a type other than 0 or 1 disables it.
  m_delegate->UpdateButtonOK(type == 0 || (type == 1 && !m_delegate->getCommunityName().empty()));
}

void CSearchOptionPresenter::OnBnClickedOk() {
  if (!m_pCommunityName) {
    VELMORA_APPLOG_E(0, "m_pCommunityName is NULL.");
    return;
  }
  // Type 1 alone stores the text; a null view or another type clears the name.
  if (m_delegate && m_delegate->getCommunityNameType() == 1) {
    if (m_usage) m_usage->count("SearchOptionSpecified");
    *m_pCommunityName = m_delegate->getCommunityName();
  } else {
    if (m_usage) m_usage->count("SearchOptionDefault");
    m_pCommunityName->clear();
  }
}

}  // namespace velmora::console
