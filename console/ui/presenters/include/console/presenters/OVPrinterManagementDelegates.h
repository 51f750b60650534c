#pragma once
// The protocols between the printer-management presenter and its windows. Every method takes the
// calling presenter first. Windows implement them; presenter tests implement them with recording
// fakes. All methods are called on the main thread unless a comment says otherwise.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::console {

class OVPrinterManagementPresenter;
class OVPrinterManagementUsage;

// One row handed to a window; `macAddr` is filled for management rows only, `status` for
// management rows (the remark) and register rows (registered already).
struct OVPrinterRow {
  std::string printerName;
  std::string port;
  std::string macAddr;
  std::string status;
  bool isSelected = false;
  uint32_t printerID = 0;
  bool operator==(const OVPrinterRow&) const = default;
};

class OVPrinterManagementBasePresenterDelegate {
 public:
  virtual ~OVPrinterManagementBasePresenterDelegate() = default;
  virtual void printerManagementPresenterAddPrinter(OVPrinterManagementPresenter* presenter,
                                                    const OVPrinterRow& row) = 0;
  // May be entered on a worker thread; the window hands the redraw to the main thread.
  virtual void updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter* presenter) = 0;
  virtual void clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter* presenter) = 0;
  // OK may be pressed.
  virtual void printerManagementPresenterIsEnable(OVPrinterManagementPresenter* presenter, bool enable) = 0;
};

class OVPrinterManagementPresenterRegisterDelegate : public OVPrinterManagementBasePresenterDelegate {
 public:
  virtual void printerManagementPresenterIsSearching(OVPrinterManagementPresenter* presenter, bool searching,
                                                     bool selected) = 0;
  // What the last search came to (empty while one runs or before the first).
  virtual void printerManagementPresenterSearchOutcome(OVPrinterManagementPresenter* presenter,
                                                       const std::string& text) = 0;
};

class OVPrinterManagementPresenterDelegate : public OVPrinterManagementBasePresenterDelegate {
 public:
  // type 0 open, 1 save; nullopt when no file was chosen.
  virtual std::optional<std::string> showFileDialogWithPrinterManagementPresenter(
      OVPrinterManagementPresenter* presenter, int type) = 0;
  // True when the operator chose the first (yes) button.
  virtual bool showConfirmationPanelWithPrinterManagementPresenter(OVPrinterManagementPresenter* presenter,
                                                                   int type) = 0;
  virtual void showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter* presenter,
                                                               int type) = 0;
  virtual void updateListViewWithPrinterManagementPresenter(
      OVPrinterManagementPresenter* presenter, const std::vector<uint32_t>* selectedPrinterList) = 0;
  // The register command, as if the operator had pressed it.
  virtual void pushRegisterButton() = 0;
};

class OVPrinterManagementPresenterSettingDelegate {
 public:
  virtual ~OVPrinterManagementPresenterSettingDelegate() = default;
  virtual void setupWithPresenter(OVPrinterManagementPresenter* presenter, const std::string& printerName,
                                  const std::string& serialNumber) = 0;
  virtual void showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter* presenter,
                                                               int type) = 0;
};

// The windows the presenter opens, each run modally; each answers its modal code (management
// window: 1 saved, 2 not; the others: 1 OK, 0 Cancel). The views implement it with Qt dialogs.
class OVPrinterManagementWindows {
 public:
  virtual ~OVPrinterManagementWindows() = default;
  virtual int runManagementWindow(OVPrinterManagementPresenter* presenter) = 0;
  virtual int runRegisterWindow(OVPrinterManagementPresenter* presenter) = 0;
  virtual int runSelectionWindow(OVPrinterManagementPresenter* presenter) = 0;
  virtual int runSettingWindow(OVPrinterManagementPresenter* presenter) = 0;
  // The search option dialog over `communityName`; 1 OK, 0 Cancel.
  virtual int runSearchOptionDialog(std::string* communityName, OVPrinterManagementUsage* usage) = 0;
  // Shows a progress window with `text` while `keepRunning` answers true, the event loop running.
  virtual void runProgressWindow(const std::string& text, const std::function<bool()>& keepRunning) = 0;
};

// Usage counters and analytics events of the panel; the application connects them to its own.
class OVPrinterManagementUsage {
 public:
  virtual ~OVPrinterManagementUsage() = default;
  virtual void count(const std::string& counter) = 0;
  virtual void sendEvent(const std::string& event, const std::map<std::string, std::string>& parameters) = 0;
};

}  // namespace velmora::console
