#pragma once
// The detail setting window: the display name of the one selected printer and its serial number.
#include <QDialog>
#include <string>

#include "console/presenters/OVPrinterManagementDelegates.h"

class QLabel;
class QLineEdit;

namespace velmora::console::views {

class OVPrinterSettingWindow : public QDialog, public OVPrinterManagementPresenterSettingDelegate {
 public:
  static constexpr int kMaxNameLength = 255;  // UTF-16 units, as the printer record keeps

  OVPrinterSettingWindow(OVPrinterManagementPresenter* presenter, QWidget* parent = nullptr);
  void setupWithPresenter(OVPrinterManagementPresenter*, const std::string& printerName,
                          const std::string& serialNumber) override;
  void showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*, int type) override;
  void pushOKButton();
  void pushCancelButton() { done(0); }
  void reject() override { pushCancelButton(); }

 private:
  void controlTextDidChange();

  OVPrinterManagementPresenter* presenter_;
  QLineEdit* printerNameTextField_;
  QLabel* serialNumber_;
};

}  // namespace velmora::console::views
