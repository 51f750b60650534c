/*
 * Adapts the printer-status view to the tab interface that the shell works through. Each override
 * forwards to the view's method of the same name; the qualified call is what makes it reach the
 * base class, since an unqualified one would call the override itself without end. The class adds
 * no state.
 */
#pragma once
// The printer-status view as the main window's printer-status tab.
#include "presenters/OVShellInterfaces.h"
#include "views/OVPrinterStatusViewController.h"

class OVPrinterStatusTabView : public OVPrinterStatusViewController, public IOVPrinterStatusTab {
 public:
  explicit OVPrinterStatusTabView(OVMainPresenter* presenter, QWidget* parent = nullptr)
      : OVPrinterStatusViewController(presenter, parent) {}
  void setup() override { OVPrinterStatusViewController::setup(); }
  void onTabSelected() override { OVPrinterStatusViewController::onTabSelected(); }
  bool isAvailableUpdatePrinterList() const override {
    return OVPrinterStatusViewController::isAvailableUpdatePrinterList();
  }
  bool isAvailableRemoteUI() const override { return OVPrinterStatusViewController::isAvailableRemoteUI(); }
  void updatePrinterList() override { OVPrinterStatusViewController::updatePrinterList(); }
  void executePrinterInfo() override { OVPrinterStatusViewController::executePrinterInfo(); }
};
