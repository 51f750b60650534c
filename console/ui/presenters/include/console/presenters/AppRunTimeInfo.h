#pragma once
// What the console keeps for its run: the status list's column items, always sorted by order.
#include <vector>

#include "AppSpec/AppSpec.h"

namespace velmora::console {

class CAppRunTimeInfo {
 public:
  // Stores a copy sorted by order value ascending; equal orders keep their given order.
  void SetPrinterStatusDispItems(const std::vector<_tagPrinterStatusDispItem>& items);
  std::vector<_tagPrinterStatusDispItem> GetPrinterStatusDispItems() const;

 private:
  std::vector<_tagPrinterStatusDispItem> items_;
};

}  // namespace velmora::console
