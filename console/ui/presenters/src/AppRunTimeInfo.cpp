/*
 * Keeps the status list's display items sorted by their order value; the stable sort leaves items
 * of equal order in the caller's sequence, and readers receive a copy.
 */
#include "console/presenters/AppRunTimeInfo.h"

#include <algorithm>

namespace velmora::console {

void CAppRunTimeInfo::SetPrinterStatusDispItems(const std::vector<_tagPrinterStatusDispItem>& items) {
  items_ = items;
  std::stable_sort(items_.begin(), items_.end(),
                   [](const _tagPrinterStatusDispItem& a, const _tagPrinterStatusDispItem& b) {
                     return a.order < b.order;
                   });
}

std::vector<_tagPrinterStatusDispItem> CAppRunTimeInfo::GetPrinterStatusDispItems() const { return items_; }

}  // namespace velmora::console
