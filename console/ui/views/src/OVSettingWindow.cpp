/*
 * Lets the user rename one printer in a modal dialog that also shows its serial number. The
 * constructor builds the widgets and then hands the dialog to the presenter as its delegate;
 * setupWithPresenter() fills in the name, the serial number and the title. Edits are cut to
 * kMaxNameLength as they happen, and OK passes the text to the presenter, whose answer decides
 * whether the dialog closes.
 */
#include "console/views/OVSettingWindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "OVManagedPrinterListSupport.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/presenters/PrinterListTransfer.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui_services.h"

namespace velmora::console::views {

OVPrinterSettingWindow::OVPrinterSettingWindow(OVPrinterManagementPresenter* presenter, QWidget* parent)
    : QDialog(parent), presenter_(presenter) {
  setObjectName("OVPrinterSettingWindowController");
  setModal(true);
  setWindowTitle(L("IDS_OV008", ""));
  auto* layout = new QVBoxLayout(this);
  auto* guide = new QLabel(L("IDD_PRNMNG_DETAIL_IDC_STATIC_GUIDE"), this);
  guide->setObjectName("windowText");
  layout->addWidget(guide);
  auto* form = new QFormLayout();
  printerNameTextField_ = new QLineEdit(this);
  printerNameTextField_->setObjectName("printerNameTextField");
  printerNameTextField_->setMinimumWidth(360);
  serialNumber_ = new QLabel(this);
  serialNumber_->setObjectName("serialNumber");
  serialNumber_->setTextFormat(Qt::PlainText);
  form->addRow(L("IDD_PRNMNG_DETAIL_IDC_STATIC_PRINTER_NAME"), printerNameTextField_);
  form->addRow(L("IDD_PRNMNG_DETAIL_IDC_STATIC_SERIALNO"), serialNumber_);
  layout->addLayout(form);
  auto* closing = new QHBoxLayout();
  closing->addStretch();
  auto* ok = new QPushButton(platform::qt::withMnemonic(L("IDOK_M"), 'o'), this);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton(platform::qt::withMnemonic(L("IDCANCEL_M"), 'c'), this);
  cancel->setObjectName("cancelButton");
  closing->addWidget(ok);
  closing->addWidget(cancel);
  layout->addLayout(closing);
  connect(ok, &QPushButton::clicked, this, [this] { pushOKButton(); });
  connect(cancel, &QPushButton::clicked, this, [this] { pushCancelButton(); });
  connect(printerNameTextField_, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
  // Has to come last: setupWithPresenter() writes to the text field and the label, so both must
  // exist before the presenter gets this delegate. presenter_ must not be null here.
  presenter_->setupPrinterDetailSettingWithDelegate(this);
}

void OVPrinterSettingWindow::setupWithPresenter(OVPrinterManagementPresenter*, const std::string& printerName,
                                                const std::string& serialNumber) {
  printerNameTextField_->setText(platform::qt::plainText(printerName));
  serialNumber_->setText(platform::qt::plainText(serialNumber));
  // The constructor set this title with an empty name; now the printer's name goes into it.
  setWindowTitle(L("IDS_OV008", printerName));
}

void OVPrinterSettingWindow::controlTextDidChange() {
  const QString text = printerNameTextField_->text();
  if (text.size() <= kMaxNameLength) return;
  // setText() would emit textChanged and enter this method again; the blocker keeps the cut
  // silent.
  const QSignalBlocker block(printerNameTextField_);
  printerNameTextField_->setText(cutAtCharacter(text, kMaxNameLength));
}

void OVPrinterSettingWindow::pushOKButton() {
  // A false answer leaves the dialog open with the typed text in place. Only a true answer ends it
  // from here, with result 1.
  if (presenter_->applyPrinterDetailSettingWithDelegate(this, printerNameTextField_->text().toStdString()))
    done(1);
}

void OVPrinterSettingWindow::showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*,
                                                                             int type) {
  // Type 0 is the one kind that shows an alert; other values are ignored.
  if (type != 0) return;
  OVAlert::showAlert(console::localizedString("IDS_MSG_OV092"), {console::localizedString("IDOK_M")}, 0);
}

}  // namespace velmora::console::views
