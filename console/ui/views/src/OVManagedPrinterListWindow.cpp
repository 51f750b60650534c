/*
 * Runs the modal window that lists the managed printers and passes the user's commands to the
 * presenter, which calls back to add rows, choose files, ask questions and show messages. The rows
 * live in printers_ in the order shown, so a table row number is also an index into printers_. A
 * redraw therefore sorts that vector first, refills the table from it, and finds the selected
 * printer again by its id. updateControl copies the presenter's busy state into processing_, which
 * the button handlers check before they act. The helpers ahead of the window class do the sorting,
 * column widths and port order, and the functions at the end run each dialog and turn its result
 * into a return code.
 */
#include "console/views/OVManagedPrinterListWindow.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>

#include "CommonUtil/Localizer.h"
#include "Logger/LogEntry.h"
#include "OVManagedPrinterListSupport.h"
#include "console/presenters/ColumnWidth.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/presenters/PrinterListTransfer.h"
#include "console/views/OVProgressWindowController.h"
#include "console/views/OVRegisterWindow.h"
#include "console/views/OVSelectionWindow.h"
#include "console/views/OVSettingWindow.h"
#include "console/views/SearchOptionDialog.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui_services.h"

namespace velmora::console::views {

QString L(const char* key) { return platform::qt::plainText(console::localizedString(key)); }

QString L(const char* key, const std::string& argument) {
  return platform::qt::plainText(commonutil::formatWithObjects(console::localizedString(key), {argument}));
}

// A key other than "port", "macAddr" or "status" falls through to the printer name, compared by
// the rules of the user's locale. The MAC address and the status are compared byte by byte.
void sortRows(std::vector<OVPrinterRow>& rows, const std::string& key, bool ascending) {
  std::stable_sort(rows.begin(), rows.end(), [&](const OVPrinterRow& a, const OVPrinterRow& b) {
    int order = 0;
    if (key == "port")
      order = comparePort(a.port, b.port);
    else if (key == "macAddr")
      order = a.macAddr.compare(b.macAddr);
    else if (key == "status")
      order = a.status.compare(b.status);
    else
      order = QString::fromStdString(a.printerName).localeAwareCompare(QString::fromStdString(b.printerName));
    // Descending turns the comparison round instead of reversing the sorted list, so rows with
    // equal keys keep their earlier order in both directions. The strict < and > make equal rows
    // compare false both ways, as stable_sort requires.
    return ascending ? order < 0 : order > 0;
  });
}

// The new item has no owner until setItem gives it to a table, which then deletes it when the cell
// is replaced or the row removed.
QTableWidgetItem* textItem(const std::string& text) {
  auto* item = new QTableWidgetItem(platform::qt::plainText(text));
  // Setting the flags outright drops the editable flag that a new item carries by default.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// Keeps a reference to the table, so the table must outlive any call to sortBy or apply.
HeaderSort::HeaderSort(QTableWidget& table, std::vector<std::string> keys, std::function<void()> reload)
    : table_(table), keys_(std::move(keys)), reload_(std::move(reload)) {
  QHeaderView* header = table_.horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Section -1 shows no arrow, which matches column_ == -1: nothing is sorted until the first
  // click.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  // The connection is bound to the table's lifetime but the lambda uses this object, so the sorter
  // has to exist for as long as header clicks can arrive. Clicking column 1 twice sorts it
  // ascending, then descending; a click on column 3 after that starts ascending again.
  QObject::connect(header, &QHeaderView::sectionClicked, &table_,
                   [this](int column) { sortBy(column, column == column_ ? !ascending_ : true); });
}

void HeaderSort::sortBy(int column, bool ascending) {
  // A column without a key cannot be sorted; the previous order and the arrow stay as they were.
  if (column < 0 || column >= static_cast<int>(keys_.size())) return;
  // The choice is stored before reload_ runs, because the redraw calls apply, which reads column_
  // and ascending_.
  column_ = column;
  ascending_ = ascending;
  table_.horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  if (reload_) reload_();
}

// Leaves the rows alone while no column is chosen. Indexing keys_ needs no further check, since
// sortBy stores only columns that have a key.
void HeaderSort::apply(std::vector<OVPrinterRow>& rows) const {
  if (column_ >= 0) sortRows(rows, keys_[column_], ascending_);
}

// Takes the table's row number as an index into rows, so rows must still be in the order in which
// the table was last filled.
std::optional<uint32_t> selectedPrinterId(const QTableWidget& table, const std::vector<OVPrinterRow>& rows) {
  const QList<QTableWidgetSelectionRange> ranges = table.selectedRanges();
  if (ranges.isEmpty()) return std::nullopt;
  const int row = ranges.front().topRow();
  if (row < 0 || row >= static_cast<int>(rows.size())) return std::nullopt;
  return rows[row].printerID;
}

// With no match the table's selection is left as it was. A match emits the selection signals
// unless the caller has blocked them, as both redraws in this file do.
int selectPrinterRow(QTableWidget& table, const std::vector<OVPrinterRow>& rows, uint32_t printerId) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].printerID == printerId) {
      table.selectRow(static_cast<int>(i));
      return static_cast<int>(i);
    }
  return -1;
}

void showTickedPrinters(QTableWidget& table, std::vector<OVPrinterRow>& rows, const HeaderSort& sort) {
  // Read before the sort: the table still shows the old order, and once apply has moved the rows
  // its row number would name another printer.
  const std::optional<uint32_t> selected = selectedPrinterId(table, rows);
  sort.apply(rows);
  // Refilling changes items, ticks and selection; blocked, these changes do not reach the table's
  // listeners as if the user had made them.
  const QSignalBlocker block(&table);
  table.clearSelection();
  table.setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* name = new QTableWidgetItem(platform::qt::plainText(rows[i].printerName));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    name->setCheckState(rows[i].isSelected ? Qt::Checked : Qt::Unchecked);
    table.setItem(static_cast<int>(i), 0, name);
    table.setItem(static_cast<int>(i), 1, textItem(rows[i].port));
    // The remark cell is filled only for tables that were built with a third column.
    if (table.columnCount() > 2) table.setItem(static_cast<int>(i), 2, textItem(rows[i].status));
  }
  if (selected) selectPrinterRow(table, rows, *selected);
}

namespace {

// Qt's header has one largest width for all its columns; this keeps each limited column of a
// table at its own.
class ColumnLimits : public QObject {
 public:
  // Finds the one instance attached to the header or creates it there. The header owns it, so it
  // is deleted with the table. The lookup goes by object name as a plain QObject because the class
  // has no Q_OBJECT macro, without which findChild could not tell its type.
  static ColumnLimits& of(const QTableWidget& table) {
    QHeaderView* header = table.horizontalHeader();
    if (QObject* found = header->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
      return *static_cast<ColumnLimits*>(found);
    return *new ColumnLimits(header);
  }
  // The limit takes effect at once: a column 620 wide that is given a limit of 500 shrinks to 500,
  // while one of 300 keeps its width.
  void set(int column, int maxWidth) {
    limits_[column] = maxWidth;
    clamp(column, header_->sectionSize(column));
  }
  // A column that was never limited reports the header's common maximum.
  int get(int column) const {
    const auto found = limits_.find(column);
    return found == limits_.end() ? header_->maximumSectionSize() : found->second;
  }

 private:
  static constexpr const char* kName = "columnLimits";
  explicit ColumnLimits(QHeaderView* header) : QObject(header), header_(header) {
    setObjectName(kName);
    // sectionResized comes for the user's drags and for resizes made in code alike, so both are
    // held to the limit.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { clamp(column, size); });
  }
  void clamp(int column, int size) {
    // A stretched last column fills the table whatever its limit.
    if (header_->stretchLastSection() && column == header_->count() - 1) return;
    const auto found = limits_.find(column);
    // resizeSection emits sectionResized and so enters clamp a second time, but then the size
    // equals the limit and the test fails. With a limit of 500, a drag to 620 is set back to 500,
    // and the nested call stops at 500 > 500.
    if (found != limits_.end() && size > found->second) header_->resizeSection(column, found->second);
  }
  QHeaderView* header_;
  std::map<int, int> limits_;
};

}  // namespace

// Measures each text after the same plainText conversion that textItem applies, so the result fits
// what the cells draw.
double widestText(const QTableWidget& table, const std::vector<std::string>& texts) {
  const QFontMetricsF metrics(table.font());
  return console::maxWidthForTexts(texts, [&](const std::string& text) {
    return metrics.horizontalAdvance(platform::qt::plainText(text));
  });
}

// Hands the header's minimum, the column's present limit and its present width to the fitting,
// then applies the limit and width that come back. Fractions are cut off, so 312.7 becomes 312.
void adjustColumnWidth(QTableWidget& table, int column, double textWidth, double defaultWidth,
                       double maxWidth) {
  QHeaderView* header = table.horizontalHeader();
  const console::ColumnWidthLimits limits = console::adjustColumnWidth(
      {double(header->minimumSectionSize()), double(maximumColumnWidth(table, column)),
       double(header->sectionSize(column))},
      textWidth, defaultWidth, maxWidth);
  // The new limit has to be in place before the resize; otherwise a width above the old limit
  // would be cut back to it by clamp.
  ColumnLimits::of(table).set(column, static_cast<int>(limits.maxWidth));
  header->resizeSection(column, static_cast<int>(limits.width));
}

// Needs no resize of its own, since ColumnLimits::set narrows a column that is now too wide.
void adjustMaxColumnWidth(QTableWidget& table, int column, double textWidth, double defaultWidth,
                          double maxWidth) {
  ColumnLimits::of(table).set(
      column, static_cast<int>(console::adjustMaxColumnWidth(textWidth, defaultWidth, maxWidth)));
}

// The first query attaches a ColumnLimits object to the header, even though the table is passed as
// const.
int maximumColumnWidth(const QTableWidget& table, int column) { return ColumnLimits::of(table).get(column); }

QString cutAtCharacter(const QString& text, int units) {
  if (text.size() <= units) return text;
  int end = units;
  // A cut right after a high surrogate would leave half a character, so it moves one unit back.
  // For "ab" followed by an emoji (4 units) and units = 3, the unit at index 2 is a high
  // surrogate, and the result is "ab".
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

// ---- Port order ----------------------------------------------------------------------------------

namespace {

// A port in comparable form. kind is also the rank of its group in the sort order; v4 has a
// meaning only for kind 0 and v6 only for kind 1.
struct PortKey {
  int kind = 2;  // 0 IPv4, 1 IPv6, 2 other
  uint32_t v4 = 0;
  std::array<unsigned char, 16> v6{};
};

// Tries the text as an IPv4 address, then as an IPv6 address. Text that is neither, such as a USB
// port name, keeps kind 2 and leaves both log lines.
PortKey convertPort(const std::string& port) {
  PortKey key;
  in_addr v4{};
  if (inet_pton(AF_INET, port.c_str(), &v4) == 1) {
    key.kind = 0;
    key.v4 = ntohl(v4.s_addr);
    return key;
  }
  VELMORA_APPLOG_D(0, "failed to inet_pton for V4.(port = %s)", port.c_str());
  in6_addr v6{};
  if (inet_pton(AF_INET6, port.c_str(), &v6) == 1) {
    key.kind = 1;
    // The 16 bytes stay in network order, most significant first, which is the order memcmp needs.
    std::memcpy(key.v6.data(), &v6, 16);
    return key;
  }
  VELMORA_APPLOG_D(0, "failed to inet_pton for V6.(port = %s)", port.c_str());
  return key;
}

}  // namespace

// Returns -1, 0 or 1. IPv4 addresses come before IPv6 addresses, and both before other port names;
// only ports of the same kind are compared by value.
int comparePort(const std::string& lhs, const std::string& rhs) {
  const PortKey a = convertPort(lhs), b = convertPort(rhs);
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == 0) return a.v4 == b.v4 ? 0 : (a.v4 < b.v4 ? -1 : 1);
  if (a.kind == 1) {
    const int order = std::memcmp(a.v6.data(), b.v6.data(), 16);
    // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
  }
  // Other port names are compared as text, character by character, so "USB10" comes before "USB9".
  const int order = lhs.compare(rhs);
  return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

// ---- Base window ---------------------------------------------------------------------------------

OVPrinterManagementBaseWindow::OVPrinterManagementBaseWindow(OVPrinterManagementPresenter* presenter,
                                                             QWidget* parent)
    : QDialog(parent), presenter_(presenter) {
  setModal(true);
}

// ---- Managed list window -----------------------------------------------------------------------

namespace {
constexpr int kPrinterManagementColumnStatusDefaultWidth = 276;
constexpr int kPrinterManagementColumnStatusDefaultMaxWidth = 500;
// One key for each table column, in column order. HeaderSort picks the key by column number, so
// this list, the header labels and the cells set in reloadPrinterList must change together.
const char* const kColumnKeys[] = {"printerName", "port", "macAddr", "status"};

// Auto-default, as a dialog's buttons are: the default's mark follows the focused button.
QPushButton* button(const char* name, const char* key, char mnemonic, QWidget* parent) {
  auto* b = new QPushButton(platform::qt::withMnemonic(L(key), mnemonic), parent);
  b->setObjectName(name);
  return b;
}
}  // namespace

// Builds the widgets first, then registers the observers, and only then hands itself to the
// presenter, because updateControl and the delegate methods draw into those widgets.
OVPrinterManagementWindow::OVPrinterManagementWindow(OVPrinterManagementPresenter* presenter,
                                                     OVPrinterManagementUsage* usage, QWidget* parent)
    : OVPrinterManagementBaseWindow(presenter, parent), usage_(usage) {
  setObjectName("OVPrinterManagementWindowController");
  setWindowTitle(L("IDD_PRNMNG_MAIN_CAPTION"));
  auto* layout = new QVBoxLayout(this);
  auto* guide = new QLabel(L("IDD_PRNMNG_MAIN_IDC_STATIC_GUIDE"), this);
  guide->setObjectName("windowText");
  guide->setWordWrap(true);
  layout->addWidget(guide);
  auto* titleRow = new QHBoxLayout();
  auto* listTitle = new QLabel(L("IDD_PRNMNG_MAIN_IDC_STATIC_PRINTER_LIST"), this);
  listTitle->setObjectName("printerListTitle");
  titleRow->addWidget(listTitle);
  titleRow->addStretch();
  targetPrinterNum_ = new QLabel(this);
  targetPrinterNum_->setObjectName("targetPrinterNumText");
  titleRow->addWidget(targetPrinterNum_);
  layout->addLayout(titleRow);

  tableView_ = new QTableWidget(0, 4, this);
  tableView_->setObjectName("tableView");
  tableView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move the selection
  tableView_->setHorizontalHeaderLabels({L("IDS_OV001"), L("IDS_OV002"), L("IDS_OV040"), L("IDS_OV025")});
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->verticalHeader()->hide();
  // Lifts the header's common limit so that ColumnLimits can give single columns their own. It is
  // also the maximum reported for a column without a limit.
  tableView_->horizontalHeader()->setMaximumSectionSize(std::numeric_limits<int>::max());
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->setColumnWidth(0, 200);
  tableView_->setColumnWidth(1, 130);
  tableView_->setColumnWidth(2, 140);
  tableView_->setMinimumSize(760, 260);
  layout->addWidget(tableView_);
  // A header click thus ends in reloadPrinterList, which sorts printers_ itself and not just the
  // view, keeping row numbers and indexes equal.
  sort_ = std::make_unique<HeaderSort>(
      *tableView_, std::vector<std::string>(std::begin(kColumnKeys), std::end(kColumnKeys)),
      [this] { reloadPrinterList(); });
  // Runs when the user changes the selection by mouse or keyboard; changes made in code are
  // wrapped in a QSignalBlocker and do not get here.
  connect(tableView_, &QTableWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });

  auto* commands = new QHBoxLayout();
  registerButton_ = button("registerButton", "IDC_BUTTON_PRINTER_ADD", 'r', this);
  unregisterButton_ = button("unregisterButton", "IDC_BUTTON_PRINTER_DELETE", 'm', this);
  detailSettingButton_ = button("detailSettingButton", "IDC_BUTTON_DETAIL", 's', this);
  importButton_ = button("importButton", "IDD_PRNMNG_MAIN_IDC_BUTTON_IMPORT", 'i', this);
  exportButton_ = button("exportButton", "IDD_PRNMNG_MAIN_IDC_BUTTON_EXPORT", 'e', this);
  for (QPushButton* b :
       {registerButton_, unregisterButton_, detailSettingButton_, importButton_, exportButton_})
    commands->addWidget(b);
  commands->addStretch();
  progressIndicator_ = new QProgressBar(this);
  progressIndicator_->setObjectName("progressIndicator");
  progressIndicator_->setTextVisible(false);
  progressIndicator_->setMaximumWidth(120);
  progressIndicator_->setToolTip(L("IDS_MSG_OV105"));
  commands->addWidget(progressIndicator_);
  layout->addLayout(commands);
  auto* closing = new QHBoxLayout();
  closing->addStretch();
  okButton_ = button("okButton", "IDOK_M", 'o', this);
  cancelButton_ = button("cancelButton", "IDCANCEL_M", 'c', this);
  okButton_->setDefault(true);
  closing->addWidget(okButton_);
  closing->addWidget(cancelButton_);
  layout->addLayout(closing);

  connect(registerButton_, &QPushButton::clicked, this, [this] { pushRegisterButton(); });
  connect(unregisterButton_, &QPushButton::clicked, this, [this] { pushRemoveButton(); });
  connect(detailSettingButton_, &QPushButton::clicked, this, [this] { pushSettingButton(); });
  connect(importButton_, &QPushButton::clicked, this, [this] { pushImportButton(); });
  connect(exportButton_, &QPushButton::clicked, this, [this] { pushExportButton(); });
  connect(okButton_, &QPushButton::clicked, this, [this] { pushOKButton(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { pushCancelButton(); });

  targetPrinterNum_->setText(L("IDS_MSG_OV077", "0"));
  updateControl();
  // The token travels with each update sent to the main thread. It expires when the destructor
  // resets alive_, so a late update can be told from one for a living window.
  std::weak_ptr<const void> weak = alive_;
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      "OV_UPDATE_PRINTERMANAGEMENT",
      [this, weak](const void*) { platform::runOnMainThread(weak, [this] { updateControl(); }); });
  // From then on reject closes the window without a question.
  terminationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      kApplicationWillTerminate, [this](const void*) { terminating_ = true; });
  // From here on the presenter can call the delegate methods, so the table, the buttons and sort_
  // have to exist by now.
  presenter_->setupPrinterManagementWithDelegate(this);
  // Once the panel is on screen, so that in add mode the register window opens over it.
  QTimer::singleShot(0, this, [this] { presenter_->displayedPrinterManagementPanel(this); });
}

// The observers go first so that no notification arrives at a half-destroyed window, then the
// token of updates already on their way expires, and last the presenter learns that its delegate
// is going.
OVPrinterManagementWindow::~OVPrinterManagementWindow() {
  terminationObserver_.reset();
  observer_.reset();
  alive_.reset();
  presenter_->managementWindowClosing(this);
}

// The window stays open when the presenter does not apply the list. Otherwise the result tells
// whether the list was updated, 1 for yes and 2 for no, and not which button was pressed.
void OVPrinterManagementWindow::pushOKButton() {
  if (processing_ || !presenter_->applyCurrentPrinterListWithDelegate(this)) return;
  done(presenter_->isPrinterListUpdated() ? 1 : 2);
}

// Stays open when the presenter declines the cancel. The result follows the same rule as for OK,
// so a cancelled window still returns 1 if the presenter reports the list as updated.
void OVPrinterManagementWindow::pushCancelButton() {
  if (processing_ || !presenter_->cancelApplyPrinterListWithDelegate(this)) return;
  done(presenter_->isPrinterListUpdated() ? 1 : 2);
}

// QDialog calls this for Escape and for the title bar's close button. Sending both through
// pushCancelButton keeps them from closing the window while it is busy or before the presenter has
// agreed.
void OVPrinterManagementWindow::reject() {
  if (terminating_)
    cancelForTermination();
  else
    pushCancelButton();
}

// The changes not applied are dropped, as a Cancel answered with Yes drops them; at a termination
// there is nobody to ask.
void OVPrinterManagementWindow::cancelForTermination() {
  // While the presenter is communicating the window stays open even at a termination.
  if (processing_) return;
  done(presenter_->isPrinterListUpdated() ? 1 : 2);
}

// The usage events and the update of the held printers follow only when the register panel reports
// success.
void OVPrinterManagementWindow::pushRegisterButton() {
  if (processing_) return;
  if (presenter_->showPrinterRegisterPanelWithDelegate(this)) {
    sendEventRegisterPrinter();
    presenter_->updateHoldPrinterWithDelegate(this);
  }
  // The nested window took the focus; this brings the list back to the front whatever its result
  // was.
  activateWindow();
  raise();
}

void OVPrinterManagementWindow::pushRemoveButton() {
  if (processing_) return;
  presenter_->removePrinterWithDelegate(this);
}

// The list is refreshed only when the setting panel reports success; a dismissed panel leaves the
// rows as they are.
void OVPrinterManagementWindow::pushSettingButton() {
  if (processing_) return;
  if (presenter_->showPrinterDetailSettingPanelWithDelegate(this))
    updateDisplayWithPrinterManagementPresenter(presenter_);
  activateWindow();
  raise();
}

void OVPrinterManagementWindow::pushImportButton() {
  if (processing_) return;
  presenter_->importWithDelegate(this);
  activateWindow();
  raise();
}

void OVPrinterManagementWindow::pushExportButton() {
  if (processing_) return;
  presenter_->exportWithDelegate(this);
  activateWindow();
  raise();
}

// Maps the port type to the code sent with the usage event, ignoring case: "IPv4" and "ipv4" both
// give "2". An unknown type gives an empty string.
std::string OVPrinterManagementWindow::getRegisterPrinterConnectType(const std::string& portType) {
  const QString type = QString::fromStdString(portType).toLower();
  if (type == "usb") return "1";
  if (type == "ipv4") return "2";
  if (type == "ipv6") return "3";
  if (type == "bonjour") return "4";
  return {};
}

// Sends one event for each added printer. Nothing is sent without a usage object, which may be
// null, or when the presenter has no added printers to give.
void OVPrinterManagementWindow::sendEventRegisterPrinter() {
  std::vector<CBasePrinterInfo> added;
  if (!usage_ || !presenter_->getAddedPrinterInfoList(&added)) return;
  for (const CBasePrinterInfo& printer : added)
    usage_->sendEvent("RegisterPrinter",
                      {{"ModelName", printer.ModelName()},
                       {"ConnectType", getRegisterPrinterConnectType(printer.PortType())}});
}

void OVPrinterManagementWindow::printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*,
                                                                     const OVPrinterRow& row) {
  // The size before push_back is the index the new row is about to get: with two rows present, a
  // selected third one gets 2. It must be set before the redraw, which uses it to follow the
  // printer through the sort. Later rows marked as selected do not replace the first.
  if (lastSelectedIndex_ == -1 && row.isSelected) lastSelectedIndex_ = static_cast<int>(printers_.size());
  printers_.push_back(row);
  reloadPrinterList();
}

// The refresh is passed to the main thread together with the window's token, as in the
// notification observer.
void OVPrinterManagementWindow::updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter*) {
  std::weak_ptr<const void> weak = alive_;
  platform::runOnMainThread(
      weak, [this] { presenter_->refreshPrinterManagementUIWithDelegate(this); }, true);
}

void OVPrinterManagementWindow::clearPrinterListWithPrinterManagementPresenter(
    OVPrinterManagementPresenter*) {
  printers_.clear();
  // updateControl tests only for -1, so an old index left here would keep Remove and the settings
  // button enabled over an empty list.
  lastSelectedIndex_ = -1;
  reloadPrinterList();
}

// A null list asks only for a redraw, which keeps the present selection; so does a list in which
// no id matches a row.
void OVPrinterManagementWindow::updateListViewWithPrinterManagementPresenter(
    OVPrinterManagementPresenter*, const std::vector<uint32_t>* selected) {
  reloadPrinterList();
  if (!selected) return;
  // The presenter chose this selection, so it is not reported back. That is why lastSelectedIndex_
  // and the buttons are updated by hand here.
  const QSignalBlocker block(tableView_);
  for (size_t i = 0; i < printers_.size(); ++i)
    if (std::find(selected->begin(), selected->end(), printers_[i].printerID) != selected->end()) {
      // The table holds a single selection, so each match replaces the one before: with matches in
      // rows 1 and 3, row 3 stays selected.
      tableView_->selectRow(static_cast<int>(i));
      lastSelectedIndex_ = static_cast<int>(i);
    }
  updateControl();
}

// Type 0 asks for a file to open, type 1 for a file to save. Any other type, or a platform without
// file panels, gives no path.
std::optional<std::string> OVPrinterManagementWindow::showFileDialogWithPrinterManagementPresenter(
    OVPrinterManagementPresenter*, int type) {
  platform::FilePanelService* panels = platform::uiServices().filePanels;
  if (!panels) return std::nullopt;
  if (type == 0) return panels->chooseFileToOpen("xml");
  if (type == 1) return panels->chooseFileToSave("xml", "");
  return std::nullopt;
}

// Returns true only for Yes, the first button. A type without a text, such as 1, counts as No and
// shows no alert.
bool OVPrinterManagementWindow::showConfirmationPanelWithPrinterManagementPresenter(
    OVPrinterManagementPresenter*, int type) {
  const char* key = type == 0   ? "IDS_MSG_OV047"
                    : type == 2 ? "IDS_MSG_OV083"
                    : type == 3 ? "IDS_MSG_OV217"
                    : type == 4 ? "IDS_MSG_OV103"
                                : nullptr;
  if (!key) return false;
  const int keeping = type == 2 ? 1 : 0;  // "Discard them?": Return keeps the changes
  return OVAlert::showAlert(
             console::localizedString(key),
             {console::localizedString("IDS_MSG_YES_M"), console::localizedString("IDS_MSG_NO_M")}, 0,
             keeping) == platform::kAlertFirstButtonReturn;
}

// Shows the text for the given type with a single OK button; a type not listed returns before any
// alert appears.
void OVPrinterManagementWindow::showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*,
                                                                                int type) {
  using console::localizedString;
  std::string text;
  switch (type) {
    case 0: text = localizedString("IDS_MSG_OV093"); break;
    case 1: text = localizedString("IDS_MSG_OV012"); break;
    case 2: text = localizedString("IDS_MSG_OV008"); break;
    case 3: text = localizedString("IDS_MSG_OV001"); break;
    case 4: text = localizedString("IDS_MSG_OV002"); break;
    case 5: text = localizedString("IDS_MSG_OV088") + localizedString("IDS_MSG_OV094"); break;
    case 6: text = localizedString("IDS_MSG_OV104"); break;
    case 7: text = localizedString("IDS_MSG_OV110"); break;
    case 8: text = localizedString("IDS_MSG_OV060"); break;  // the registration's printer checks failed
    case 9: text = localizedString("IDS_MSG_OV010"); break;
    case 10: text = localizedString("IDS_MSG_OV011"); break;
    case 11: text = localizedString("IDS_MSG_REGISTERED_ONCE"); break;
    default: return;
  }
  OVAlert::showAlert(text, {localizedString("IDOK_M")}, type >= 9 ? 1 : 0);
}

void OVPrinterManagementWindow::sortByColumn(int column, bool ascending) { sort_->sortBy(column, ascending); }

// Redraws the whole table from printers_ and carries the selection over by printer id. If row 0
// with id 7 is selected and the sort moves it to row 2, lastSelectedIndex_ ends as 2.
void OVPrinterManagementWindow::reloadPrinterList() {
  std::vector<std::string> statuses;
  for (const OVPrinterRow& row : printers_) statuses.push_back(row.status);
  // Fitted again on each redraw, since the status texts change with the rows.
  adjustColumnWidth(*tableView_, 3, widestText(*tableView_, statuses),
                    kPrinterManagementColumnStatusDefaultWidth,
                    kPrinterManagementColumnStatusDefaultMaxWidth);
  targetPrinterNum_->setText(L("IDS_MSG_OV077", std::to_string(printers_.size())));
  const bool hadSelection =
      lastSelectedIndex_ >= 0 && lastSelectedIndex_ < static_cast<int>(printers_.size());
  // Taken before the sort, while the index still points at the selected printer. The 0 is only a
  // filler; hadSelection decides whether the id is used.
  const uint32_t selectedId = hadSelection ? printers_[lastSelectedIndex_].printerID : 0;
  sort_->apply(printers_);
  {
    // Without the blocker, clearing the selection would run tableViewSelectionDidChange in the
    // middle of the redraw and tell the presenter that the printer was deselected.
    const QSignalBlocker block(tableView_);
    tableView_->clearSelection();
    tableView_->setRowCount(static_cast<int>(printers_.size()));
    for (size_t i = 0; i < printers_.size(); ++i) {
      const OVPrinterRow& row = printers_[i];
      const int r = static_cast<int>(i);
      tableView_->setItem(r, 0, textItem(row.printerName));
      tableView_->setItem(r, 1, textItem(row.port));
      tableView_->setItem(r, 2, textItem(row.macAddr));
      tableView_->setItem(r, 3, textItem(row.status));
    }
    if (hadSelection) lastSelectedIndex_ = selectPrinterRow(*tableView_, printers_, selectedId);
  }
  updateControl();
}

// Tells the presenter about the old row first and the new one second, so that the old printer is
// no longer selected when the new one is. lastSelectedIndex_ is replaced only afterwards, because
// the first call needs it.
void OVPrinterManagementWindow::tableViewSelectionDidChange() {
  const QList<QTableWidgetSelectionRange> ranges = tableView_->selectedRanges();
  // With single selection of whole rows there is at most one selected row, so the top of the first
  // range is that row.
  const int selected = ranges.isEmpty() ? -1 : ranges.front().topRow();
  if (lastSelectedIndex_ >= 0 && lastSelectedIndex_ < static_cast<int>(printers_.size()))
    presenter_->selectManagementPrinterAtPrinterID(printers_[lastSelectedIndex_].printerID, false, this);
  if (selected >= 0 && selected < static_cast<int>(printers_.size()))
    presenter_->selectManagementPrinterAtPrinterID(printers_[selected].printerID, true, this);
  lastSelectedIndex_ = selected;
  updateControl();
}

// Brings processing_ and the widgets in line with the presenter. It has to run after each change
// of the rows or the selection, as Remove and the settings button need a selected row and Export
// needs at least one printer.
void OVPrinterManagementWindow::updateControl() {
  processing_ = presenter_->communications();
  hasCommunicationError_ = presenter_->hasIPv6CommunicationError();
  const bool selected = lastSelectedIndex_ != -1;
  unregisterButton_->setEnabled(!processing_ && selected);
  detailSettingButton_->setEnabled(!processing_ && selected);
  exportButton_->setEnabled(!processing_ && !printers_.empty());
  registerButton_->setEnabled(!processing_);
  importButton_->setEnabled(!processing_);
  okButton_->setEnabled(!processing_);
  cancelButton_->setEnabled(!processing_);
  progressIndicator_->setRange(0, processing_ ? 0 : 1);  // a busy bar while the merge runs
  progressIndicator_->setVisible(processing_);
}

// ---- The presenter's windows ---------------------------------------------------------------------

int QtPrinterManagementWindows::runManagementWindow(OVPrinterManagementPresenter* presenter) {
  OVPrinterManagementWindow window(presenter, presenter->usage());
  // Windows opened while this dialog runs take it as their parent, so they appear over the list.
  top_ = &window;
  const int code = platform::qt::dialogRunner().exec(window);
  // Any result other than 1, including the 0 of a plain rejection, counts as 2, "not updated".
  return code == 1 ? 1 : 2;
}

// Returns 1 when accepted and 0 otherwise, as the selection, setting and search option dialogs do;
// only the management window uses 1 and 2.
int QtPrinterManagementWindows::runRegisterWindow(OVPrinterManagementPresenter* presenter) {
  OVPrinterRegisterWindow window(presenter, top_);
  return platform::qt::dialogRunner().exec(window) == 1 ? 1 : 0;
}

int QtPrinterManagementWindows::runSelectionWindow(OVPrinterManagementPresenter* presenter) {
  OVPrinterSelectionWindow window(presenter, top_);
  return platform::qt::dialogRunner().exec(window) == 1 ? 1 : 0;
}

int QtPrinterManagementWindows::runSettingWindow(OVPrinterManagementPresenter* presenter) {
  OVPrinterSettingWindow window(presenter, top_);
  return platform::qt::dialogRunner().exec(window) == 1 ? 1 : 0;
}

int QtPrinterManagementWindows::runSearchOptionDialog(std::string* communityName,
                                                      OVPrinterManagementUsage* usage) {
  // Its parent is whichever window is active, and not top_, so the dialog also opens over a nested
  // window.
  CSearchOptionCtrl dialog(QApplication::activeWindow());
  CSearchOptionPresenter presenter(&dialog, communityName, usage);
  // Called only after the presenter has been built on the dialog, and before the dialog is run.
  dialog.windowDidLoad();
  return platform::qt::dialogRunner().exec(dialog) == 1 ? 1 : 0;
}

void QtPrinterManagementWindows::runProgressWindow(const std::string& text,
                                                   const std::function<bool()>& keepRunning) {
  OVProgressWindowController window(top_);
  window.setWindowText(platform::qt::plainText(text));
  window.runModalWhile(keepRunning);
}

// Supplies the Qt windows to the presenter layer's function of the same name and turns its bool
// into the codes of runManagementWindow: 1 for true, 2 for false.
int RunPrinterManagementPanel(CMngPrinterListModel* model, const PrinterManagementSettings& settings,
                              bool showAddPanel) {
  QtPrinterManagementWindows windows;
  return console::RunPrinterManagementPanel(model, settings, windows, nullptr, showAddPanel) ? 1 : 2;
}

}  // namespace velmora::console::views
