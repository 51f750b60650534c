/*
 * Two inert widgets that satisfy the printer-status and calibration tab interfaces: the
 * availability queries answer false and the commands do nothing. The calibration one still keeps
 * the two values it is handed.
 */
#pragma once
// The tabs the main window shows over a main presenter without real ones (a stand-in's): empty
// views that offer no command.
#include <QWidget>

#include "presenters/OVShellInterfaces.h"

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

  // Public, so the last value given to setTabChanging() can be read directly.
  bool tabChanging = false;
  // Takes over a tag as it comes, without a range check: after changeMediaListFilter(2),
  // selectedMediaListFilterTag() returns 2.
  int filterTag = 0;
};
