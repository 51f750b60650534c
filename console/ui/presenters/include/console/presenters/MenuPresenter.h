#pragma once
// The console's menu bar: the five menus by tag, their items with title keys, the forwarding of
// every command to the main window, its tab views or the main presenter, and the enabled and
// check-mark state of each item, recomputed whenever a menu opens.
#include <string>
#include <vector>

namespace velmora::console {

class OVMainWindowPresenter;

enum class MenuCommand {
  Separator,
  About,
  Preferences,
  Hide,
  Quit,
  DeviceInfo,
  PrinterManagement,
  ToggleToolBar,
  ToggleStatusBar,
  UpdatePrinterList,
  UpdateCalibrationLink,
  SelectTab,        // tag: tab index
  MediaListFilter,  // tag: the calibration tab's filter value
  MediaStatus,
  UpdateMediaList,
  RemoteUI,
  Calibration,
  CalibrationMonitor,
  OnlineHelp,
  LicenceAgreement,
};

struct MenuItemSpec {
  MenuCommand command = MenuCommand::Separator;
  const char* titleKey = nullptr;
  int tag = 0;
  bool inFilterSubmenu = false;      // one of the media-list filter submenu's items
  bool titleIsBundleFormat = false;  // the title is a format taking the bundle's name
  const char* objectName = nullptr;  // the outlet name of the item
  char mnemonic = 0;                 // the letter Alt reaches it by (in the English title)
};

struct MenuSpec {
  int tag = 0;
  const char* titleKey = nullptr;  // null: the bundle's name
  char mnemonic = 0;
  std::vector<MenuItemSpec> items;
};

struct MenuItemState {
  bool enabled = true;
  bool checked = false;
  bool checkable = false;
  bool visible = true;
};

class MenuView {
 public:
  virtual ~MenuView() = default;
  virtual void showAboutPanel() = 0;
  virtual void hideApplication() = 0;
  virtual void requestTerminate() = 0;  // the one way out: the termination order runs
};

class MenuPresenter {
 public:
  static constexpr int kMenuAppTag = 100;
  static constexpr int kMenuFileTag = 200;
  static constexpr int kMenuDisplayTag = 300;
  static constexpr int kMenuExecuteTag = 400;
  static constexpr int kMenuHelpTag = 500;

  MenuPresenter(OVMainWindowPresenter& window, std::string bundleName);

  void attachView(MenuView* view) { view_ = view; }
  static const std::vector<MenuSpec>& menus();
  // Every title key the menus show (menus and items).
  static std::vector<std::string> titleKeys();

  std::string menuTitle(const MenuSpec& menu) const;
  std::string itemTitle(const MenuItemSpec& item) const;
  std::string filterSubmenuTitle() const;  // the media-list filter submenu
  static constexpr char kFilterSubmenuMnemonic = 'm';

  void setLicenceAgreementVisible(bool visible) { visibleMenuLicenceAgreement_ = visible; }
  bool licenceAgreementVisible() const { return visibleMenuLicenceAgreement_; }

  // A menu starts tracking: the window's availability is evaluated afresh.
  void menuWillOpen();
  MenuItemState state(const MenuItemSpec& item) const;
  void perform(const MenuItemSpec& item);

 private:
  OVMainWindowPresenter& window_;
  std::string bundleName_;
  MenuView* view_ = nullptr;
  bool visibleMenuLicenceAgreement_ = false;
};

}  // namespace velmora::console
