/*
 * Compares search results with the managed printers and words the outcome of a search for the
 * operator. RegisteredAlready tests one found printer against the managed list, KeepOnePerPrinter
 * removes repeats from a list of added ones, and SearchOutcomeText turns a result code and counts
 * into localized text. The functions share no state; lists and counts come from the caller.
 */
#include "console/presenters/FoundPrinters.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "CommonUtil/Localizer.h"
#include "MngPrinterListModel/MngSearchPrinterList.h"
#include "console/presenters/Localized.h"
#include "velmora/discovery.h"

namespace velmora::console {
namespace {

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// USB ports are compared by location id, others by port name. Differing port types never match,
// even when the names are equal.
bool SamePort(const CBasePrinterInfo& a, const CBasePrinterInfo& b) {
  if (!SameText(a.PortType(), b.PortType())) return false;
  return SameText(a.PortType(), "usb") ? a.LocationId() == b.LocationId()
                                       : SameText(a.PortName(), b.PortName());
}

std::string Text(const char* key, const std::vector<std::string>& arguments = {}) {
  return commonutil::formatWithObjects(localizedString(key), arguments);
}

std::string NothingAnswered(int searchType, const std::string& address) {
  switch (searchType) {
    case SEARCH_LOCAL_NETWORKS: return Text("IDS_MSG_SEARCH_NONE_NETWORK");
    case SEARCH_IPV4_ADDRESS:
    case SEARCH_IPV6_ADDRESS: return Text("IDS_MSG_SEARCH_NONE_AT", {address});
    case SEARCH_USB: return Text("IDS_MSG_SEARCH_NONE_USB");
    default: return Text("IDS_MSG_SEARCH_NONE_BONJOUR");
  }
}

std::string Found(size_t found, size_t registered) {
  std::string text = Text("IDS_MSG_SEARCH_FOUND", {std::to_string(found)});
  if (registered > 0) text += Text("IDS_MSG_SEARCH_REGISTERED", {std::to_string(registered)});
  return text;
}

}  // namespace

bool RegisteredAlready(const CBasePrinterInfo& found, const CPrinterList& managed) {
  bool seen = false;
  for (uint32_t id : managed.GetPrinterIds()) {
    managed.ReadPrinterInfo(id, [&](const CBasePrinterInfo& printer) {
      // An empty serial number on either side counts as agreeing, so the port alone decides. Two
      // known, different serials mean another device now sits on that port.
      const bool serialsAgree =
          found.SerialNo().empty() || printer.SerialNo().empty() || found.SerialNo() == printer.SerialNo();
      // Recognises a printer that has moved to another port; the serial must be known, or two
      // printers of one model without serials would match.
      const bool sameModelAndSerial = !found.SerialNo().empty() && found.SerialNo() == printer.SerialNo() &&
                                      found.ModelName() == printer.ModelName();
      seen = seen || (SamePort(found, printer) && serialsAgree) || sameModelAndSerial;
    });
    if (seen) return true;
  }
  return false;
}

size_t KeepOnePerPrinter(CPrinterList& added, const CPrinterList& managed) {
  std::vector<CBasePrinterInfo> kept = managed.GetPrinterInfoList();
  std::vector<CBasePrinterInfo> candidates = added.GetPrinterInfoList();
  // The first candidate of a printer is the one kept, so IPv4 entries go to the front: a printer
  // added over both USB and IPv4 keeps its IPv4 entry. Other entries stay in list order.
  std::stable_partition(candidates.begin(), candidates.end(),
                        [](const CBasePrinterInfo& p) { return SameText(p.PortType(), "ipv4"); });
  size_t leftOut = 0;
  for (const CBasePrinterInfo& candidate : candidates) {
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const CBasePrinterInfo& other) {
      return CPrinterList::ComparePrinter(candidate, other) != 0;  // the same MAC address
    });
    if (!known) {
      kept.push_back(candidate);
      continue;
    }
    // Deleting here does not disturb the loop, which walks the candidates vector, not the list
    // itself.
    added.Delete(candidate.PrinterId());
    ++leftOut;
  }
  return leftOut;
}

std::string SearchOutcomeText(int searchType, const std::string& address, int result, size_t found,
                              size_t registered) {
  switch (result) {
    case PD_FOUND: return Found(found, registered);
    case PD_CANCELLED:
      // A stopped search still reports what it found: with 3 printers the found text follows after
      // a space, with 0 only the stopped text appears.
      return Text("IDS_MSG_SEARCH_STOPPED") + (found > 0 ? " " + Found(found, registered) : "");
    case PD_NOT_FOUND: return NothingAnswered(searchType, address);
    case PD_NOT_MANAGEABLE: return Text("IDS_MSG_SEARCH_NOT_MANAGEABLE");
    case PD_BROWSER_UNAVAILABLE: return Text("IDS_MSG_SEARCH_NO_AVAHI");
    case PD_INCOMPLETE: return Found(found, registered) + Text("IDS_MSG_SEARCH_LOST");
    case PD_COMMUNITY_SETTING: return Text("IDS_MSG_SEARCH_COMMUNITY_SETTING");
    case 260:
    case 261: return Text("IDS_MSG_SEARCH_COMMUNITY");
    default: return Text("IDS_MSG_SEARCH_FAILED");
  }
}

}  // namespace velmora::console
