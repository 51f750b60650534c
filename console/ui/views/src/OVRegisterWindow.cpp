/*
 * Runs the dialog that searches for printers and lets the user tick the ones to register.
 * pushSearchButton() checks the address and hands the search to the presenter, whose callbacks add
 * rows and report whether a search is running and whether OK may be used. The rows are kept in
 * printers_ and the table is drawn from them; a tick goes the other way, from the table through
 * selectPrinter() to the presenter. OK, Cancel and the destructor all pass through endSearch().
 */
#include "console/views/OVRegisterWindow.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "OVManagedPrinterListSupport.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/presenters/PrinterListTransfer.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui_services.h"

namespace velmora::console::views {

// Checks the text as the search type demands. Type 1 takes an IPv4 address and rewrites the text,
// type 2 takes IPv6 and leaves it as typed, and the other types need no address, so they clear the
// text and pass.
bool validateIPAddress(std::string& text, int searchType) {
  if (searchType == 1) {
    in_addr address{};
    // inet_aton() also accepts short and octal forms, so the address is written back in full
    // decimal form: a two-part a.b becomes a.0.0.b.
    if (inet_aton(text.c_str(), &address) == 0) return false;
    char dotted[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, dotted, sizeof dotted)) return false;
    text = dotted;
    return true;
  }
  if (searchType == 2) {
    addrinfo hints{};
    // Only the family is restricted, not the notation, so a host name that resolves to an IPv6
    // address passes as well.
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(text.c_str(), nullptr, &hints, &found);
    // The result list serves only as proof that the text resolves and is freed at once. On failure
    // found stays null, hence the test.
    if (found) freeaddrinfo(found);
    return result == 0;
  }
  text.clear();
  return true;
}

OVPrinterRegisterWindow::OVPrinterRegisterWindow(OVPrinterManagementPresenter* presenter, QWidget* parent)
    : OVPrinterManagementBaseWindow(presenter, parent) {
  setObjectName("OVPrinterRegisterWindowController");
  setWindowTitle(L("IDD_PRNMNG_SEARCH_CAPTION"));
  auto* layout = new QVBoxLayout(this);
  auto* guide = new QLabel(L("IDD_PRNMNG_SEARCH_IDC_STATIC_GUIDE"), this);
  guide->setObjectName("windowText");
  guide->setWordWrap(true);
  layout->addWidget(guide);

  auto* searchRow = new QHBoxLayout();
  searchRow->addWidget(new QLabel(L("IDC_STATIC_SEARCH_TYPE"), this));
  searchTypePopupButton_ = new QComboBox(this);
  searchTypePopupButton_->setObjectName("searchTypePopupButton");
  // The order of these entries is the search type: the index goes unchanged to validateIPAddress()
  // and to the presenter. Entries 1 and 2 must therefore stay the two that take an address.
  for (const char* key : {"IDS_OV036", "IDS_OV037", "IDS_OV038", "IDS_OV039", "IDS_OV062"})
    searchTypePopupButton_->addItem(L(key));
  // Selects the last of the five entries. This happens before currentIndexChanged is connected, as
  // updateControl() would otherwise touch buttons that do not exist yet.
  searchTypePopupButton_->setCurrentIndex(4);
  searchRow->addWidget(searchTypePopupButton_);
  searchRow->addWidget(new QLabel(L("IDC_STATIC_IPADDR"), this));
  ipAddressTextField_ = new QLineEdit(this);
  ipAddressTextField_->setObjectName("ipAddressTextField");
  ipAddressTextField_->setMaxLength(255);
  searchRow->addWidget(ipAddressTextField_, 1);
  searchButton_ = new QPushButton(platform::qt::withMnemonic(L("IDC_BUTTON_SEARCH"), 's'), this);
  searchButton_->setObjectName("searchButton");
  searchRow->addWidget(searchButton_);
  layout->addLayout(searchRow);

  auto* listRow = new QHBoxLayout();
  auto* listTitle = new QLabel(L("IDD_PRNMNG_SEARCH_IDC_STATIC_PRINTER_LIST"), this);
  listRow->addWidget(listTitle);
  listRow->addStretch();
  searchingLabel_ = new QLabel(L("IDC_STATIC_SEARCHING"), this);
  searchingLabel_->setObjectName("searchingTitle");
  listRow->addWidget(searchingLabel_);
  progressIndicator_ = new QProgressBar(this);
  progressIndicator_->setObjectName("progressIndicator");
  progressIndicator_->setTextVisible(false);
  progressIndicator_->setMaximumWidth(120);
  listRow->addWidget(progressIndicator_);
  searchCancelButton_ = new QPushButton(platform::qt::withMnemonic(L("IDC_BUTTON_SEARCHCANCEL"), 't'), this);
  searchCancelButton_->setObjectName("searchCancelButton");
  listRow->addWidget(searchCancelButton_);
  layout->addLayout(listRow);

  tableView_ = new QTableWidget(0, 3, this);
  tableView_->setObjectName("tableView");
  tableView_->setHorizontalHeaderLabels({L("IDS_OV001"), L("IDS_OV002"), L("IDS_OV003")});
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->verticalHeader()->hide();
  tableView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move in it
  tableView_->setWordWrap(false);          // a long name ends in an ellipsis on its one line
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->setColumnWidth(0, 260);
  tableView_->setColumnWidth(1, 150);
  tableView_->setMinimumSize(560, 220);
  layout->addWidget(tableView_);
  // One sort key for each of the three columns. The callback draws the list again when the header
  // asks for it.
  sort_ = std::make_unique<HeaderSort>(*tableView_, std::vector<std::string>{"printerName", "port", "status"},
                                       [this] { updatePrinterList(); });
  searchOutcomeText_ = new QLabel(this);
  searchOutcomeText_->setObjectName("searchOutcomeText");
  searchOutcomeText_->setWordWrap(true);
  // As plain text, characters such as < in a message are shown and not taken for markup.
  searchOutcomeText_->setTextFormat(Qt::PlainText);
  searchOutcomeText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Room for two lines from the start, so that a text coming in never squeezes the list.
  searchOutcomeText_->setMinimumHeight(2 * searchOutcomeText_->fontMetrics().lineSpacing());
  layout->addWidget(searchOutcomeText_);
  // A tick in the first column arrives as itemChanged. The signal also fires when code changes a
  // cell, so selectPrinter() compares the tick with the stored one.
  connect(tableView_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 0) selectPrinter(item->row());
  });

  auto* closing = new QHBoxLayout();
  searchOptionButton_ = new QPushButton(platform::qt::withMnemonic(L("IDC_SEARCH_OPTION"), 'o'), this);
  searchOptionButton_->setObjectName("searchOptionButton");
  closing->addWidget(searchOptionButton_);
  closing->addStretch();
  okButton_ = new QPushButton(platform::qt::withMnemonic(L("IDD_PRNMNG_SEARCH_IDOK"), 'r'), this);
  okButton_->setObjectName("okButton");
  cancelButton_ = new QPushButton(platform::qt::withMnemonic(L("IDCANCEL_M"), 'c'), this);
  cancelButton_->setObjectName("cancelButton");
  closing->addWidget(okButton_);
  closing->addWidget(cancelButton_);
  layout->addLayout(closing);
  // In a dialog, Return presses an auto-default button. With that off, Return in the address field
  // only starts the search through returnPressed.
  for (QPushButton* b : {searchButton_, searchCancelButton_, searchOptionButton_, okButton_, cancelButton_})
    b->setAutoDefault(false);

  connect(searchButton_, &QPushButton::clicked, this, [this] { pushSearchButton(); });
  connect(ipAddressTextField_, &QLineEdit::returnPressed, this, [this] { pushSearchButton(); });
  connect(searchCancelButton_, &QPushButton::clicked, this, [this] { pushCancelSearchButton(); });
  connect(searchOptionButton_, &QPushButton::clicked, this, [this] { pushSearchOptionButton(); });
  connect(okButton_, &QPushButton::clicked, this, [this] { pushOKButton(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { pushCancelButton(); });
  connect(searchTypePopupButton_, &QComboBox::currentIndexChanged, this, [this] { updateControl(); });

  // Called when all the controls exist, so that a callback from the presenter during the setup
  // finds them.
  presenter_->setupPrinterManagementRegisterWithDelegate(this);
  updateControl();
}

OVPrinterRegisterWindow::~OVPrinterRegisterWindow() { endSearch(); }

void OVPrinterRegisterWindow::endSearch() {
  // OK and Cancel end the search themselves and the destructor comes here again, so closed_ lets
  // the presenter be told once. It is set before the call, which also stops a nested one.
  if (closed_) return;
  closed_ = true;
  presenter_->endSearchForClosingWindow();
}

void OVPrinterRegisterWindow::pushSearchButton() {
  // The Return key leads here as well as the button, so a second search is refused here too.
  if (searching_) return;
  const int type = searchTypePopupButton_->currentIndex();
  std::string address;
  // For the other search types the address stays empty, even if the disabled field still holds
  // text.
  if (type == 1 || type == 2) address = ipAddressTextField_->text().toStdString();
  if (!validateIPAddress(address, type)) {
    OVAlert::showAlert(console::localizedString("IDS_MSG_OV081"), {console::localizedString("IDOK_M")}, 0);
    return;
  }
  // Set before the call, because the presenter may report the end of the search while still inside
  // it; setting the flag afterwards would overwrite that report.
  searching_ = true;
  presenter_->searchPrinterWithDelegate(this, type, address);
  updateControl();
}

void OVPrinterRegisterWindow::pushCancelSearchButton() {
  // searching_ is not cleared here. It changes when the presenter reports through
  // printerManagementPresenterIsSearching(), and until then the controls stay as during a search.
  presenter_->cancelSearchPrinterWithDelegate(this);
  updateControl();
}

void OVPrinterRegisterWindow::pushSearchOptionButton() { presenter_->openSearchOption(); }

void OVPrinterRegisterWindow::pushOKButton() {
  if (searching_ || !selected_) return;
  // The search is ended before done() hands the result to whoever opened the dialog: 1 for OK, 0
  // for Cancel.
  endSearch();
  done(1);
}

void OVPrinterRegisterWindow::pushCancelButton() {
  endSearch();
  done(0);
}

void OVPrinterRegisterWindow::printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*,
                                                                   const OVPrinterRow& row) {
  printers_.push_back(row);
  updatePrinterList();
}

void OVPrinterRegisterWindow::updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter*) {
  // The presenter is called first, so that rows added or cleared during the call are part of the
  // drawing that follows.
  presenter_->refreshPrinterRegisterUIWithDelegate(this, printers_.size());
  updatePrinterList();
}

void OVPrinterRegisterWindow::clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) {
  printers_.clear();
  updatePrinterList();
}

void OVPrinterRegisterWindow::printerManagementPresenterIsEnable(OVPrinterManagementPresenter*, bool enable) {
  // The presenter decides whether OK may be used; the ticks are not counted here.
  selected_ = enable;
  updateControl();
}

void OVPrinterRegisterWindow::printerManagementPresenterIsSearching(OVPrinterManagementPresenter*,
                                                                    bool searching, bool) {
  searching_ = searching;
  updateControl();
}

void OVPrinterRegisterWindow::printerManagementPresenterSearchOutcome(OVPrinterManagementPresenter*,
                                                                      const std::string& text) {
  searchOutcomeText_->setText(QString::fromStdString(text));
}

void OVPrinterRegisterWindow::selectPrinter(int row) {
  // The table row serves directly as index into printers_, so both must be in the same order.
  if (row < 0 || row >= static_cast<int>(printers_.size())) return;
  QTableWidgetItem* item = tableView_->item(row, 0);
  const bool ticked = item && item->checkState() == Qt::Checked;
  // Ends changes that did not alter the tick, such as a new text in the cell, so that the
  // presenter hears of real ticks only.
  if (ticked == printers_[row].isSelected) return;
  printers_[row].isSelected = ticked;
  presenter_->selectPrinterWithDelegate(this, ticked, printers_[row].printerID);
}

void OVPrinterRegisterWindow::updatePrinterList() { showTickedPrinters(*tableView_, printers_, *sort_); }

void OVPrinterRegisterWindow::updateControl() {
  const int type = searchTypePopupButton_->currentIndex();
  // The address field opens only for the two search types that read it, and not during a search.
  ipAddressTextField_->setEnabled(!searching_ && (type == 1 || type == 2));
  searchTypePopupButton_->setEnabled(!searching_);
  searchButton_->setEnabled(!searching_);
  searchOptionButton_->setEnabled(!searching_);
  searchCancelButton_->setEnabled(searching_);
  searchingLabel_->setVisible(searching_);
  progressIndicator_->setVisible(searching_);
  // The range 0 to 0 makes the bar run as a busy indicator; 0 to 1 brings it to rest.
  progressIndicator_->setRange(0, searching_ ? 0 : 1);
  // Rows can be ticked while the search still runs, but OK waits for its end.
  okButton_->setEnabled(selected_ && !searching_);
}

}  // namespace velmora::console::views
