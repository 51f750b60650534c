#pragma once
// The search option dialog's logic: the SNMP community name printer searches use, either the
// default (the empty text) or a name of the operator's own. The dialog implements
// ISearchOptionDelegate; the presenter writes the result into the caller's text on OK.
#include <cstdint>
#include <string>

namespace velmora::console {

class OVPrinterManagementUsage;
class CSearchOptionPresenter;

class ISearchOptionDelegate {
 public:
  virtual ~ISearchOptionDelegate() = default;
  virtual void setPresenter(CSearchOptionPresenter* presenter) = 0;
  virtual void setCommunityName(const std::string* name) = 0;
  virtual std::string getCommunityName() = 0;
  // 0 the default, 1 an own name.
  virtual void setCommunityNameType(int type) = 0;
  virtual int getCommunityNameType() = 0;
  virtual void setLimitTextCommunityName(uint32_t length) = 0;
  virtual void UpdateEdtCommunityName(bool enable) = 0;
  virtual void UpdateButtonOK(bool enable) = 0;
};

class CSearchOptionPresenter {
 public:
  static constexpr uint32_t kMaxNameLength = 255;

  CSearchOptionPresenter(ISearchOptionDelegate* dialog, std::string* communityName,
                         OVPrinterManagementUsage* usage = nullptr);
  void NeedInitialize();
  void NeedUpdateEdtCommunityName();
  void NeedUpdateButtonOK();
  void OnBnClickedOk();

 private:
  ISearchOptionDelegate* m_delegate;
  std::string* m_pCommunityName;
  OVPrinterManagementUsage* m_usage;
};

}  // namespace velmora::console
