#pragma once
// The printer-management panel: the managed list window, the base of the panel's list windows,
// the port ordering of their port columns, the Qt side of the windows the presenter opens, and
// a way to run the panel in those windows without a main presenter.
#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "console/presenters/OVPrinterManagementDelegates.h"
#include "console/presenters/OVPrinterManagementPresenter.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class CAppSpec;
class CMngPrinterListModel;

namespace velmora::console::views {

class HeaderSort;  // the sorting of the panel's printer tables by their headers

// Order of two port texts: IPv4 addresses by value, then IPv6 addresses byte by byte, then any
// other text by plain comparison. Negative, 0 or positive.
int comparePort(const std::string& lhs, const std::string& rhs);

using PrinterManagementSettings = OVPrinterManagementSettings;

// Runs the printer-management panel modally over the model in its Qt windows, as the main presenter
// does; 1 when it saved the managed list, 2 otherwise.
int RunPrinterManagementPanel(CMngPrinterListModel* model, const PrinterManagementSettings& settings,
                              bool showAddPanel = false);

// Posted by the application once its termination goes ahead: a panel still up then ends as its
// Cancel does, without asking.
inline constexpr const char* kApplicationWillTerminate = "OV_APPLICATION_WILL_TERMINATE";

// The presenter's windows as Qt dialogs, each run through the dialog runner; they report to the
// presenter's usage.
class QtPrinterManagementWindows : public OVPrinterManagementWindows {
 public:
  int runManagementWindow(OVPrinterManagementPresenter* presenter) override;
  int runRegisterWindow(OVPrinterManagementPresenter* presenter) override;
  int runSelectionWindow(OVPrinterManagementPresenter* presenter) override;
  int runSettingWindow(OVPrinterManagementPresenter* presenter) override;
  int runSearchOptionDialog(std::string* communityName, OVPrinterManagementUsage* usage) override;
  void runProgressWindow(const std::string& text, const std::function<bool()>& keepRunning) override;

 private:
  QPointer<QWidget> top_;  // the management window, parent of the others
};

// Base of the panel's list windows: OK ends the modal run with 1, Cancel with 0.
class OVPrinterManagementBaseWindow : public QDialog {
 public:
  OVPrinterManagementBaseWindow(OVPrinterManagementPresenter* presenter, QWidget* parent);
  virtual void pushOKButton() { done(1); }
  virtual void pushCancelButton() { done(0); }
  void reject() override { pushCancelButton(); }
  QTableWidget* tableView() const { return tableView_; }

 protected:
  OVPrinterManagementPresenter* presenter_;
  QTableWidget* tableView_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class OVPrinterManagementWindow : public OVPrinterManagementBaseWindow,
                                  public OVPrinterManagementPresenterDelegate {
 public:
  OVPrinterManagementWindow(OVPrinterManagementPresenter* presenter, OVPrinterManagementUsage* usage,
                            QWidget* parent = nullptr);
  ~OVPrinterManagementWindow() override;

  void pushOKButton() override;
  void pushCancelButton() override;
  // Escape and the termination: the latter drops what was not applied without asking.
  void reject() override;
  void pushRegisterButton() override;
  void pushRemoveButton();
  void pushSettingButton();
  void pushImportButton();
  void pushExportButton();

  void printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*, const OVPrinterRow& row) override;
  void updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter*) override;
  void clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) override;
  void printerManagementPresenterIsEnable(OVPrinterManagementPresenter*, bool) override {}
  std::optional<std::string> showFileDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*,
                                                                          int type) override;
  bool showConfirmationPanelWithPrinterManagementPresenter(OVPrinterManagementPresenter*, int type) override;
  void showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*, int type) override;
  void updateListViewWithPrinterManagementPresenter(OVPrinterManagementPresenter*,
                                                    const std::vector<uint32_t>* selected) override;

  // "1" usb, "2" ipv4, "3" ipv6, "4" bonjour (any case), else empty.
  static std::string getRegisterPrinterConnectType(const std::string& portType);
  const std::vector<OVPrinterRow>& printers() const { return printers_; }
  int lastSelectedIndex() const { return lastSelectedIndex_; }
  bool isProcessing() const { return processing_; }
  // Sorts by a column (-1: the order rows came in).
  void sortByColumn(int column, bool ascending);

 private:
  void tableViewSelectionDidChange();
  void reloadPrinterList();
  void updateControl();
  void sendEventRegisterPrinter();
  void cancelForTermination();

  OVPrinterManagementUsage* usage_;
  std::vector<OVPrinterRow> printers_;
  int lastSelectedIndex_ = -1;
  bool processing_ = false;
  bool hasCommunicationError_ = false;
  std::unique_ptr<HeaderSort> sort_;
  QLabel* targetPrinterNum_ = nullptr;
  QPushButton *registerButton_, *unregisterButton_, *detailSettingButton_, *importButton_, *exportButton_;
  QPushButton *okButton_, *cancelButton_;
  QProgressBar* progressIndicator_ = nullptr;
  std::shared_ptr<void> observer_;
  std::shared_ptr<void> terminationObserver_;
  bool terminating_ = false;
};

}  // namespace velmora::console::views
