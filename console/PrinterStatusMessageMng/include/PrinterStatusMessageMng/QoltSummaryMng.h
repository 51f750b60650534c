#pragma once
// The summary keywords printers put in their error details, compared ignoring case.

#include <string>

class CQoltSummaryMng {
 public:
  static const std::string m_ink_low;
  static const std::string m_ink_empty;
  static const std::string m_ink_out;
  static const std::string m_ink_out_warning;
  static const std::string m_ink_unknown;
  static const std::string m_maintenance_cartridge_almost_full;
  static const std::string m_maintenance_cartridge_full;
  static const std::string m_paper_empty;
  static const std::string m_paper_jam;

  // True when summary is keyword ignoring case.
  static bool Is(const std::string& summary, const std::string& keyword);
};
