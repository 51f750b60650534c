#pragma once
// The two tab views the main window holds, made by factories so that the printer-status and
// calibration views plug in here; until then stand-ins fill the tabs.
#include <QWidget>
#include <functional>

#include "presenters/OVShellInterfaces.h"

template <class Tab, class Delegate>
struct OVTabView {
  QWidget* widget = nullptr;     // owned by the tab once placed
  Tab* tab = nullptr;            // the same object's tab interface
  Delegate* delegate = nullptr;  // the same object as its presenter's delegate; null for a stand-in
};

struct OVTabViewFactories {
  std::function<OVTabView<IOVPrinterStatusTab, OVMainPresenterPrinterStatusDelegate>(IOVMainPresenter*)>
      printerStatus;
  std::function<OVTabView<IOVCalibrationTab, OVCalibrationTabDelegate>(IOVMainPresenter*)> calibration;
};

// The stand-ins: empty views that offer no command.
class OVPlaceholderPrinterStatusView : public QWidget, public IOVPrinterStatusTab {
 public:
  explicit OVPlaceholderPrinterStatusView(QWidget* parent = nullptr);
  void setup() override {}
  void onTabSelected() override {}
  bool isAvailableUpdatePrinterList() const override { return false; }
  bool isAvailableRemoteUI() const override { return false; }
  void updatePrinterList() override {}
  void executePrinterInfo() override {}
};

class OVPlaceholderCalibrationView : public QWidget, public IOVCalibrationTab {
 public:
  explicit OVPlaceholderCalibrationView(QWidget* parent = nullptr);
  void setup() override {}
  void onTabSelected() override {}
  void setTabChanging(bool changing) override { tabChanging = changing; }
  bool isAvailableCalibrationServiceType(int) const override { return false; }
  int selectedMediaListFilterTag() const override { return filterTag; }
  void updateCalibrationLink() override {}
  void changeMediaListFilter(int tag) override { filterTag = tag; }
  void showMediaStatus() override {}
  void updateMediaList() override {}
  void executeCalibration() override {}
  void executeCalibrationMonitor() override {}

  bool tabChanging = false;
  int filterTag = 0;
};

OVTabViewFactories placeholderTabViewFactories();
