/*
 * Shows the printers of an import as a list with tick boxes and lets the user choose which to
 * take. The presenter fills printers_ through the callbacks, and each change draws the table again
 * from that list. A tick goes from the table cell through selectPrinter() into printers_ and on to
 * the presenter, which answers whether OK may be used.
 */
#include "console/views/OVSelectionWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "OVManagedPrinterListSupport.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

namespace {
// Widths in pixels for the name column: the room for the tick box that is added to the text width,
// the width at the start and the upper limit.
constexpr int kPrinterSelectionColumnPrinterNameCheckBoxWidth = 25;
constexpr int kPrinterSelectionColumnPrinterNameDefaultWidth = 200;
constexpr int kPrinterSelectionColumnPrinterNameMaxWidth = 600;
}  // namespace

// Defined in the source file, where the support header is included: the unique_ptr in sort_ needs
// the complete HeaderSort type to delete it.
OVPrinterSelectionWindow::~OVPrinterSelectionWindow() = default;

OVPrinterSelectionWindow::OVPrinterSelectionWindow(OVPrinterManagementPresenter* presenter, QWidget* parent)
    : OVPrinterManagementBaseWindow(presenter, parent) {
  setObjectName("OVPrinterSelectionWindowController");
  setWindowTitle(L("IDD_PRNMNG_IMPORT_CAPTION"));
  auto* layout = new QVBoxLayout(this);
  auto* guide = new QLabel(L("IDD_PRNMNG_IMPORT_IDC_STATIC_GUIDE"), this);
  guide->setObjectName("windowText");
  layout->addWidget(guide);
  layout->addWidget(new QLabel(L("IDD_PRNMNG_IMPORT_IDC_STATIC_PRINTER_LIST"), this));
  tableView_ = new QTableWidget(0, 2, this);
  tableView_->setObjectName("tableView");
  tableView_->setHorizontalHeaderLabels({L("IDS_OV001"), L("IDS_OV002")});
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->verticalHeader()->hide();
  tableView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move in it
  tableView_->setWordWrap(false);          // a long name ends in an ellipsis on its one line
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setColumnWidth(0, kPrinterSelectionColumnPrinterNameDefaultWidth);
  tableView_->setMinimumSize(520, 200);
  layout->addWidget(tableView_);
  // The two keys stand for the two columns, and the callback draws the list again when the header
  // asks for it.
  sort_ = std::make_unique<HeaderSort>(*tableView_, std::vector<std::string>{"printerName", "port"},
                                       [this] { updatePrinterList(); });
  connect(tableView_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 0) selectPrinter(item->row());
  });
  auto* closing = new QHBoxLayout();
  closing->addStretch();
  okButton_ = new QPushButton(platform::qt::withMnemonic(L("IDD_PRNMNG_IMPORT_IDOK"), 'i'), this);
  okButton_->setObjectName("okButton");
  okButton_->setDefault(true);  // Return in the list imports the ticked printers
  auto* cancel = new QPushButton(platform::qt::withMnemonic(L("IDCANCEL_M"), 'c'), this);
  cancel->setObjectName("cancelButton");
  closing->addWidget(okButton_);
  closing->addWidget(cancel);
  layout->addLayout(closing);
  // OK starts disabled and is enabled through printerManagementPresenterIsEnable(). This comes
  // before the setup call below, whose callbacks may already enable it.
  okButton_->setEnabled(false);
  connect(okButton_, &QPushButton::clicked, this, [this] {
    if (selected_) pushOKButton();
  });
  connect(cancel, &QPushButton::clicked, this, [this] { pushCancelButton(); });
  // Last in the constructor, so that the table, the sort helper and the OK button exist if the
  // presenter calls back at once.
  presenter_->setupPrinterManagementSelectionWithDelegate(this);
}

void OVPrinterSelectionWindow::printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*,
                                                                    const OVPrinterRow& row) {
  printers_.push_back(row);
  updatePrinterList();
}

void OVPrinterSelectionWindow::updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter*) {
  // The presenter gets the number of rows held so far. The table is drawn afterwards, so that it
  // includes rows changed during the call.
  presenter_->refreshResultPrinterBaseUIWithDelegate(this, printers_.size());
  updatePrinterList();
}

void OVPrinterSelectionWindow::clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) {
  printers_.clear();
  updatePrinterList();
}

void OVPrinterSelectionWindow::printerManagementPresenterIsEnable(OVPrinterManagementPresenter*,
                                                                  bool enable) {
  // Kept beside the button state, because the click handler tests it again before it imports.
  selected_ = enable;
  okButton_->setEnabled(enable);
}

void OVPrinterSelectionWindow::selectPrinter(int row) {
  // The table row is the index into printers_, so both must be in the same order; a row outside
  // the list is ignored.
  if (row < 0 || row >= static_cast<int>(printers_.size())) return;
  const bool ticked = tableView_->item(row, 0)->checkState() == Qt::Checked;
  // Stored before the presenter is called, so that a redraw started by one of its callbacks
  // already shows the new tick.
  printers_[row].isSelected = ticked;
  presenter_->selectPrinterWithDelegate(this, ticked, printers_[row].printerID);
}

void OVPrinterSelectionWindow::updatePrinterList() {
  // Only the name column's largest width follows the names: a long one never pushes the port out.
  std::vector<std::string> names;
  // The names are measured anew on each redraw, so the limit also shrinks when a long name leaves
  // the list.
  for (const OVPrinterRow& row : printers_) names.push_back(row.printerName);
  // The tick box shares the column with the name, so its 25 pixels are added: a widest name of 300
  // pixels asks for 325. The default of 200 and the limit of 600 go along with it.
  adjustMaxColumnWidth(
      *tableView_, 0, widestText(*tableView_, names) + kPrinterSelectionColumnPrinterNameCheckBoxWidth,
      kPrinterSelectionColumnPrinterNameDefaultWidth, kPrinterSelectionColumnPrinterNameMaxWidth);
  showTickedPrinters(*tableView_, printers_, *sort_);
}

}  // namespace velmora::console::views
