/*
 * Matches and joins the comma-separated service names of a printer record and shortens its display
 * name.
 */
#include "PrinterList/BasePrinterInfo.h"

#include <strings.h>

#include <vector>

#include "CommonUtil/CommonUtil.h"

namespace {

constexpr size_t kMaxDisplayNameUnits = 255;

}  // namespace

bool CBasePrinterInfo::IsSupportTargetService(const char* service) const {
  if (!service) return false;
  std::vector<std::string> names;
  CommonUtil::split(m_supportQoltService, ',', names);
  for (const std::string& name : names)
    if (strcasecmp(name.c_str(), service) == 0) return true;
  return false;
}

// A null entry keeps its place as an empty name: "a", null, "b" gives "a,,b". A null array or a
// count of 0 empties the list.
void CBasePrinterInfo::SetSupportQoltService(const char* const* names, unsigned count) {
  std::string joined;
  for (unsigned i = 0; names && i < count; ++i) {
    if (i != 0) joined += ',';
    if (names[i]) joined += names[i];
  }
  m_supportQoltService = joined;
}

void CBasePrinterInfo::SetDisplayName(const std::string& text) {
  m_displayName = velmora::commonutil::cutToUtf16Units(text, kMaxDisplayNameUnits);
}
