/*
 * Lets the user choose which printer status items are displayed and in what order, working between
 * a preferences view and the run-time info. NeedInitialize fills the view from the stored list,
 * and OnBnClickedOk reads the rows back and merges them with m_dispItems into a new stored list.
 * Items without the edit flag are not given to the view; they are put back at the front on OK.
 */
#include "console/presenters/PreferencesPresenter.h"

#include <algorithm>

#include "Logger/LogEntry.h"
#include "console/presenters/AppRunTimeInfo.h"

namespace velmora::console {

CPreferencesPresenter::CPreferencesPresenter(IPreferencesViewDelegate* window, CAppRunTimeInfo* runTimeInfo,
                                             const DispItems& defaultDispItems,
                                             const std::map<std::string, std::string>& dispItemNameDic)
    : m_delegate(window) {
  // A null window ends construction before the run-time info and the lists are taken. Otherwise
  // the view receives the presenter while those are still unset, so it must not ask for data from
  // inside setPresenter.
  if (!window) return;
  window->setPresenter(this);
  m_pRuntimeInfo = runTimeInfo;
  m_defaultDispItems = defaultDispItems;
  m_dispItemNameDic = dispItemNameDic;
  if (m_pRuntimeInfo) m_dispItems = m_pRuntimeInfo->GetPrinterStatusDispItems();
  // An empty run-time list is shown and stored as the default list; OK then works on it too,
  // so it never stores an empty list.
  if (m_dispItems.empty()) m_dispItems = m_defaultDispItems;
}

// Reads the list afresh from the run-time info instead of using m_dispItems. An empty list is
// replaced by the defaults and written back at once, without waiting for OK.
void CPreferencesPresenter::NeedInitialize() {
  if (!m_pRuntimeInfo) {
    VELMORA_APPLOG_E(0, "do not set CAppRunTimeInfo.");
    return;
  }
  DispItems items = m_pRuntimeInfo->GetPrinterStatusDispItems();
  if (items.empty()) {
    items = m_defaultDispItems;
    m_pRuntimeInfo->SetPrinterStatusDispItems(items);
  }
  CreateViewTabItemList(items);
}

void CPreferencesPresenter::CreateViewTabItemList(const DispItems& items) {
  if (!m_delegate) return;
  m_delegate->ClearViewTabList();
  for (const _tagPrinterStatusDispItem& item : items) {
    if (!item.edit) continue;
    std::string name = item.id;
    const auto found = m_dispItemNameDic.find(item.id);
    if (found != m_dispItemNameDic.end())
      name = found->second;
    else
      VELMORA_APPLOG_E(0, "failed to get item name. id[%s]", item.id.c_str());
    // A name missing from the dictionary only falls back to the id, but a failed insertion ends
    // the fill and leaves the rows added so far.
    if (!m_delegate->InsertDispItem(item.id, name, item.display, item.fixedDisp)) {
      VELMORA_APPLOG_E(0, "failed to insert dispItem. id[%s]", item.id.c_str());
      return;
    }
  }
}

void CPreferencesPresenter::OnBnClickedOk() {
  if (!m_pRuntimeInfo) {
    VELMORA_APPLOG_E(0, "do not set CAppRunTimeInfo.");
    return;
  }
  std::vector<std::pair<std::string, bool>> rows;
  if (!m_delegate || !m_delegate->GetViewTabItemSetting(&rows)) {
    VELMORA_APPLOG_E(0, "failed to get display settings.");
    return;
  }
  SetPrinterStatusDispItems(rows);
}

// Numbers the items in three groups: items without the edit flag from 0, then editable ones by row
// position, then editable ones the view did not return. With two fixed items and rows B, A, item B
// gets order 2 and A gets 3. The stored vector still follows m_dispItems, so the display order is
// in the order field alone.
void CPreferencesPresenter::SetPrinterStatusDispItems(const std::vector<std::pair<std::string, bool>>& rows) {
  if (!m_pRuntimeInfo) return;
  DispItems stored;
  uint32_t order = 0;
  for (const _tagPrinterStatusDispItem& item : m_dispItems) {
    if (item.edit) continue;
    _tagPrinterStatusDispItem copy = item;
    copy.order = order++;
    stored.push_back(copy);
  }
  const uint32_t fixedCount = order;
  uint32_t found = 0;
  DispItems setAside;
  for (const _tagPrinterStatusDispItem& item : m_dispItems) {
    if (!item.edit) continue;
    // The first row with the id wins, and k is also its position on screen.
    size_t k = 0;
    while (k < rows.size() && rows[k].first != item.id) ++k;
    if (k == rows.size()) {
      VELMORA_APPLOG_E(0, "does not exist dispItem. id[%s]", item.id.c_str());
      setAside.push_back(item);
      continue;
    }
    _tagPrinterStatusDispItem copy = item;
    copy.order = fixedCount + static_cast<uint32_t>(k);
    copy.display = rows[k].second;
    stored.push_back(copy);
    ++found;
  }
  // Starts past every number already given, even when some rows matched no item. With two fixed
  // items, three rows and two matches, the highest possible number is 4 and the items set aside
  // begin at 5.
  uint32_t next = fixedCount + std::max<uint32_t>(found, static_cast<uint32_t>(rows.size()));
  for (_tagPrinterStatusDispItem& item : setAside) {
    item.order = next++;
    stored.push_back(item);
  }
  m_pRuntimeInfo->SetPrinterStatusDispItems(stored);
}

// Changes the presenter's list and the view; the run-time info receives the defaults when OK is
// clicked.
void CPreferencesPresenter::SetDefaultDispItems() {
  m_dispItems = m_defaultDispItems;
  CreateViewTabItemList(m_dispItems);
}

}  // namespace velmora::console
