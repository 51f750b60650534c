#pragma once
// What the main presenter hands its views, and the protocols the printer-status view and the main
// window implement. Every method is called on the main thread with the presenter first.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::console {

class OVMainPresenter;

// One row of the printer-status list.
struct PrinterStatusRow {
  uint32_t printerID = 0;
  int iconID = 6;  // ovc_status::NoIcon until the first answer
  std::string printerName;
  std::string port;
  std::optional<uint32_t> occurredNum;  // none until the printer's status is read
  std::string status;                   // lines separated by "\n"
  std::string productName;
  std::string deviceLocation;
  std::string firmVersion;
  std::string serialNumber;

  bool operator==(const PrinterStatusRow&) const = default;
};

// The part of a row a status answer changes.
struct PrinterStatusUpdate {
  uint32_t printerID = 0;
  int iconID = 6;
  std::optional<uint32_t> occurredNum;  // none when the status is being read or could not be read
  std::string status;
  std::string deviceLocation;
  std::string firmVersion;

  bool operator==(const PrinterStatusUpdate&) const = default;

  // Writes the entries the answer changes into the row.
  void applyTo(PrinterStatusRow& row) const {
    row.iconID = iconID;
    row.occurredNum = occurredNum;
    row.status = status;
    row.deviceLocation = deviceLocation;
    row.firmVersion = firmVersion;
  }
};

// One column of the printer-status list, as the view builds it.
struct ColumnHeaderInfo {
  std::string id;
  std::string name;
  int size = 0;
  int order = 0;

  bool operator==(const ColumnHeaderInfo&) const = default;
};

// The typed messages of the printer's web-interface command.
enum OVRemoteUiMessage : int {
  kRemoteUiUsbPrinter = 0,
  kRemoteUiIpv6Printer = 1,
  kRemoteUiNoPage = 2,  // the printer has no administration page
};

class OVMainPresenterPrinterStatusDelegate {
 public:
  virtual ~OVMainPresenterPrinterStatusDelegate() = default;
  virtual void removeAllItemsWithPresenter(OVMainPresenter& presenter) = 0;
  // Every row takes the look of a printer being read (`reading`, whose printerID is not used).
  virtual void clearPrinterStatusItemsWithPresenter(OVMainPresenter& presenter,
                                                    const PrinterStatusUpdate& reading) = 0;
  virtual void clearSummaryMessageWithPresenter(OVMainPresenter& presenter) = 0;
  virtual void updateSummaryMessageWithPresenter(OVMainPresenter& presenter, const std::string& message) = 0;
  virtual void mainPresenterAddPrinter(OVMainPresenter& presenter, const PrinterStatusRow& row) = 0;
  virtual void redrawPrinterStatusTabWithPresenter(OVMainPresenter& presenter) = 0;
  virtual void updatePrinterStatusWithPresenter(OVMainPresenter& presenter,
                                                const PrinterStatusUpdate& info) = 0;
  // The critical "could not get the status" message.
  virtual void showMessageDialogWithPresenter(OVMainPresenter& presenter) = 0;
  // The typed web-interface messages (OVRemoteUiMessage).
  virtual void showMessageDialogWithPresenter(OVMainPresenter& presenter, int type) = 0;
  virtual void updatePrinterStatusListHeader(const std::vector<ColumnHeaderInfo>& columns) = 0;
};

class OVMainPresenterMainWindowDelegate {
 public:
  virtual ~OVMainPresenterMainWindowDelegate() = default;
  virtual void showStatusBarMessageWithPresenter(OVMainPresenter& presenter, const std::string& message,
                                                 bool needsDisplay) = 0;
};

}  // namespace velmora::console
