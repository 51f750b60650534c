/*
 * Decides what the main window shows and which of its commands are enabled, with the widgets
 * behind the view interface and the printer work behind the main presenter. Commands that open a
 * panel go to the main presenter and end in finishCommand, which raises the window, records the
 * use and refreshes. updateControl is the centre: it stores the modal and communication state in
 * flags, which the toolbar check reads, and then has the view redraw. It runs directly after
 * commands and tab changes, or through the OV_UPDATE_CONTROL notification. Attach the view before
 * awakeFromNib and setupWindow, because setupWindow does nothing without one.
 */
#include "console/presenters/OVMainWindowPresenter.h"

#include "AlmCounter/AlmAdmin.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVMainPresenter.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"

namespace velmora::console {

OVMainWindowPresenter::OVMainWindowPresenter(OVMainPresenter& presenter) : presenter_(presenter) {}

// The observer goes first, while the members its callback uses still exist.
OVMainWindowPresenter::~OVMainWindowPresenter() { updateControlObserver_.reset(); }

void OVMainWindowPresenter::attachView(OVMainWindowView* view) { view_ = view; }

void OVMainWindowPresenter::awakeFromNib() {
  // Both bars count as shown from the start, even when no view is attached yet.
  visibleToolBar_ = true;
  visibleStatusBar_ = true;
  if (!view_) return;
  view_->setTexts(velmora::console::localizedString("IDR_MAINFRAME"),
                  velmora::console::localizedString("IDM_TAB_PRINTERSTATUS"),
                  velmora::console::localizedString("IDM_TAB_CALIBRATION"));
  statusBarMessage_.clear();
  view_->setStatusBarMessage(statusBarMessage_, false);
  view_->setToolTips(velmora::console::localizedString("IDS_MSG_OV111"),
                     velmora::console::localizedString("IDS_MSG_OV112"),
                     velmora::console::localizedString("IDS_MSG_OV200"));
}

void OVMainWindowPresenter::setupWindow() {
  if (!view_) return;
  view_->setupTabViews();
  // Posted from model workers too: the update is handed to the main thread and not waited for, so a
  // worker never blocks on a main thread that may itself be waiting for that worker to end. Every
  // printer's answer posts one and an update asks every printer: those posted while one is queued
  // are served by it.
  std::weak_ptr<const void> owner = alive_;
  // The callback holds only a weak reference to alive_, so registering it does not lengthen that
  // object's life.
  updateControlObserver_ = velmora::platform::NotificationCenter::defaultCenter().addObserver(
      "OV_UPDATE_CONTROL",
      [this, owner](const void*) { updateControlCall_.request(owner, [this] { updateControl(); }); });
  // Index 0 is the printer status tab, the same number isSelectedPrinterStatusTab tests. The
  // direct update after it sets the first state without waiting for a notification.
  view_->selectTab(0);
  updateControl();
}

// Goes through the notification instead of calling updateControl, so that it can share an update
// that is already queued.
void OVMainWindowPresenter::windowDidBecomeKey() {
  velmora::platform::NotificationCenter::defaultCenter().post("OV_UPDATE_CONTROL");
}

// Common end of the commands that open something. Either name may be null and is then not
// recorded: the licence command passes two nulls and only raises the window and refreshes.
void OVMainWindowPresenter::finishCommand(const char* counter, const char* screen) {
  // Once terminated_ is set, nothing is raised, counted or refreshed, even if a panel returns
  // afterwards.
  if (terminated_) return;
  if (view_) view_->makeKeyAndOrderFront();
  if (counter) CAlmAdmin::GetInstance()->CountUp(counter);
  if (screen) OVAnalyticsFacade::SendScreen(screen);
  updateControl();
}

void OVMainWindowPresenter::showDeviceInfoPanel() {
  presenter_.showDeviceInfoPanel();
  finishCommand("DeviceInfoTB", "PrinterInfo");
}

void OVMainWindowPresenter::showPrinterManagementPanel(bool addMode) {
  if (view_)
    presenter_.showPrinterManagementPanelWithPrinterStatusDelegate(view_->printerStatusDelegate(),
                                                                   view_->calibrationDelegate(), addMode);
  finishCommand(addMode ? "PrinterAddTB" : "PrinterManageTB", addMode ? "PrinterAdd" : "PrinterMng");
}

// Passes no names on, because this call does not learn whether the panel was opened at all.
void OVMainWindowPresenter::showPrinterManagementPanelIfNeed() {
  if (view_)
    presenter_.showPrinterManagementPanelIfPrinterUnregistered(view_->printerStatusDelegate(),
                                                               view_->calibrationDelegate());
  finishCommand(nullptr, nullptr);
}

void OVMainWindowPresenter::showPreferencesPanel() {
  if (view_) presenter_.showPreferencesPanelWithPrinterStatusDelegate(view_->printerStatusDelegate());
  finishCommand("EnvSettingFM", "AppSet");
}

void OVMainWindowPresenter::showLicenceAgreement() {
  presenter_.openLicenceAgreement();
  finishCommand(nullptr, nullptr);
}

void OVMainWindowPresenter::toggleToolBarShown() {
  if (!view_) return;
  // Kept in step with what is shown, so the View menu's check marks and the shut-down counters
  // tell the truth.
  visibleToolBar_ = !view_->isToolBarVisible();
  view_->setToolBarVisible(visibleToolBar_);
}

// The bar's height is taken from or given back to the main view at its origin side, so the edge at
// y + height stays in place. With y 0, height 600 and a hidden bar of 22, showing the bar gives y
// 22 and height 578: both end at 600.
OVFrame OVMainWindowPresenter::mainViewFrameAfterToggle(const OVFrame& mainView, const OVFrame& statusBar,
                                                        bool wasHidden) {
  OVFrame frame = mainView;
  if (wasHidden) {
    frame.y += statusBar.height;
    frame.height -= statusBar.height;
  } else {
    frame.y -= statusBar.height;
    frame.height += statusBar.height;
  }
  return frame;
}

void OVMainWindowPresenter::toggleStatusBarShown() {
  if (!view_) return;
  // Both frames are read before the bar is switched, so the new frame is worked out from the old
  // layout.
  const OVFrame statusBar = view_->statusBarFrame().value_or(OVFrame{});
  const OVFrame mainView = view_->mainViewFrame().value_or(OVFrame{});
  const bool wasHidden = view_->isStatusBarHidden();
  view_->setStatusBarHidden(!wasHidden);
  // The bar's former hidden state is its new visible state.
  visibleStatusBar_ = wasHidden;
  view_->setMainViewFrame(mainViewFrameAfterToggle(mainView, statusBar, wasHidden));
  updateControl();
}

void OVMainWindowPresenter::changeTabView(int index) {
  if (view_) view_->selectTab(index);
  updateControl();
}

// False without a view as well, so a false answer alone does not mean the calibration tab. Callers
// that need that tab test view_ too.
bool OVMainWindowPresenter::isSelectedPrinterStatusTab() const {
  return view_ && view_->selectedTabIndex() == 0;
}

// The modal state is the one stored by the last updateControl, while communication and selection
// are asked for at the time of the call.
bool OVMainWindowPresenter::isAvailablePrinterStatus() const {
  return !modalProcessing_ && !presenter_.isCommunicating() && presenter_.isSelectedPrinter();
}

bool OVMainWindowPresenter::isAvailablePrinterManagement() const {
  return !modalProcessing_ && !presenter_.isCommunicating();
}

// view_ needs no test of its own here: the tab check is false without a view, and the && stops
// there.
bool OVMainWindowPresenter::isAvailableUpdatePrinterList() const {
  return isSelectedPrinterStatusTab() && !modalProcessing_ && view_->isAvailableUpdatePrinterList();
}

bool OVMainWindowPresenter::isAvailableRemoteUI() const {
  return isSelectedPrinterStatusTab() && !modalProcessing_ && view_->isAvailableRemoteUI();
}

// Common gate of the calibration commands, which differ only in the service type. Any tab other
// than index 0 passes the tab test, and the view is asked last.
bool OVMainWindowPresenter::calibrationServiceAvailable(int serviceType) const {
  return view_ && !isSelectedPrinterStatusTab() && !modalProcessing_ &&
         view_->isAvailableCalibrationServiceType(serviceType);
}

bool OVMainWindowPresenter::isAvailableUpdateCalibLink() const {
  return calibrationServiceAvailable(kServiceUpdateCalibLink);
}

bool OVMainWindowPresenter::isAvailableCalibration() const {
  return calibrationServiceAvailable(kServiceCalibration);
}

bool OVMainWindowPresenter::isAvailableUpdateMedia() const {
  return calibrationServiceAvailable(kServiceUpdateMedia);
}

bool OVMainWindowPresenter::isAvailableMediaStatus() const {
  return calibrationServiceAvailable(kServiceMediaStatus);
}

// Depends on the tab and the modal state alone; no service type is asked about.
bool OVMainWindowPresenter::isAvailableMediaFilter() const {
  return view_ && !isSelectedPrinterStatusTab() && !modalProcessing_;
}

bool OVMainWindowPresenter::isAvailableCalibrationMonitor() const {
  return view_ && !isSelectedPrinterStatusTab() && !modalProcessing_;
}

// Answers from the flags stored by updateControl, so a change of state reaches the toolbar only
// after the next update. Items without a flag are disabled.
bool OVMainWindowPresenter::validateToolbarItem(ToolbarItem item) const {
  switch (item) {
    case ToolbarItem::PrinterManagement:
    case ToolbarItem::AddPrinter: return availablePrinterManagement_;
    case ToolbarItem::PrinterInfo: return availablePrinterStatus_;
    case ToolbarItem::Other: break;
  }
  return false;
}

// Marks the tab as changing until tabDidSelect takes the mark away, so the two calls belong
// together.
void OVMainWindowPresenter::tabWillSelect() {
  if (view_) view_->setCalibrationTabChanging(true);
}

// An unknown identifier runs no tab handler and sends no screen, but still ends the change and
// refreshes.
void OVMainWindowPresenter::tabDidSelect(const std::string& identifier) {
  if (!view_) return;
  if (identifier == kPrinterStatusTab) {
    view_->printerStatusTabSelected();
    OVAnalyticsFacade::SendScreen("Main_PrinterStatus");
  } else if (identifier == kCalibrationTab) {
    view_->calibrationTabSelected();
    OVAnalyticsFacade::SendScreen("Main_Calibration");
  }
  // Cleared only after the tab's own handler, which therefore still runs with the change marked.
  view_->setCalibrationTabChanging(false);
  updateControl();
}

void OVMainWindowPresenter::windowWillClose() {
  if (terminateRequest_) terminateRequest_();
}

// The order matters: messages first, then the modal state, then the flags derived from it, and the
// redraw last so that it finds them up to date.
void OVMainWindowPresenter::updateControl() {
  if (!view_) return;
  if (presenter_.isDispFinishProgressMsg()) {
    presenter_.dispFinishProgressMsg(this);
    presenter_.setDispFinishMsg(true);
  }
  presenter_.statusBarMessage(this);
  // Read once per update and kept, so that the flags below and the isAvailable methods work from
  // the same value.
  modalProcessing_ = view_->applicationHasModalWindow();
  if (modalProcessing_) {
    availablePrinterManagement_ = false;
    availablePrinterStatus_ = false;
  } else {
    // Idle with no printer selected leaves management enabled and status disabled; communication
    // disables both.
    availablePrinterManagement_ = !presenter_.isCommunicating();
    availablePrinterStatus_ = !presenter_.isCommunicating() && presenter_.isSelectedPrinter();
  }
  view_->updateWindow();
}

// Any kind other than these two is ignored.
void OVMainWindowPresenter::reportUsage(const std::string& kind, const std::string& name) {
  if (kind == "count") CAlmAdmin::GetInstance()->CountUp(name.c_str());
  if (kind == "screen") OVAnalyticsFacade::SendScreen(name);
}

void OVMainWindowPresenter::performTabCommand(OVTabCommand command, int tag) {
  if (view_) view_->performTabCommand(command, tag);
}

int OVMainWindowPresenter::selectedMediaListFilterTag() const {
  return view_ ? view_->selectedMediaListFilterTag() : 0;
}

void OVMainWindowPresenter::showStatusBarMessage(const std::string& message, bool needsDisplay) {
  // Stored even when there is no view to show it.
  statusBarMessage_ = message;
  if (view_) view_->setStatusBarMessage(message, needsDisplay);
}

}  // namespace velmora::console
