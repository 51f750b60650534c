// The status list's columns: descriptions from the run-time display items, titles, and the
// updates when the user moves or resizes a column.
#include <algorithm>
#include <cmath>

#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/StatusText.h"

namespace velmora::console {

namespace {
// Turns the run-time display items into headers for the status list and writes the user's moves
// and widths back to them. Each edit fetches a copy of the items from mAppRunTimeInfo, changes it
// and stores the whole list again, so a failed lookup saves nothing. Titles go through one table
// from column id to text key, shared by the headers and the name dictionary. A move also hands
// rebuilt headers to the delegate, while a resize only stores the width.
const std::map<std::string, std::string>& titleKeys() {
  static const std::map<std::string, std::string> keys = {
      {"icon", ""},
      {"printerName", "IDS_OV001"},
      {"port", "IDS_OV002"},
      {"occurredNum", "IDS_OV027"},
      {"status", "IDS_OV003"},
      {"productName", "IDS_OV044"},
      {"deviceLocation", "IDS_OV045"},
      {"firmVersion", "IDS_OV046"},
      {"serialNumber", "IDS_OV047"},
  };
  return keys;
}
}  // namespace

#define COLUMN_LOG_E(...) VELMORA_LOG_WITH(mLoggingInfo, velmora::logger::kError, 0, __VA_ARGS__)

std::vector<ColumnHeaderInfo> OVMainPresenter::createColumnHeaderInfo() const {
  std::vector<ColumnHeaderInfo> columns;
  for (const _tagPrinterStatusDispItem& item : mAppRunTimeInfo.GetPrinterStatusDispItems())
    if (item.display)
      columns.push_back(
          {item.id, getColumnTitle(item.id), static_cast<int>(item.width), static_cast<int>(item.order)});
  // Hidden items are already gone, so order values may have gaps here; the stable sort keeps items
  // with equal order in their stored sequence.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const ColumnHeaderInfo& a, const ColumnHeaderInfo& b) { return a.order < b.order; });
  return columns;
}

std::string OVMainPresenter::getColumnTitle(const std::string& id) const {
  const auto found = titleKeys().find(id);
  // An unknown id is logged and serves as its own title.
  if (found == titleKeys().end()) {
    COLUMN_LOG_E("illegal column id. [%s]", id.c_str());
    return id;
  }
  return velmora::console::localizedString(found->second);
}

std::map<std::string, std::string> OVMainPresenter::getDispItemNameDictionary() const {
  std::map<std::string, std::string> names;
  for (const char* id : {"printerName", "port", "occurredNum", "status", "productName", "deviceLocation",
                         "firmVersion", "serialNumber"}) {
    const std::string title = getColumnTitle(id);
    // An empty title gives way to the id, so no name in the dictionary is blank.
    names[id] = title.empty() ? std::string(id) : title;
  }
  return names;
}

// The result points into the caller's vector, so that vector must outlive it and must not be
// resized meanwhile. Null means no item has the id.
const _tagPrinterStatusDispItem* OVMainPresenter::findDispItem(
    const std::string& id, const std::vector<_tagPrinterStatusDispItem>& items) {
  for (const _tagPrinterStatusDispItem& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

bool OVMainPresenter::shouldReorderColumn(const std::string& id) const {
  const std::vector<_tagPrinterStatusDispItem> items = mAppRunTimeInfo.GetPrinterStatusDispItems();
  const _tagPrinterStatusDispItem* item = findDispItem(id, items);
  if (!item) {
    COLUMN_LOG_E("item is not found. id=%s", id.c_str());
    return false;
  }
  return !item->fixedPos;
}

// Gives the moved column the order of the destination and shifts those between by one to close the
// gap. With orders 0 to 4, moving 1 to 3 turns 2 and 3 into 1 and 2; moving 3 to 1 turns 1 and 2
// into 2 and 3. A missing id or a fixed column at either end returns false with nothing stored.
bool OVMainPresenter::statusListColumnOrderDidChange(const std::string& movedId, const std::string& dstId,
                                                     OVMainPresenterPrinterStatusDelegate* delegate) {
  std::vector<_tagPrinterStatusDispItem> items = mAppRunTimeInfo.GetPrinterStatusDispItems();
  _tagPrinterStatusDispItem* moved = nullptr;
  _tagPrinterStatusDispItem* neighbour = nullptr;
  for (_tagPrinterStatusDispItem& item : items) {
    if (!moved && item.id == movedId)
      moved = &item;
    else if (!neighbour && item.id == dstId)
      neighbour = &item;
  }
  if (!moved || !neighbour) {
    COLUMN_LOG_E("does not exist target PRINTER_STATUS_DISPITEM. source itemKey[%s] dest itemKey[%s]",
                 movedId.c_str(), dstId.c_str());
    return false;
  }
  if (moved->fixedPos || neighbour->fixedPos) return false;
  // Both orders are read before the loop, because the loop also changes the neighbour's own order.
  const uint32_t s = moved->order;
  const uint32_t d = neighbour->order;
  for (_tagPrinterStatusDispItem& item : items) {
    if (&item == moved) continue;
    if (s < d && item.order > s && item.order <= d) --item.order;
    if (s >= d && item.order >= d && item.order < s) ++item.order;
  }
  moved->order = d;
  mAppRunTimeInfo.SetPrinterStatusDispItems(items);
  if (delegate) delegate->updatePrinterStatusListHeader(createColumnHeaderInfo());
  return true;
}

// The fraction is dropped, so 120.9 is stored as 120, while -3 and NaN both become 0. The finite
// check comes before the cast, since converting NaN to an integer is undefined.
bool OVMainPresenter::statusListColumnDidResize(const std::string& id, double newWidth) {
  std::vector<_tagPrinterStatusDispItem> items = mAppRunTimeInfo.GetPrinterStatusDispItems();
  auto found = std::find_if(items.begin(), items.end(),
                            [&](const _tagPrinterStatusDispItem& item) { return item.id == id; });
  if (found == items.end()) {
    COLUMN_LOG_E("item is not found. id=%s", id.c_str());
    return false;
  }
  // Toward zero, kept within the stored field (a width is never negative).
  const double width = std::isfinite(newWidth) ? std::clamp(std::trunc(newWidth), 0.0, 100000.0) : 0.0;
  found->width = static_cast<int32_t>(width);
  mAppRunTimeInfo.SetPrinterStatusDispItems(items);
  return true;
}

}  // namespace velmora::console
