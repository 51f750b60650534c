/*
 * Holds the summary keywords a printer status can carry and tells whether a summary equals one of
 * them. strcasecmp compares the whole text without regard to case, so "inkout" matches "InkOut",
 * while "InkOutWarning" does not match it.
 */
#include "PrinterStatusMessageMng/QoltSummaryMng.h"

#include <strings.h>

const std::string CQoltSummaryMng::m_ink_low = "InkLow";
const std::string CQoltSummaryMng::m_ink_empty = "InkEmpty";
const std::string CQoltSummaryMng::m_ink_out = "InkOut";
const std::string CQoltSummaryMng::m_ink_out_warning = "InkOutWarning";
const std::string CQoltSummaryMng::m_ink_unknown = "InkUnknown";
const std::string CQoltSummaryMng::m_maintenance_cartridge_almost_full = "MaintenanceCartridgeAlmostFull";
const std::string CQoltSummaryMng::m_maintenance_cartridge_full = "MaintenanceCartridgeFull";
const std::string CQoltSummaryMng::m_paper_empty = "PaperEmpty";
const std::string CQoltSummaryMng::m_paper_jam = "PaperJam";

bool CQoltSummaryMng::Is(const std::string& summary, const std::string& keyword) {
  return strcasecmp(summary.c_str(), keyword.c_str()) == 0;
}
