#pragma once
// The main presenter's printer information: the panel of the selected printer (its record, the
// status model's location, firmware and status details) and the printer's own web page.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Logger/LogEntry.h"

class CBasePrinterInfo;
class CMngPrinterListModel;
class CPrinterStatusTabInfoMngModel;

namespace velmora::console {

class OVMainPresenter;
class OVMainPresenterPrinterStatusDelegate;

// One line of the printer information panel.
struct DeviceInfoDetail {
  uint32_t iconID = 6;
  std::string status;
  bool operator==(const DeviceInfoDetail&) const = default;
};

// What the printer information panel shows.
struct DeviceInfoPanelValues {
  std::string printerName, productName, port, location, firmVersion, serialNumber;
  std::vector<DeviceInfoDetail> details;
};

class OVPrinterInformation {
 public:
  // Runs the printer information panel modally.
  using DeviceInfoPanelRunner = std::function<void(const DeviceInfoPanelValues&)>;
  // 0 with the printer's web-interface address, -1 when it has none, 1 on failure.
  using RemoteUiAddressResolver =
      std::function<int(std::string& address, const std::string& portName, int32_t nicIndex)>;
  // A Bonjour service instance or a host name to its first address, as CommonUtil::resolveName:
  // 0 with the address and its family ("ipv4", "ipv6"), -1 when not found, 1 on failure.
  using NameResolver = std::function<int(const std::string& name, std::string& address, std::string& family,
                                         uint32_t& scopeId)>;
  // A host name to its numeric addresses (none when it is not known).
  using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;

  // The models and the logging descriptor are not owned and outlive it. The address comes from
  // CommonUtil::createRemoteUIAddress, a Bonjour instance is resolved by CommonUtil::resolveName
  // and a host name by the platform's lookup, until resolvers are set.
  OVPrinterInformation(OVMainPresenter& presenter, CMngPrinterListModel& listModel,
                       CPrinterStatusTabInfoMngModel& statusModel, const LoggingInfo* loggingInfo);

  void setDeviceInfoPanelRunner(DeviceInfoPanelRunner runner) { deviceInfoPanel_ = std::move(runner); }
  void setRemoteUiAddressResolver(RemoteUiAddressResolver resolver) {
    remoteUiAddress_ = std::move(resolver);
  }
  // Hosts without a resolver of their own are looked up by the platform.
  void setNameResolvers(NameResolver instances, HostResolver hosts = {});

  // The panel of the one selected printer; nothing without exactly one.
  void showDeviceInfoPanel();
  // The one selected printer's web page in the browser, when it is a page on that printer (a
  // Bonjour printer's: on the address its service instance resolves to); USB and IPv6 printers and
  // a printer whose page cannot be opened get the view's typed message.
  void launchRemoteUIWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);

  // The printer's location and firmware version as the status model last read them; each left
  // empty, and logged, when the model has none.
  static void readLocationAndFirmware(const CPrinterStatusTabInfoMngModel& model, uint32_t printerId,
                                      const LoggingInfo* loggingInfo, std::string& location,
                                      std::string& firmVersion);

 private:
  // The printer's own address, to which its page must belong: a Bonjour printer's service
  // instance resolved; nothing (logged) when it does not resolve.
  std::optional<std::string> ownAddressOf(const CBasePrinterInfo& printer) const;
  // Whether the web address is a page on that address: its host is the address or a name of it.
  bool isPageOn(const std::string& url, const std::string& ownAddress) const;
  void sayNoPage(OVMainPresenterPrinterStatusDelegate* delegate) const;

  OVMainPresenter& presenter_;
  CMngPrinterListModel& listModel_;
  CPrinterStatusTabInfoMngModel& statusModel_;
  const LoggingInfo* loggingInfo_;
  DeviceInfoPanelRunner deviceInfoPanel_;
  RemoteUiAddressResolver remoteUiAddress_;
  NameResolver resolveName_;
  HostResolver resolveHost_;
};

}  // namespace velmora::console
