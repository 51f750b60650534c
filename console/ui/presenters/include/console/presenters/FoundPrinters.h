#pragma once
// The register window's found printers against the managed list: which of them are registered
// already, one printer registered once, and what the window says when a search has ended.
#include <cstddef>
#include <string>

#include "PrinterList/PrinterList.h"

namespace velmora::console {

// True when a printer of `managed` is the found one: the same port (a USB printer: the same
// location) whose serial number does not say otherwise, or the same model and serial number on
// another port (a printer found over IPv6 that is managed over IPv4).
bool RegisteredAlready(const CBasePrinterInfo& found, const CPrinterList& managed);

// Leaves out of `added` every printer whose MAC address (known once the checks have asked it) a
// printer of `managed` or another added printer has already, keeping an IPv4 one over another of
// the same printer; the number left out.
size_t KeepOnePerPrinter(CPrinterList& added, const CPrinterList& managed);

// What the register window says once a search of searchType (SEARCH_*) at address has ended with
// result (ISearchResultCb), having found `found` printers of which `registered` are registered
// already.
std::string SearchOutcomeText(int searchType, const std::string& address, int result, size_t found,
                              size_t registered);

}  // namespace velmora::console
