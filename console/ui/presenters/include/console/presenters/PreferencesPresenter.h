#pragma once
// The status list's column preferences: which columns are shown and in which order. Works on a
// copy of the run-time display items and stores them back only on OK.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AppSpec/AppSpec.h"

namespace velmora::console {

class CAppRunTimeInfo;
class CPreferencesPresenter;

class IPreferencesViewDelegate {
 public:
  virtual ~IPreferencesViewDelegate() = default;
  virtual void setPresenter(CPreferencesPresenter* presenter) = 0;
  virtual bool InsertDispItem(const std::string& id, const std::string& name, bool display,
                              bool fixedDisp) = 0;
  // Appends (id, shown) for every row in display order.
  virtual bool GetViewTabItemSetting(std::vector<std::pair<std::string, bool>>* items) = 0;
  virtual void ClearViewTabList() = 0;
};

class CPreferencesPresenter {
 public:
  using DispItems = std::vector<_tagPrinterStatusDispItem>;

  CPreferencesPresenter(IPreferencesViewDelegate* window, CAppRunTimeInfo* runTimeInfo,
                        const DispItems& defaultDispItems,
                        const std::map<std::string, std::string>& dispItemNameDic);

  void NeedInitialize();  // the window has loaded
  void CreateViewTabItemList(const DispItems& items);
  void OnBnClickedOk();
  void SetPrinterStatusDispItems(const std::vector<std::pair<std::string, bool>>& rows);
  void SetDefaultDispItems();

  const DispItems& workingItems() const { return m_dispItems; }

 private:
  IPreferencesViewDelegate* m_delegate;
  CAppRunTimeInfo* m_pRuntimeInfo = nullptr;
  DispItems m_dispItems;
  DispItems m_defaultDispItems;
  std::map<std::string, std::string> m_dispItemNameDic;
};

}  // namespace velmora::console
