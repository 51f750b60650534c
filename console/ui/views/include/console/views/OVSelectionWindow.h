/*
 * The presenter fills this dialog with rows through the delegate calls; OK and Cancel come from
 * the base window, ending the modal run with 1 or 0.
 */
#pragma once
// The import selection window: the printers of an imported file, each with a tick.
#include <memory>
#include <vector>

#include "console/views/OVManagedPrinterListWindow.h"

namespace velmora::console::views {

class OVPrinterSelectionWindow : public OVPrinterManagementBaseWindow,
                                 public OVPrinterManagementBasePresenterDelegate {
 public:
  OVPrinterSelectionWindow(OVPrinterManagementPresenter* presenter, QWidget* parent = nullptr);
  // Must be defined where HeaderSort is complete: sort_ deletes it, and here it is only
  // forward-declared.
  ~OVPrinterSelectionWindow() override;

  void printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*, const OVPrinterRow& row) override;
  void updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter*) override;
  void clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) override;
  void printerManagementPresenterIsEnable(OVPrinterManagementPresenter*, bool enable) override;
  // A reference to the window's own list, so it follows later changes.
  const std::vector<OVPrinterRow>& printers() const { return printers_; }

 private:
  void selectPrinter(int row);
  void updatePrinterList();

  std::vector<OVPrinterRow> printers_;
  std::unique_ptr<HeaderSort> sort_;
  bool selected_ = false;
  // Has no initializer, so it is unusable until the constructor sets it.
  QPushButton* okButton_;
};

}  // namespace velmora::console::views
