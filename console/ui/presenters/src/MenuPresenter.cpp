/*
 * Describes the application's menus as a fixed table and connects its entries to the main window.
 * The table supplies title keys, commands and tags; titles are localized on request, state() works
 * out how an item appears at that moment, and perform() carries out its command. Nearly all state
 * is read from the window presenter each time, so a new command needs a table entry and a case in
 * both switches. Application-level actions such as hiding and quitting go to the view, which may
 * be absent.
 */
#include "console/presenters/MenuPresenter.h"

#include <set>

#include "AlmCounter/AlmAdmin.h"
#include "CommonUtil/Localizer.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/OVMainWindowPresenter.h"

namespace velmora::console {

namespace {

using C = MenuCommand;

// A null menu title stands for the bundle name. The tag tells apart entries that share a command:
// SelectTab uses 0 and 1, MediaListFilter 0 to 2, and state() and perform() both depend on these
// values.
std::vector<MenuSpec> makeMenus() {
  return {
      {MenuPresenter::kMenuAppTag,
       nullptr,
       'o',
       {{C::About, "IDM_ABOUT_M", 0, false, true, "aboutMenuItem", 'a'},
        {C::Separator},
        {C::Preferences, "IDM_PREFERENCES_M", 0, false, false, "preferencesMenuItem", 'p'},
        {C::Separator},
        {C::Hide, "IDM_HIDE_M", 0, false, true, "hideMenuItem", 'h'},
        {C::Separator},
        {C::Quit, "IDM_QUIT_M", 0, false, false, "quitMenuItem", 'q'}}},
      {MenuPresenter::kMenuFileTag,
       "POPUP0_POPUP_0",
       'f',
       {{C::DeviceInfo, "IDM_DEVICEINFO", 0, false, false, "deviceInfoMenuItem", 'i'},
        {C::PrinterManagement, "IDM_MNG_PRINTER", 0, false, false, "printerManagementMenuItem", 'm'}}},
      {MenuPresenter::kMenuDisplayTag,
       "IDM_VIEW_M",
       'v',
       {{C::ToggleToolBar, "ID_VIEW_TOOLBAR", 0, false, false, "toolBarMenuItem", 't'},
        {C::ToggleStatusBar, "ID_VIEW_STATUS_BAR", 0, false, false, "statusBarMenuItem", 'b'},
        {C::Separator},
        {C::UpdatePrinterList, "IDM_UPDATE_PRNSTATUS", 0, false, false, "updatePrinterListMenuItem", 'u'},
        {C::UpdateCalibrationLink, "IDM_UPDATE_CALIBLINK", 0, false, false, "updateCalibrationLinkMenuItem",
         'l'},
        {C::Separator},
        {C::SelectTab, "IDM_TAB_PRINTERSTATUS", 0, false, false, "printerStatusMenuItem", 'p'},
        {C::SelectTab, "IDM_TAB_CALIBRATION", 1, false, false, "calibrationMenuItem", 'c'},
        {C::Separator},
        {C::MediaListFilter, "IDM_MEDIA_CALIBRATED", 0, true, false, "mediaFilterCalibratedMenuItem", 'c'},
        {C::MediaListFilter, "IDM_MEDIA_ALL", 1, true, false, "mediaFilterAllMenuItem", 'a'},
        {C::MediaListFilter, "IDM_MEDIA_CUSTOM", 2, true, false, "mediaFilterCustomMenuItem", 'u'},
        {C::MediaStatus, "IDM_MEDIA_STATUS", 0, false, false, "mediaStatusMenuItem", 's'},
        {C::UpdateMediaList, "IDM_UPDATE_MEDIA_LIST", 0, false, false, "updateMediaListMenuItem", 'd'}}},
      {MenuPresenter::kMenuExecuteTag,
       "POPUP0_POPUP_2",
       'e',
       {{C::RemoteUI, "IDM_REMOTEUI", 0, false, false, "remoteUIMenuItem", 'w'},
        {C::Calibration, "IDM_CALIBRATION", 0, false, false, "calibrationExecuteMenuItem", 'c'},
        {C::CalibrationMonitor, "IDM_CALIBRATION_MONITOR", 0, false, false, "calibrationMonitorMenuItem",
         'm'}}},
      {MenuPresenter::kMenuHelpTag,
       "IDM_HELP_M",
       'h',
       {{C::OnlineHelp, "IDM_HELP", 0, false, false, "onlineHelpMenuItem", 'o'},
        {C::LicenceAgreement, "IDM_PRIVACY_POLICY", 0, false, false, "licenceAgreementMenuItem", 'u'}}},
  };
}

}  // namespace

// The window presenter is held by reference and has to outlive this object.
MenuPresenter::MenuPresenter(OVMainWindowPresenter& window, std::string bundleName)
    : window_(window), bundleName_(std::move(bundleName)) {}

const std::vector<MenuSpec>& MenuPresenter::menus() {
  // Built once, on the first call, and shared by all presenters, so references to its entries stay
  // valid. Anything that varies at run time belongs in state().
  static const std::vector<MenuSpec> all = makeMenus();
  return all;
}

std::vector<std::string> MenuPresenter::titleKeys() {
  // The filter submenu's title is not part of the table, so its key is added by hand and must
  // match the one in filterSubmenuTitle. The set removes duplicates and returns the keys sorted.
  std::set<std::string> keys{"POPUP1_POPUP_1"};
  for (const MenuSpec& menu : menus()) {
    if (menu.titleKey) keys.insert(menu.titleKey);
    for (const MenuItemSpec& item : menu.items)
      if (item.titleKey) keys.insert(item.titleKey);
  }
  return {keys.begin(), keys.end()};
}

std::string MenuPresenter::menuTitle(const MenuSpec& menu) const {
  return menu.titleKey ? velmora::console::localizedString(menu.titleKey) : bundleName_;
}

// Entries without a key, such as separators, get an empty title. Where the title is a format, the
// bundle name is filled into the localized text.
std::string MenuPresenter::itemTitle(const MenuItemSpec& item) const {
  if (!item.titleKey) return {};
  const std::string text = velmora::console::localizedString(item.titleKey);
  return item.titleIsBundleFormat ? velmora::commonutil::formatWithObjects(text, {bundleName_}) : text;
}

std::string MenuPresenter::filterSubmenuTitle() const {
  return velmora::console::localizedString("POPUP1_POPUP_1");
}

void MenuPresenter::menuWillOpen() { window_.updateControl(); }

// Starts from the default state and sets only what the command calls for, so a command with no
// assignment below keeps the defaults.
MenuItemState MenuPresenter::state(const MenuItemSpec& item) const {
  MenuItemState s;
  switch (item.command) {
    case C::Separator: s.enabled = false; break;
    case C::Preferences: s.enabled = !window_.modalProcessing(); break;
    case C::DeviceInfo: s.enabled = window_.isAvailablePrinterStatus(); break;
    case C::PrinterManagement: s.enabled = window_.isAvailablePrinterManagement(); break;
    case C::ToggleToolBar:
      s.checkable = true;
      s.checked = window_.visibleToolBar();
      break;
    case C::ToggleStatusBar:
      s.checkable = true;
      s.checked = window_.visibleStatusBar();
      break;
    case C::UpdatePrinterList: s.enabled = window_.isAvailableUpdatePrinterList(); break;
    case C::UpdateCalibrationLink: s.enabled = window_.isAvailableUpdateCalibLink(); break;
    case C::SelectTab:
      s.checkable = true;
      // One question serves both tabs. With the printer status tab selected, tag 0 compares true
      // with true and is checked, while tag 1 compares true with false and is not; with the other
      // tab selected it is the reverse.
      s.checked = window_.isSelectedPrinterStatusTab() == (item.tag == 0);
      break;
    case C::MediaListFilter:
      s.checkable = true;
      s.enabled = window_.isAvailableMediaFilter();
      // The check mark follows the window's current filter even while the item is disabled.
      s.checked = item.tag == window_.selectedMediaListFilterTag();
      break;
    case C::MediaStatus: s.enabled = window_.isAvailableMediaStatus(); break;
    case C::UpdateMediaList: s.enabled = window_.isAvailableUpdateMedia(); break;
    case C::RemoteUI: s.enabled = window_.isAvailableRemoteUI(); break;
    case C::Calibration: s.enabled = window_.isAvailableCalibration(); break;
    case C::CalibrationMonitor: s.enabled = window_.isAvailableCalibrationMonitor(); break;
    // This is the one command that changes visibility rather than being greyed out.
    case C::LicenceAgreement: s.visible = visibleMenuLicenceAgreement_; break;
    // Listed without an action instead of using a default label, so that a compiler can warn about
    // a command that has no case.
    case C::About:
    case C::Hide:
    case C::Quit:
    case C::OnlineHelp: break;
  }
  return s;
}

// The enabled state is not tested again here, so callers should offer only items that state()
// allows. Actions that need the view do nothing when there is none.
void MenuPresenter::perform(const MenuItemSpec& item) {
  switch (item.command) {
    case C::Separator: break;
    case C::About:
      if (view_) view_->showAboutPanel();
      // Tested after the panel call, so no screen event is sent if the application has been
      // terminated by then.
      if (!window_.applicationTerminated()) OVAnalyticsFacade::SendScreen("VersionInfo");
      break;
    case C::Preferences: window_.showPreferencesPanel(); break;
    case C::Hide:
      if (view_) view_->hideApplication();
      break;
    case C::Quit:
      if (view_) view_->requestTerminate();
      break;
    case C::DeviceInfo: window_.showDeviceInfoPanel(); break;
    case C::PrinterManagement:
      window_.showPrinterManagementPanel(false);  // a menu item never opens the add mode
      break;
    case C::ToggleToolBar: window_.toggleToolBarShown(); break;
    case C::ToggleStatusBar: window_.toggleStatusBarShown(); break;
    // The tag is the tab number: 0 for printer status, 1 for calibration.
    case C::SelectTab: window_.changeTabView(item.tag); break;
    case C::UpdatePrinterList: window_.performTabCommand(OVTabCommand::UpdatePrinterList); break;
    case C::RemoteUI: window_.performTabCommand(OVTabCommand::RemoteUI); break;
    case C::UpdateCalibrationLink: window_.performTabCommand(OVTabCommand::UpdateCalibrationLink); break;
    // The only tab command that passes the tag on, since its three items differ in nothing else
    // the tab could use.
    case C::MediaListFilter: window_.performTabCommand(OVTabCommand::MediaListFilter, item.tag); break;
    case C::MediaStatus: window_.performTabCommand(OVTabCommand::MediaStatus); break;
    case C::UpdateMediaList: window_.performTabCommand(OVTabCommand::UpdateMediaList); break;
    case C::Calibration: window_.performTabCommand(OVTabCommand::Calibration); break;
    case C::CalibrationMonitor: window_.performTabCommand(OVTabCommand::CalibrationMonitor); break;
    case C::OnlineHelp:
      window_.presenter().launchWebManual();
      CAlmAdmin::GetInstance()->CountUp("OpenWebManualFM");
      OVAnalyticsFacade::sendEventHelp1Count();
      break;
    case C::LicenceAgreement: window_.showLicenceAgreement(); break;
  }
}

}  // namespace velmora::console
