/*
 * Shows the printer status tab: a sortable printer table, a read-only summary below it, and the
 * refresh and remote UI buttons. User actions go to the presenter with this view as delegate, and
 * the presenter's callbacks change the model rows and redraw them. While the code itself changes
 * the table, rebuilding_ is set, so the table's signals are not passed back to the presenter as
 * user actions. rowsSorted_ tells whether the rows still follow sortDescriptors_ and so decides
 * between a single sorted insertion and a full sort.
 */
#include "console/views/OVPrinterStatusViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "Logger/LogEntry.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/StatusText.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui_services.h"

namespace velmora::console::views {

using velmora::platform::qt::plainText;

OVPrinterStatusViewController::OVPrinterStatusViewController(OVMainPresenter* presenter, QWidget* parent)
    : QWidget(parent), presenter_(presenter) {
  setObjectName("printerStatusView");
  tableView_ = new QTableView(this);
  tableView_->setObjectName("tableView");
  tableView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move the selection
  // The model is set before the selection signal is connected further down: setModel() gives the
  // view a new selection model, and a connection to the earlier one would hear nothing.
  tableView_->setModel(&model_);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A status text longer than its column goes on in the row's second line.
  tableView_->setWordWrap(true);
  tableView_->verticalHeader()->hide();
  tableView_->setIconSize(QSize(18, 18));
  QHeaderView* header = tableView_->horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  // A stretched last section would change width with the window, and columnResized() would report
  // that to the presenter as a width chosen by the user.
  header->setStretchLastSection(false);
  header->setTextElideMode(Qt::ElideRight);

  summaryTextView_ = new QPlainTextEdit(this);
  summaryTextView_->setObjectName("summaryTextView");
  summaryTextView_->setReadOnly(true);
  summaryTextView_->setTabChangesFocus(true);

  updateButton_ = new QPushButton(plainText(localizedString("IDS_OV_REFRESH")), this);
  updateButton_->setObjectName("updateButton");
  updateButton_->setToolTip(plainText(localizedString("IDS_MSG_OV113")));
  remoteUIButton_ = new QPushButton(plainText(localizedString("IDC_BUTTON_REMOTEUI")), this);
  remoteUIButton_->setObjectName("remoteUIButton");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(updateButton_);
  buttons->addStretch(1);
  buttons->addWidget(remoteUIButton_);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(tableView_);
  splitter->addWidget(summaryTextView_);
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addLayout(buttons);

  connect(updateButton_, &QPushButton::clicked, this, [this] { updatePrinterList(); });
  connect(remoteUIButton_, &QPushButton::clicked, this, [this] { executePrinterInfo(); });
  // The header reports logical sections, which stay valid indexes into columns() after the user
  // has dragged columns about.
  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
    if (logical >= 0 && logical < int(model_.columns().size()))
      sortByColumn(model_.columns()[size_t(logical)].id);
  });
  connect(header, &QHeaderView::sectionMoved, this, &OVPrinterStatusViewController::columnMoved);
  connect(header, &QHeaderView::sectionResized, this, &OVPrinterStatusViewController::columnResized);
  connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { selectionChanged(); });

  // Posted on any thread, once per printer's answer during a refresh: the controls are
  // re-evaluated later on the main thread, once for all posts until then.
  updateControlObserver_ = velmora::platform::NotificationCenter::defaultCenter().addObserver(
      "OV_UPDATE_CONTROL", [this](const void*) { scheduleUpdateControl(); });
  updateControl();
}

OVPrinterStatusViewController::~OVPrinterStatusViewController() {
  // The observer goes first, so that no new post asks for an update. Dropping alive_ then lets the
  // weak_ptr of an update already requested expire, and last the presenter is told to forget this
  // delegate.
  updateControlObserver_.reset();
  alive_.reset();
  if (presenter_) presenter_->forgetPrinterStatusDelegate(this);
}

void OVPrinterStatusViewController::setPresenter(OVMainPresenter* presenter) {
  // The old presenter has to be told before the pointer is replaced, as nothing here reaches it
  // afterwards. Setting the same presenter again skips this step, and null is allowed:
  // updateControl() then disables both buttons.
  if (presenter_ && presenter_ != presenter) presenter_->forgetPrinterStatusDelegate(this);
  presenter_ = presenter;
  updateControl();
}

void OVPrinterStatusViewController::setup() {
  // Sorting starts with iconID ascending as the one key. Rows already shown keep their order for
  // now; with rowsSorted_ false, the next printer added sorts the whole list.
  sortDescriptors_ = {SortDescriptor{"iconID", true}};
  rowsSorted_ = false;
  showSortIndicator();
}

void OVPrinterStatusViewController::onTabSelected() {
  // Besides drawing the summary again, this is where rows that were updated in place get sorted
  // again, because the redraw reloads with sorting.
  if (presenter_) redrawPrinterStatusTabWithPresenter(*presenter_);
}

// ---- Commands ----

void OVPrinterStatusViewController::updatePrinterList() {
  // The state is tested again here, because the button can still look enabled while a scheduled
  // updateControl() has not run yet.
  if (!presenter_ || !isAvailableUpdatePrinterList()) return;
  presenter_->updatePrinterStatusWithDelegate(this);
  // Posted after the presenter was asked to start, so that the buttons are evaluated against its
  // new state and not the idle one.
  velmora::platform::NotificationCenter::defaultCenter().post("OV_UPDATE_CONTROL");
  if (onUsage) onUsage("count", "PrinterStatusUpdate");
}

void OVPrinterStatusViewController::executePrinterInfo() {
  if (!presenter_ || !isAvailableRemoteUI()) return;
  presenter_->launchRemoteUIWithDelegate(this);
  velmora::platform::NotificationCenter::defaultCenter().post("OV_UPDATE_CONTROL");
  if (onUsage) onUsage("count", "LaunchRemoteUI");
  // The name is that of the printer selected after the launch call. It stays empty if the
  // presenter writes nothing into it.
  std::string model;
  presenter_->getSelectedPrinterModelName(model);
  if (onEvent) onEvent("PrinterInfoCount", {{"ModelName", model}});
}

bool OVPrinterStatusViewController::isAvailableRemoteUI() const {
  // The null test must come first in the chain, as the later terms dereference the presenter. The
  // id itself is not wanted here, only whether a printer is selected.
  return presenter_ && !presenter_->isPrinterStatusUpdating() && presenter_->getSelectedPrinterId();
}

bool OVPrinterStatusViewController::isAvailableUpdatePrinterList() const {
  return presenter_ && !presenter_->isPrinterStatusUpdating() && !presenter_->isApplicationClosing();
}

void OVPrinterStatusViewController::scheduleUpdateControl() {
  // For callers that come in bursts, such as one call per added row. The weak_ptr goes along so
  // that a call falling due after the destructor can be told apart and dropped.
  updateControlCall_.request(std::weak_ptr<const void>(alive_), [this] { updateControl(); });
}

void OVPrinterStatusViewController::updateControl() {
  // A view that sits in no tab widget counts as selected, so its buttons depend on the modal
  // window and the presenter alone.
  bool selectedTab = true;
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(ancestor)) {
      // The current page may be this view itself or a container around it. The walk stops at the
      // nearest tab widget, so tab widgets further out have no say.
      selectedTab = tabs->currentWidget() == this ||
                    (tabs->currentWidget() && tabs->currentWidget()->isAncestorOf(this));
      break;
    }
  const bool usable = selectedTab && QApplication::activeModalWidget() == nullptr;
  // These members hold the full answer, with tab and modal window taken into account, whereas the
  // isAvailable methods ask only the presenter.
  availableRemoteUI_ = usable && isAvailableRemoteUI();
  availableUpdatePrinterList_ = usable && isAvailableUpdatePrinterList();
  remoteUIButton_->setEnabled(availableRemoteUI_);
  updateButton_->setEnabled(availableUpdatePrinterList_);
}

// ---- Sorting and reloading ----

void OVPrinterStatusViewController::sortByColumn(const std::string& columnId) {
  // A click on the leading column flips its direction. A click on another column brings it to the
  // front with the direction it had, and the former leader becomes the second key. With keys A, B
  // both ascending, a click on B gives B, A, both ascending; a second click on B gives B
  // descending, A ascending. A column without a descriptor changes nothing.
  SortDescriptor descriptor;
  if (!velmora::console::views::sortDescriptorForColumn(columnId, &descriptor)) return;
  auto found = std::find_if(sortDescriptors_.begin(), sortDescriptors_.end(),
                            [&](const SortDescriptor& each) { return each.key == descriptor.key; });
  if (found != sortDescriptors_.end()) {
    if (found == sortDescriptors_.begin()) found->ascending = !found->ascending;
    // Copied before erase(), which invalidates the iterator.
    descriptor = *found;
    sortDescriptors_.erase(found);
  }
  sortDescriptors_.insert(sortDescriptors_.begin(), descriptor);
  showSortIndicator();
  reloadPrinterList(true);
}

void OVPrinterStatusViewController::showSortIndicator() {
  QHeaderView* header = tableView_->horizontalHeader();
  // The earlier value is put back at the end instead of a plain false, so that a caller already
  // rebuilding stays guarded.
  const bool wasRebuilding = rebuilding_;
  rebuilding_ = true;
  // Stays -1 when no column has the leading sort key, and the arrow is then hidden. If several
  // columns share that key, the last of them gets the arrow.
  int section = -1;
  if (!sortDescriptors_.empty())
    for (size_t i = 0; i < model_.columns().size(); ++i) {
      SortDescriptor prototype;
      if (velmora::console::views::sortDescriptorForColumn(model_.columns()[i].id, &prototype) &&
          prototype.key == sortDescriptors_.front().key)
        section = int(i);
    }
  header->setSortIndicatorShown(section >= 0);
  if (section >= 0)
    header->setSortIndicator(section,
                             sortDescriptors_.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  rebuilding_ = wasRebuilding;
}

void OVPrinterStatusViewController::reloadPrinterList(bool sort) {
  if (sort) model_.sortRows(sortDescriptors_);
  // A reload without sorting also clears the flag, since the caller may have changed values that
  // the order rests on. The next added printer then takes the full sort.
  rowsSorted_ = sort;
  const bool wasRebuilding = rebuilding_;
  // A selection lost during the reload must not reach selectionChanged(), which would deselect the
  // printer in the presenter. The selection is put back from the presenter right after.
  rebuilding_ = true;
  model_.reload();
  rebuilding_ = wasRebuilding;
  selectPresenterPrinter(false);
  updateControl();
}

void OVPrinterStatusViewController::selectPresenterPrinter(bool scroll) {
  // The presenter holds the selection and the table follows it. A selected printer that has no row
  // leaves the table's selection as it is.
  uint32_t id = 0;
  const bool wasRebuilding = rebuilding_;
  rebuilding_ = true;
  if (presenter_ && presenter_->getSelectedPrinterId(&id)) {
    const int row = model_.rowOfPrinter(id);
    if (row >= 0) {
      tableView_->selectRow(row);
      if (scroll) tableView_->scrollTo(model_.index(row, 0));
    }
  } else if (scroll) {
    tableView_->clearSelection();
  }
  rebuilding_ = wasRebuilding;
}

void OVPrinterStatusViewController::selectionChanged() {
  // Only changes made outside a rebuild count as the user's choice; without this test
  // selectPresenterPrinter() would send the presenter its own selection again.
  if (rebuilding_ || !presenter_) return;
  const QModelIndexList selected = tableView_->selectionModel()->selectedRows();
  // An empty selection, or a row past the end of the list, is passed on as no printer.
  if (selected.isEmpty() || selected.front().row() >= int(model_.rows().size()))
    presenter_->deselectPrinter();
  else
    presenter_->selectPrinter(model_.rows()[size_t(selected.front().row())].printerID);
  updateControl();
}

// ---- Columns ----

std::string OVPrinterStatusViewController::columnIdAtVisual(int visual) const {
  // logicalIndex() gives -1 for a place outside the header, for instance next to the first or last
  // column, and the caller then gets an empty id.
  const int logical = tableView_->horizontalHeader()->logicalIndex(visual);
  if (logical < 0 || logical >= int(model_.columns().size())) return {};
  return model_.columns()[size_t(logical)].id;
}

bool OVPrinterStatusViewController::shouldReorderColumn(int column, int target) const {
  // Both columns need the presenter's consent, the dragged one first. With a target of -1 the
  // dragged column's own answer decides; any other target outside the list is refused.
  if (!presenter_ || column < 0 || column >= int(model_.columns().size())) return false;
  if (!presenter_->shouldReorderColumn(model_.columns()[size_t(column)].id)) return false;
  if (target == -1) return true;
  if (target < 0 || target >= int(model_.columns().size())) return false;
  return presenter_->shouldReorderColumn(model_.columns()[size_t(target)].id);
}

// Reports a finished drag in terms of column ids. With the order A B C D, dragging A from place 0
// to 2 gives B C A D, and the neighbour is at place 1, which is C. Dragging D from 3 to 1 gives A
// D B C, and the neighbour is at place 2, which is B.
void OVPrinterStatusViewController::columnMoved(int logical, int oldVisual, int newVisual) {
  if (rebuilding_) return;
  QHeaderView* header = tableView_->horizontalHeader();
  if (oldVisual == newVisual) {
    VELMORA_APPLOG_I(0, "not move.");
    return;
  }
  // Its neighbour now: the column it was dropped onto.
  const int neighbourVisual = newVisual < oldVisual ? newVisual + 1 : newVisual - 1;
  const int neighbourLogical = header->logicalIndex(neighbourVisual);
  // Ids are taken now and not indexes, because the columns may have been set anew by the time the
  // timer fires.
  const std::string movedId =
      logical >= 0 && logical < int(model_.columns().size()) ? model_.columns()[size_t(logical)].id : "";
  const std::string neighbourId = columnIdAtVisual(neighbourVisual);
  const bool allowed = shouldReorderColumn(logical, neighbourLogical);
  // The header shows the drop at once; the columns are rebuilt (or put back) after the drag.
  QTimer::singleShot(0, this, [this, movedId, neighbourId, allowed, oldVisual, newVisual] {
    // The timer is bound to this view, so the lambda does not run once the view is destroyed. The
    // presenter, however, may have been set to null since the drag.
    if (!presenter_) return;
    if (!allowed || !presenter_->statusListColumnOrderDidChange(movedId, neighbourId, this)) {
      // Without the flag, moving the section back would arrive in columnMoved() as another drag
      // and be offered to the presenter.
      rebuilding_ = true;
      tableView_->horizontalHeader()->moveSection(newVisual, oldVisual);
      rebuilding_ = false;
    }
  });
}

void OVPrinterStatusViewController::columnResized(int logical, int /*oldSize*/, int newSize) {
  // Widths set by updatePrinterStatusListHeader() are stopped by rebuilding_, so the presenter
  // hears only of widths that changed outside a rebuild.
  if (rebuilding_ || !presenter_ || logical < 0 || logical >= int(model_.columns().size())) return;
  presenter_->statusListColumnDidResize(model_.columns()[size_t(logical)].id, double(newSize));
}

void OVPrinterStatusViewController::updatePrinterStatusListHeader(
    const std::vector<ColumnHeaderInfo>& columns) {
  // Stays set through the new columns, the moves and the resizes, as each of them can fire header
  // or selection signals that end in this view's handlers.
  rebuilding_ = true;
  QHeaderView* header = tableView_->horizontalHeader();
  model_.setColumns(columns);
  // A fresh model layout: visual order back to the descriptions' order.
  for (int logical = 0; logical < header->count(); ++logical) {
    const int visual = header->visualIndex(logical);
    if (visual != logical) header->moveSection(visual, logical);
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    const bool icon = columns[i].id == "icon";
    // The user can drag the width of the other columns, but not that of the icon column.
    header->setSectionResizeMode(int(i), icon ? QHeaderView::Fixed : QHeaderView::Interactive);
    // A size of 0 or below is passed as 1, since a section cannot take a negative width.
    header->resizeSection(int(i), std::max(columns[i].size, 1));
  }
  rebuilding_ = false;
  showSortIndicator();  // the kept descriptors; the rows are not re-sorted here
  selectPresenterPrinter(false);
}

// ---- Presenter callbacks ----

void OVPrinterStatusViewController::removeAllItemsWithPresenter(OVMainPresenter&) {
  model_.rows().clear();
  // Sorting an empty list costs nothing but sets rowsSorted_, so the printers that follow can go
  // straight to their sorted places.
  reloadPrinterList(true);
}

void OVPrinterStatusViewController::clearPrinterStatusItemsWithPresenter(OVMainPresenter&,
                                                                         const PrinterStatusUpdate& reading) {
  // The same reading is applied to each row, whatever its printer id. The reload then leaves the
  // order alone, so the rows do not jump about while their values are cleared.
  for (PrinterStatusRow& row : model_.rows()) reading.applyTo(row);
  reloadPrinterList(false);
}

void OVPrinterStatusViewController::clearSummaryMessageWithPresenter(OVMainPresenter&) {
  summaryTextView_->clear();
}

void OVPrinterStatusViewController::updateSummaryMessageWithPresenter(OVMainPresenter&,
                                                                      const std::string& message) {
  summaryTextView_->setPlainText(plainText(message));
}

void OVPrinterStatusViewController::mainPresenterAddPrinter(OVMainPresenter&, const PrinterStatusRow& row) {
  // A sorted insertion needs rows that already follow the descriptors. Otherwise, as after setup()
  // or an update in place, the row is appended and the whole list sorted, which sets the flag for
  // the next row.
  if (!rowsSorted_) {
    model_.rows().push_back(row);
    reloadPrinterList(true);
    return;
  }
  // A fleet's rows come one by one: each goes straight to its sorted place, so the table is neither
  // re-sorted nor reset per row.
  const bool wasRebuilding = rebuilding_;
  rebuilding_ = true;
  model_.insertSortedRow(row, sortDescriptors_);
  rebuilding_ = wasRebuilding;
  // Looks the row up again by printer id, because an insertion above the selected printer changes
  // its row number.
  selectPresenterPrinter(false);
  scheduleUpdateControl();
}

void OVPrinterStatusViewController::redrawPrinterStatusTabWithPresenter(OVMainPresenter& presenter) {
  summaryTextView_->setPlainText(plainText(presenter.summaryMessage()));
  reloadPrinterList(true);
  // Comes after the sort, when the row numbers are final. With no printer selected in the
  // presenter, this call clears the table's selection.
  selectPresenterPrinter(true);
}

void OVPrinterStatusViewController::updatePrinterStatusWithPresenter(OVMainPresenter&,
                                                                     const PrinterStatusUpdate& info) {
  // A printer without a row gives a negative index; its update is then dropped and only the
  // buttons are evaluated again.
  const int index = model_.rowOfPrinter(info.printerID);
  if (index >= 0) {
    info.applyTo(model_.rows()[size_t(index)]);
    // The new values may no longer fit the sort order. The row does not move now, but the next
    // added printer or redraw sorts the list.
    rowsSorted_ = false;
    // The row stays where it is: only its cells are drawn again (no re-sort, the selection holds).
    model_.rowChanged(index);
  }
  scheduleUpdateControl();
}

void OVPrinterStatusViewController::showMessageDialogWithPresenter(OVMainPresenter&) {
  OVAlert::showAlert(localizedString("IDS_MSG_OV069") + localizedString("IDS_MSG_OV106"),
                     {localizedString("IDOK_M")}, 2);
}

void OVPrinterStatusViewController::showMessageDialogWithPresenter(OVMainPresenter&, int type) {
  std::string text;
  if (type == kRemoteUiUsbPrinter) text = localizedString("IDS_MSG_OV062");
  if (type == kRemoteUiIpv6Printer) text = localizedString("IDS_MSG_OV118");
  if (type == kRemoteUiNoPage) text = localizedString("IDS_MSG_OV060");
  OVAlert::showAlert(text, {localizedString("IDOK_M")}, 0);
}

}  // namespace velmora::console::views
