/*
 * Gathers the values of the device information panel for the selected printer, and opens that
 * printer's own web page. The panel's values come from the status model and the printer list and
 * leave in one structure through deviceInfoPanel_. For the web page an address is made from the
 * port, compared with the printer's own address and only then given to the URL launcher; the ways
 * in which no page can be offered end in a message to the delegate. Both tasks begin with the main
 * presenter's selected printer and do nothing without one. The name lookups are replaceable
 * functions with defaults set in the constructor.
 */
#include "console/presenters/OVPrinterInformation.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "CommonUtil/CommonUtil.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVMainPresenter.h"
#include "platform/ui_services.h"
#include "platform/url_launcher.h"

namespace velmora::console {

namespace platform = velmora::platform;

// Needs a loggingInfo_ in scope, so the free functions below cannot use it.
#define INFO_LOG(level, code, ...) VELMORA_LOG_WITH(loggingInfo_, (level), (code), __VA_ARGS__)

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char above 0x7F can have.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The host of an http or https address, without port or brackets; nothing for any other form
// (also one with user information, which could make an address look like another host).
std::optional<std::string> webHostOf(const std::string& url) {
  if (!platform::isWebUrl(url)) return std::nullopt;
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  const std::string schemeText = lower(url.substr(0, scheme));
  if (schemeText != "http" && schemeText != "https") return std::nullopt;
  // Steps over the three characters of the separator: for "http" it stands at 4, so the authority
  // starts at 7. The authority ends at the first slash, question mark or hash, or with the text.
  const size_t start = scheme + 3;
  const size_t end = url.find_first_of("/?#", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  // The colons inside the brackets belong to an IPv6 address, so this form has to be handled
  // before the cut at the first colon below.
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    return lower(authority.substr(1, close - 1));
  }
  // Without a port, find gives npos and substr keeps the whole text; "host:80" gives "host".
  return lower(authority.substr(0, authority.find(':')));
}

// in6_addr has room for either family, 16 bytes against the 4 of IPv4. Only the return values
// count; the bytes are not used.
bool isNumericAddress(const std::string& text) {
  in6_addr buffer{};
  return inet_pton(AF_INET, text.c_str(), &buffer) == 1 || inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

// The numeric addresses of a host name by the platform's lookup, as a Bonjour printer's host target
// is looked up; at most 64, without an IPv6 zone.
std::vector<std::string> platformHostAddresses(const std::string& host) {
  constexpr size_t kMostAddresses = 64;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type keeps getaddrinfo from listing the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return {};
  std::vector<std::string> addresses;
  for (const addrinfo* each = found; each && addresses.size() < kMostAddresses; each = each->ai_next) {
    char text[NI_MAXHOST] = {};
    // An address that cannot be turned into text is left out, and the others are still returned.
    if (getnameinfo(each->ai_addr, each->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
      const std::string numeric = text;
      addresses.push_back(numeric.substr(0, numeric.find('%')));
    }
  }
  freeaddrinfo(found);
  return addresses;
}

// The address part of a port name: "127.0.0.2:41234" -> "127.0.0.2", "[fe80::1]:80" -> "fe80::1".
std::string addressOfPortName(const std::string& portName) {
  if (!portName.empty() && portName.front() == '[') {
    const size_t close = portName.find(']');
    return lower(portName.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  }
  // Exactly one colon separates a host from its port. An IPv6 address without brackets has at
  // least two, so it is kept whole instead of being cut at its first group.
  if (std::count(portName.begin(), portName.end(), ':') == 1)
    return lower(portName.substr(0, portName.find(':')));
  return lower(portName);
}

}  // namespace

OVPrinterInformation::OVPrinterInformation(OVMainPresenter& presenter, CMngPrinterListModel& listModel,
                                           CPrinterStatusTabInfoMngModel& statusModel,
                                           const LoggingInfo* loggingInfo)
    : presenter_(presenter),
      listModel_(listModel),
      statusModel_(statusModel),
      loggingInfo_(loggingInfo),
      remoteUiAddress_([](std::string& address, const std::string& portName, int32_t nicIndex) {
        return CommonUtil::createRemoteUIAddress(address, portName.c_str(), nicIndex);
      }),
      resolveName_([](const std::string& name, std::string& address, std::string& family, uint32_t& scopeId) {
        return CommonUtil::resolveName(name.c_str(), address, family, scopeId);
      }),
      resolveHost_(platformHostAddresses) {}

// Collects everything before the panel is opened. A printer that is no longer in the list ends the
// method with a log line and no panel.
void OVPrinterInformation::showDeviceInfoPanel() {
  uint32_t id = 0;
  if (!presenter_.getSelectedPrinterId(&id)) return;
  CPrinterStatusTabInfoMngModel& model = statusModel_;
  DeviceInfoPanelValues values;
  std::vector<uint32_t> priorities;
  // A printer whose status was not read has no countable status: the panel says it was not read.
  if (!model.StatusWasRead(id)) priorities.push_back(1);
  model.GetCountablePriorityList(id, priorities);
  for (uint32_t priority : priorities) {
    // Set beforehand, so that the detail has a defined icon even if the model supplies none.
    ovc_status::E_Status_Icon_Id icon = ovc_status::NoIcon;
    model.GetStatusIconId(id, priority, icon);
    DeviceInfoDetail detail;
    detail.iconID = static_cast<uint32_t>(icon);
    model.GetPrinterStatusMessage(id, priority, detail.status);
    values.details.push_back(std::move(detail));
  }
  CPrinterList* list = listModel_.GetCurrentPrinterList();
  CBasePrinterInfo printer;
  if (!list || !list->GetPrinterInfo(id, printer)) {
    INFO_LOG(velmora::logger::kDebug, 0, "GetPrinterInfo() failed. printerId[%u]", id);
    return;
  }
  values.printerName = printer.DisplayName();
  values.productName = printer.ModelName();
  values.port = printer.PortName();
  readLocationAndFirmware(model, id, loggingInfo_, values.location, values.firmVersion);
  values.serialNumber = printer.SerialNo();
  if (deviceInfoPanel_) deviceInfoPanel_(values);
}

// The two reads are independent: a failed one is logged and leaves its text empty, so the panel
// still opens with that field blank.
void OVPrinterInformation::readLocationAndFirmware(const CPrinterStatusTabInfoMngModel& model,
                                                   uint32_t printerId, const LoggingInfo* loggingInfo,
                                                   std::string& location, std::string& firmVersion) {
  if (!model.GetDeviceLocation(printerId, &location)) {
    VELMORA_LOG_WITH(loggingInfo, velmora::logger::kError, 0, "failed to get device location. printerId[%u]",
                     printerId);
    location.clear();
  }
  if (!model.GetFirmVersion(printerId, &firmVersion)) {
    VELMORA_LOG_WITH(loggingInfo, velmora::logger::kError, 0, "failed to get firmware version. printerId[%u]",
                     printerId);
    firmVersion.clear();
  }
}

// Goes through the reasons for not opening a page one by one. An id the list does not know is only
// logged; USB and IPv6 ports, a missing address and a page that is not on the printer are reported
// to the delegate. Opening is the last step.
void OVPrinterInformation::launchRemoteUIWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  uint32_t id = 0;
  if (!presenter_.getSelectedPrinterId(&id)) return;
  CPrinterList* list = listModel_.GetCurrentPrinterList();
  std::string portType, portName;
  if (!list || !list->GetPortType(id, portType) || !list->GetPortName(id, portName)) {
    INFO_LOG(velmora::logger::kError, 0, "unknown printer id (%d)", static_cast<int>(id));
    return;
  }
  // Compared in lower case, so the spelling of the port type in the list does not matter.
  if (lower(portType) == "usb") {
    if (delegate) delegate->showMessageDialogWithPresenter(presenter_, kRemoteUiUsbPrinter);
    return;
  }
  if (lower(portType) == "ipv6") {
    if (delegate) delegate->showMessageDialogWithPresenter(presenter_, kRemoteUiIpv6Printer);
    return;
  }
  CBasePrinterInfo printer;
  if (!list->GetPrinterInfo(id, printer)) {
    INFO_LOG(velmora::logger::kError, 0, "failed GetPrinterInfo. id (%d)", static_cast<int>(id));
    return;
  }
  std::string address;
  // 0 means that an address was made. A positive answer is logged with its number, and any answer
  // other than 0 tells the user that there is no page. An empty function counts as answer 1.
  const int answer = remoteUiAddress_ ? remoteUiAddress_(address, printer.PortName(), printer.NicIndex()) : 1;
  if (answer > 0)
    INFO_LOG(velmora::logger::kError, static_cast<uint32_t>(answer), "fail createRemoteUIAddress. (rui=%s)",
             address.c_str());
  if (answer != 0) {
    sayNoPage(delegate);
    return;
  }
  // The address comes from the network: only a web page on the printer itself is opened.
  const std::optional<std::string> own = ownAddressOf(printer);
  if (!own) {
    sayNoPage(delegate);
    return;
  }
  // Compared with the address known from the printer's list entry, not with anything taken from
  // the URL itself.
  if (!isPageOn(address, *own)) {
    INFO_LOG(velmora::logger::kError, 0, "refused web-interface address. (url=%s)", address.c_str());
    sayNoPage(delegate);
    return;
  }
  // A missing launcher counts as a failed opening. The address has passed the check by now, so it
  // is handed to the alert.
  platform::UrlLauncher* urls = platform::uiServices().urls;
  if (!urls || !urls->openUrl(address)) {
    INFO_LOG(velmora::logger::kError, 0, "failed openURL. (url=%s)", address.c_str());
    OVAlert::showPageNotOpened(address);
  }
}

// An empty host resolver brings back the platform lookup. An empty instance resolver is stored as
// it is, and ownAddressOf then finds no address for Bonjour printers.
void OVPrinterInformation::setNameResolvers(NameResolver instances, HostResolver hosts) {
  resolveName_ = std::move(instances);
  resolveHost_ = hosts ? std::move(hosts) : HostResolver(platformHostAddresses);
}

// A Bonjour printer's port name is a name that has to be resolved; for the other types the port
// name holds the address itself. The result is in lower case, as isPageOn expects.
std::optional<std::string> OVPrinterInformation::ownAddressOf(const CBasePrinterInfo& printer) const {
  if (lower(printer.PortType()) != "bonjour") return addressOfPortName(printer.PortName());
  std::string address, family;
  uint32_t scopeId = 0;
  const int resolved = resolveName_ ? resolveName_(printer.PortName(), address, family, scopeId) : 1;
  // A result of 0 is not enough: the family has to be one of these two, otherwise the address is
  // not used.
  if (resolved != 0 || (family != "ipv4" && family != "ipv6")) {
    INFO_LOG(velmora::logger::kError, 0, "fail resolveName. (hostName=%s)", printer.PortName().c_str());
    return std::nullopt;
  }
  return lower(address);
}

// Accepts a page when its host is the printer's address, or a name for which the lookup gives that
// address. An address of any form webHostOf rejects is refused.
bool OVPrinterInformation::isPageOn(const std::string& url, const std::string& ownAddress) const {
  const std::optional<std::string> host = webHostOf(url);
  if (!host) return false;
  const std::string address = host->substr(0, host->find('%'));  // without an IPv6 zone ("%25" in a URL)
  if (address == ownAddress) return true;
  // A numeric host has just been compared and did not match, so only names are worth a lookup.
  if (isNumericAddress(address) || !resolveHost_) return false;
  // One match is enough, since a name can stand for several addresses.
  for (const std::string& resolved : resolveHost_(address))
    if (lower(resolved) == ownAddress) return true;
  return false;
}

void OVPrinterInformation::sayNoPage(OVMainPresenterPrinterStatusDelegate* delegate) const {
  if (delegate) delegate->showMessageDialogWithPresenter(presenter_, kRemoteUiNoPage);
}

}  // namespace velmora::console
