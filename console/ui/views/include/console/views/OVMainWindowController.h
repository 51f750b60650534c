#pragma once
// The console's main window: a toolbar of three items, the tab view with the printer-status and
// calibration tabs, and a one-line status bar below them. Every decision is its presenter's.
#include <QMainWindow>
#include <functional>

#include "console/presenters/OVMainWindowPresenter.h"

class QAction;
class QLabel;
class QTabWidget;
class QToolBar;

namespace velmora::console::views {

class OVCalibrationViewController;
class OVPrinterStatusViewController;

class OVMainWindowController : public QMainWindow, public OVMainWindowView {
 public:
  static constexpr int kStatusBarHeight = 24;

  // The tabs' views are made over the main presenter and its calibration tab's presenter.
  explicit OVMainWindowController(OVMainWindowPresenter& presenter, QWidget* parent = nullptr);
  ~OVMainWindowController() override;

  OVMainWindowPresenter& presenter() const { return presenter_; }
  // Asked when the window is closed: true lets it close (the application is terminating).
  void setCloseAllowed(std::function<bool()> allowed) { closeAllowed_ = std::move(allowed); }
  // Run after each revalidation (the menus follow it).
  void setWindowUpdated(std::function<void()> updated) { windowUpdated_ = std::move(updated); }
  QAction* printerManagementItem() const { return printerManagementItem_; }
  QAction* printerInfoItem() const { return printerInfoItem_; }
  QAction* addPrinterItem() const { return addPrinterItem_; }

  // OVMainWindowView
  void setTexts(const std::string& windowTitle, const std::string& printerStatusTabTitle,
                const std::string& calibrationTabTitle) override;
  void setToolTips(const std::string& printerManagement, const std::string& printerInfo,
                   const std::string& addPrinter) override;
  void setStatusBarMessage(const std::string& message, bool displayNow) override;
  OVMainPresenterPrinterStatusDelegate* printerStatusDelegate() override;
  OVCalibrationTabDelegate* calibrationDelegate() override;
  void setupTabViews() override;
  void printerStatusTabSelected() override;
  void calibrationTabSelected() override;
  void setCalibrationTabChanging(bool changing) override;
  bool isAvailableUpdatePrinterList() const override;
  bool isAvailableRemoteUI() const override;
  bool isAvailableCalibrationServiceType(int serviceType) const override;
  int selectedMediaListFilterTag() const override;
  void performTabCommand(OVTabCommand command, int tag) override;
  int selectedTabIndex() const override;
  void selectTab(int index) override;
  bool applicationHasModalWindow() const override;
  void updateWindow() override;
  void makeKeyAndOrderFront() override;
  bool isToolBarVisible() const override;
  void setToolBarVisible(bool visible) override;
  bool isStatusBarHidden() const override;
  void setStatusBarHidden(bool hidden) override;
  std::optional<OVFrame> statusBarFrame() const override;
  std::optional<OVFrame> mainViewFrame() const override;
  void setMainViewFrame(const OVFrame& frame) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void layoutContent();
  OVPrinterStatusViewController* makePrinterStatusView();
  OVCalibrationViewController* makeCalibrationView();

  OVMainWindowPresenter& presenter_;
  QToolBar* toolBar_ = nullptr;
  QAction* printerManagementItem_ = nullptr;
  QAction* printerInfoItem_ = nullptr;
  QAction* addPrinterItem_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* mainView_ = nullptr;
  QTabWidget* tabView_ = nullptr;
  QWidget* statusBarView_ = nullptr;
  QLabel* statusBarText_ = nullptr;
  // The tabs' views.
  OVPrinterStatusViewController* statusView_ = nullptr;
  OVCalibrationViewController* calibrationView_ = nullptr;
  std::function<bool()> closeAllowed_;
  std::function<void()> windowUpdated_;
  int previousTab_ = -1;
};

}  // namespace velmora::console::views
