#pragma once
// The register window: search type, address, search and its cancel, the found printers with a
// tick each and a remark for those registered already, what the last search came to, search
// options. Closing it in any way cancels a running search and waits for its end.
#include <memory>
#include <string>
#include <vector>

#include "console/views/OVManagedPrinterListWindow.h"

class QComboBox;
class QLineEdit;

namespace velmora::console::views {

// Checks the address of a search type and puts what the search receives into `text`: type 1 an
// IPv4 address in the classic forms, rewritten as a dotted quad; type 2 an address the resolver
// finds for IPv6, unchanged; other types the empty text. False when the address is refused.
bool validateIPAddress(std::string& text, int searchType);

class OVPrinterRegisterWindow : public OVPrinterManagementBaseWindow,
                                public OVPrinterManagementPresenterRegisterDelegate {
 public:
  OVPrinterRegisterWindow(OVPrinterManagementPresenter* presenter, QWidget* parent = nullptr);
  ~OVPrinterRegisterWindow() override;

  void pushSearchButton();
  void pushCancelSearchButton();
  void pushSearchOptionButton();
  void pushOKButton() override;
  void pushCancelButton() override;

  void printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*, const OVPrinterRow& row) override;
  void updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter*) override;
  void clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) override;
  void printerManagementPresenterIsEnable(OVPrinterManagementPresenter*, bool enable) override;
  void printerManagementPresenterIsSearching(OVPrinterManagementPresenter*, bool searching,
                                             bool selected) override;
  void printerManagementPresenterSearchOutcome(OVPrinterManagementPresenter*,
                                               const std::string& text) override;

  const std::vector<OVPrinterRow>& printers() const { return printers_; }
  bool searching() const { return searching_; }

 private:
  void selectPrinter(int row);
  void updatePrinterList();
  void updateControl();
  void endSearch();

  std::vector<OVPrinterRow> printers_;
  std::unique_ptr<HeaderSort> sort_;
  bool searching_ = false;
  bool selected_ = false;
  bool closed_ = false;
  QComboBox* searchTypePopupButton_;
  QLineEdit* ipAddressTextField_;
  QPushButton *searchButton_, *searchCancelButton_, *searchOptionButton_, *okButton_, *cancelButton_;
  QProgressBar* progressIndicator_;
  QLabel* searchingLabel_;
  QLabel* searchOutcomeText_;
};

}  // namespace velmora::console::views
