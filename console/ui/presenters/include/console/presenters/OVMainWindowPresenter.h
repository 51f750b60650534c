#pragma once
// What the main window decides: the command table with its usage counters and analytics screens,
// which commands are available, the status-bar text, the tab switch and the status bar's frame
// arithmetic. The Qt window (views/OVMainWindowController) is its view and forwards every event.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/presenters/OVMainPresenterDelegates.h"
#include "platform/main_thread.h"

namespace velmora::console {

class OVCalibrationTabDelegate;

// The commands of the two tabs that the menus forward to the tabs' views.
enum class OVTabCommand {
  UpdatePrinterList,
  RemoteUI,
  UpdateCalibrationLink,
  MediaListFilter,  // with the filter's tag
  MediaStatus,
  UpdateMediaList,
  Calibration,
  CalibrationMonitor,
};

// A frame with its origin at the bottom left, as the window's areas are laid out.
struct OVFrame {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const OVFrame&) const = default;
};

class OVMainWindowView {
 public:
  virtual ~OVMainWindowView() = default;
  virtual void setTexts(const std::string& windowTitle, const std::string& printerStatusTabTitle,
                        const std::string& calibrationTabTitle) = 0;
  virtual void setToolTips(const std::string& printerManagement, const std::string& printerInfo,
                           const std::string& addPrinter) = 0;
  // The status-bar text; with displayNow the bar is repainted before this returns.
  virtual void setStatusBarMessage(const std::string& message, bool displayNow) = 0;
  // The two tabs' views as their presenters' delegates.
  virtual OVMainPresenterPrinterStatusDelegate* printerStatusDelegate() = 0;
  virtual OVCalibrationTabDelegate* calibrationDelegate() = 0;
  // What the tabs' views do and answer themselves: their set-up (the printer-status view's, then
  // the calibration view's), a tab becoming the selected one, the switch under way (the
  // calibration view's tree then keeps its printer), the availability of their commands (service
  // types: OVCalibrationService), the media filter the calibration view shows, and the commands.
  virtual void setupTabViews() = 0;
  virtual void printerStatusTabSelected() = 0;
  virtual void calibrationTabSelected() = 0;
  virtual void setCalibrationTabChanging(bool changing) = 0;
  virtual bool isAvailableUpdatePrinterList() const = 0;
  virtual bool isAvailableRemoteUI() const = 0;
  virtual bool isAvailableCalibrationServiceType(int serviceType) const = 0;
  virtual int selectedMediaListFilterTag() const = 0;
  virtual void performTabCommand(OVTabCommand command, int tag) = 0;
  virtual int selectedTabIndex() const = 0;
  virtual void selectTab(int index) = 0;  // the view reports the switch through tabWill/DidSelect
  virtual bool applicationHasModalWindow() const = 0;
  // Revalidates the toolbar items (validateToolbarItem) and the menus.
  virtual void updateWindow() = 0;
  virtual void makeKeyAndOrderFront() = 0;
  virtual bool isToolBarVisible() const = 0;
  virtual void setToolBarVisible(bool visible) = 0;
  virtual bool isStatusBarHidden() const = 0;
  virtual void setStatusBarHidden(bool hidden) = 0;
  virtual std::optional<OVFrame> statusBarFrame() const = 0;
  virtual std::optional<OVFrame> mainViewFrame() const = 0;
  virtual void setMainViewFrame(const OVFrame& frame) = 0;
};

class OVMainWindowPresenter : public OVMainPresenterMainWindowDelegate {
 public:
  enum class ToolbarItem { PrinterManagement, PrinterInfo, AddPrinter, Other };
  static constexpr const char* kPrinterStatusTab = "printerStatus";
  static constexpr const char* kCalibrationTab = "calibration";

  explicit OVMainWindowPresenter(OVMainPresenter& presenter);
  ~OVMainWindowPresenter() override;

  // The view made over this presenter; called when it loads (the nib's awakeFromNib).
  void attachView(OVMainWindowView* view);
  void awakeFromNib();
  void setupWindow();
  void setTerminateRequest(std::function<void()> request) { terminateRequest_ = std::move(request); }
  // The termination order ran (perhaps inside a command's modal window): commands end without
  // bringing the window back or reporting.
  void applicationWillTerminate() { terminated_ = true; }
  bool applicationTerminated() const { return terminated_; }

  // Commands.
  void showDeviceInfoPanel();
  void showPrinterManagementPanel(bool addMode);
  void showPrinterManagementPanelIfNeed();
  void showPreferencesPanel();
  void showLicenceAgreement();
  void toggleToolBarShown();
  void toggleStatusBarShown();
  void changeTabView(int index);

  // Availability.
  bool isSelectedPrinterStatusTab() const;
  bool isAvailablePrinterStatus() const;
  bool isAvailablePrinterManagement() const;
  bool isAvailableUpdatePrinterList() const;
  bool isAvailableRemoteUI() const;
  bool isAvailableUpdateCalibLink() const;
  bool isAvailableCalibration() const;
  bool isAvailableUpdateMedia() const;
  bool isAvailableMediaStatus() const;
  bool isAvailableMediaFilter() const;
  bool isAvailableCalibrationMonitor() const;
  bool validateToolbarItem(ToolbarItem item) const;

  // A tab's command from the menus, taken by the tab's view; the media filter's tag shown.
  void performTabCommand(OVTabCommand command, int tag = 0);
  int selectedMediaListFilterTag() const;

  // Events from the view.
  void tabWillSelect();
  void tabDidSelect(const std::string& identifier);
  void windowDidResignKey() { updateControl(); }
  // The window is active again (a runner, monitor or dialog has gone): every command surface
  // re-evaluates what it offers, as a window update does.
  void windowDidBecomeKey();
  void windowWillClose();
  void updateControl();

  // Where the tabs' commands report: ("count", counter) or ("screen", analytics screen).
  void reportUsage(const std::string& kind, const std::string& name);

  // Stores the status-bar text; with needsDisplay the bar is redrawn before this returns.
  void showStatusBarMessage(const std::string& message, bool needsDisplay);
  // OVMainPresenterMainWindowDelegate
  void showStatusBarMessageWithPresenter(OVMainPresenter&, const std::string& message,
                                         bool needsDisplay) override {
    showStatusBarMessage(message, needsDisplay);
  }

  bool visibleToolBar() const { return visibleToolBar_; }
  bool visibleStatusBar() const { return visibleStatusBar_; }
  bool modalProcessing() const { return modalProcessing_; }
  const std::string& statusBarMessage() const { return statusBarMessage_; }
  OVMainPresenter& presenter() const { return presenter_; }
  OVMainPresenterPrinterStatusDelegate* printerStatusDelegate() const {
    return view_->printerStatusDelegate();
  }

  // The main view's frame after the status bar's hidden state flipped (wasHidden: before the flip).
  static OVFrame mainViewFrameAfterToggle(const OVFrame& mainView, const OVFrame& statusBar, bool wasHidden);

 private:
  void finishCommand(const char* counter, const char* screen);
  bool calibrationServiceAvailable(int serviceType) const;

  OVMainPresenter& presenter_;
  OVMainWindowView* view_ = nullptr;
  std::function<void()> terminateRequest_;
  std::string statusBarMessage_;
  bool terminated_ = false;
  bool visibleToolBar_ = true;
  bool visibleStatusBar_ = true;
  bool availablePrinterManagement_ = false;
  bool availablePrinterStatus_ = false;
  bool modalProcessing_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::shared_ptr<void> updateControlObserver_;
  velmora::platform::CoalescedMainThreadCall updateControlCall_;
};

}  // namespace velmora::console
