/*
 * Shows the calibration tab: the tree of groups and printers on the left, the current medium and
 * the media table on the right. User actions go to the presenter, which gets this object as its
 * delegate and fills the tree, the pop-up and the table through it. Tree changes mark the outline
 * stale and are applied as one model reset, at once or at the end of a TreeBatch; reloading_ keeps
 * the code's own selection changes from reaching the presenter as if the user had made them.
 * Button states are worked out in updateControl(), called directly or requested by a notification.
 */
#include "console/views/OVCalibrationViewController.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "CommonUtil/Localizer.h"
#include "Logger/LogEntry.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/views/OVLinkTreeModel.h"
#include "console/views/OVMediaStatusWindowController.h"
#include "console/views/OVProgressWindowController.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui_services.h"

namespace velmora::console::views {

using velmora::platform::NotificationCenter;
using velmora::platform::qt::plainText;

namespace {

// Posting this name asks for the button states to be worked out again; the constructor registers
// the observer that answers it.
constexpr const char* kUpdateControl = "OV_UPDATE_CONTROL";
// The index is the table column, so the order must match the header labels and the cells set in
// reloadMediaTable(): a click on column 2 sorts by "status".
const char* const kColumnKeys[] = {"iconState", "mediaName", "status", "calibrationDateTime"};

QString text(const char* key) { return plainText(localizedString(key)); }

// Returns the widget with its own type, so that creating, naming and assigning it fit in one
// expression.
template <typename T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Made without a parent; the label gets one when layOut() puts it into the view's layout.
QLabel* label(const char* name, const char* key) {
  auto* l = named(new QLabel(text(key)), name);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

// A batch of the presenter's changes to the tree: the outline is reset once at its end, not once per
// node added or removed (a fleet's redraw adds a thousand printers one by one).
class OVCalibrationViewController::TreeBatch {
 public:
  // Batches nest by counting. With two open, the inner destructor takes the count from 2 to 1 and
  // leaves the outline alone; the outer one reaches 0 and resets it.
  explicit TreeBatch(OVCalibrationViewController& view) : view_(view) { ++view_.treeBatches_; }
  ~TreeBatch() {
    if (--view_.treeBatches_ == 0) view_.resetOutlineIfChanged();
  }
  // A copy would lower the count a second time for a single increment, so copying is ruled out.
  TreeBatch(const TreeBatch&) = delete;
  TreeBatch& operator=(const TreeBatch&) = delete;

 private:
  OVCalibrationViewController& view_;
};

OVCalibrationViewController::OVCalibrationViewController(OVCalibrationTabPresenter& presenter,
                                                         QWidget* parent)
    : QWidget(parent), presenter_(presenter) {
  setObjectName(QStringLiteral("OVCalibrationViewController"));
  // The order matters: layOut() and connectControls() use the widgets made before them, and the
  // selection model connected there exists only once the tree has its model.
  makeLinkTree();
  makeMediaControls();
  makeMediaTable();
  layOut();
  connectControls();
  // Posted from any thread, once per printer's answer during a refresh: the availability is worked
  // out later on the main thread, once for all posts until then.
  std::weak_ptr<const void> alive = alive_;
  // The weak reference goes along with each request: the destructor resets alive_, which lets a
  // request still waiting tell that the view is gone.
  updateObserver_ = NotificationCenter::defaultCenter().addObserver(
      kUpdateControl,
      [this, alive](const void*) { updateControlCall_.request(alive, [this] { updateControl(); }); });
  hideUpdatingProgress(presenter_, true);
  adjustTreeTableColumnWidth();
}

void OVCalibrationViewController::makeLinkTree() {
  printerListView_ = named(new QTreeView, "printerListView");
  printerListView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move the selection
  treeModel_ = new OVLinkTreeModel(linkTree(), presenter_, this);
  printerListView_->setModel(treeModel_);
  // setItemDelegate() takes no ownership, so the tree is given as the delegate's parent to free
  // it.
  printerListView_->setItemDelegate(new OVLinkDataCell(printerListView_));
  printerListView_->setHeaderHidden(true);
  printerListView_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Fixed and not stretched, the column keeps exactly the width that adjustTreeTableColumnWidth()
  // gives it.
  printerListView_->header()->setSectionResizeMode(QHeaderView::Fixed);
  printerListView_->header()->setStretchLastSection(false);
  printerListView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The refresh buttons, the medium's pop-up and guide, the filter and the progress.
void OVCalibrationViewController::makeMediaControls() {
  calibrationLinkUpdateButton_ = named(new QToolButton, "calibrationLinkUpdateButton");
  calibrationLinkUpdateButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  calibrationLinkUpdateButton_->setToolTip(text("IDS_MSG_OV114"));
  calibrationLinkUpdateButton_->setAccessibleName(calibrationLinkUpdateButton_->toolTip());  // an icon only
  paperListUpdateButton_ = named(new QToolButton, "paperListUpdateButton");
  paperListUpdateButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  paperListUpdateButton_->setToolTip(text("IDS_MSG_OV115"));
  paperListUpdateButton_->setAccessibleName(paperListUpdateButton_->toolTip());  // an icon only

  paperTypePopupButton_ = named(new QComboBox, "paperTypePopupButton");
  paperTypePopupButton_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  paperFilterPopupButton_ = named(new QComboBox, "paperFilterPopupButton");
  // Row and tag carry the same number for these three items. Keep it so: mediaListFilterType()
  // works from the row, changeMediaListFilter() from the tag.
  paperFilterPopupButton_->addItem(text("IDM_MEDIA_CALIBRATED"), 0);
  paperFilterPopupButton_->addItem(text("IDM_MEDIA_ALL"), 1);
  paperFilterPopupButton_->addItem(text("IDM_MEDIA_CUSTOM"), 2);
  filterTag_ = 0;
  paperTypeGuideTextView_ = named(new QPlainTextEdit, "paperTypeGuideTextView");
  paperTypeGuideTextView_->setTabChangesFocus(true);
  paperTypeGuideTextView_->setReadOnly(true);
  paperTypeGuideTextView_->setMaximumHeight(90);
  levelIndicator_ = named(new QProgressBar, "levelIndicator");
  levelIndicator_->setRange(0, 100);
  levelIndicator_->setValue(0);
  progressIndicator_ = named(new QProgressBar, "progressIndicator");
  // A range of 0 to 0 turns the bar into Qt's busy indicator, which moves without showing an
  // amount.
  progressIndicator_->setRange(0, 0);
  progressIndicator_->setMaximumWidth(80);
  progressIndicator_->setTextVisible(false);
  progressTextField_ = label("progressTextField", "IDC_STATIC_MEDIAUPDATING");
}

// The media table and the command buttons below it.
void OVCalibrationViewController::makeMediaTable() {
  mediaTableView_ = named(new QTableWidget(0, 4), "mediaTableView");
  mediaTableView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move the selection
  mediaTableView_->setHorizontalHeaderLabels(
      {QString(), text("IDS_OV024"), text("IDS_OV025"), text("IDS_OV026")});
  mediaTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  mediaTableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  mediaTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mediaTableView_->verticalHeader()->hide();
  mediaTableView_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  mediaTableView_->horizontalHeader()->setStretchLastSection(true);
  // Only the arrow is shown. The widget's own sorting stays off because table row i has to remain
  // listMedias_[i]; selectedMediaId() and sortMediaTable() depend on that.
  mediaTableView_->horizontalHeader()->setSortIndicatorShown(true);
  // Column 3 needs no width of its own, as the last section stretches over the rest.
  mediaTableView_->setColumnWidth(0, 28);
  mediaTableView_->setColumnWidth(1, 220);
  mediaTableView_->setColumnWidth(2, 220);

  calibrationButton_ = named(new QPushButton(text("IDC_BUTTON_CALIBRATION")), "calibrationButton");
  mediaStatusButton_ = named(new QPushButton(text("IDC_BUTTON_MEDIAINFO")), "mediaStatusButton");
  calibrationMonitorButton_ = named(new QPushButton(text("IDC_BUTTON_DRENNIK")), "calibrationMonitorButton");
}

// Places the widgets made before; the stretch factors give spare width to the media side, while
// the tree keeps to the width of its titles.
void OVCalibrationViewController::layOut() {
  auto* left = new QVBoxLayout;
  auto* treeHead = new QHBoxLayout;
  treeHead->addWidget(label("printerTitle", "IDD_CALIBRATION_IDC_STATIC_PRINTER"));
  treeHead->addStretch();
  treeHead->addWidget(calibrationLinkUpdateButton_);
  left->addLayout(treeHead);
  left->addWidget(printerListView_);

  auto* right = new QGridLayout;
  right->addWidget(label("mediaTypeTitle", "IDC_STATIC_CURRENTMEDIA"), 0, 0);
  right->addWidget(paperTypePopupButton_, 0, 1);
  right->addWidget(label("calibrationProgressTitle", "IDD_CALIBRATION_IDC_STATIC_ADVISABILITY"), 1, 0);
  right->addWidget(levelIndicator_, 1, 1);
  right->addWidget(paperTypeGuideTextView_, 2, 0, 1, 2);
  auto* listHead = new QHBoxLayout;
  listHead->addWidget(paperFilterPopupButton_);
  listHead->addWidget(paperListUpdateButton_);
  listHead->addStretch();
  listHead->addWidget(progressIndicator_);
  listHead->addWidget(progressTextField_);
  right->addLayout(listHead, 3, 0, 1, 2);
  right->addWidget(mediaTableView_, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mediaStatusButton_);
  buttons->addStretch();
  buttons->addWidget(calibrationMonitorButton_);
  buttons->addWidget(calibrationButton_);
  right->addLayout(buttons, 5, 0, 1, 2);
  right->setColumnStretch(1, 1);

  // The inner layouts were filled without a parent widget. Adding them below this layout, which is
  // installed on the view, is what makes the view the parent of their widgets.
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(right, 1);
}

void OVCalibrationViewController::connectControls() {
  // activated comes only from the user's choice, not from setCurrentIndex(). The presenter can
  // therefore set either pop-up without starting the command behind it.
  connect(paperTypePopupButton_, qOverload<int>(&QComboBox::activated), this,
          [this](int) { changePaperType(); });
  connect(paperFilterPopupButton_, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { changeMediaListFilter(paperFilterPopupButton_->itemData(index).toInt()); });
  connect(calibrationLinkUpdateButton_, &QToolButton::clicked, this, [this] { updateCalibrationLink(); });
  connect(paperListUpdateButton_, &QToolButton::clicked, this, [this] { updateMediaList(); });
  connect(mediaStatusButton_, &QPushButton::clicked, this, [this] { showMediaStatus(); });
  connect(calibrationButton_, &QPushButton::clicked, this, [this] { executeCalibration(); });
  connect(calibrationMonitorButton_, &QPushButton::clicked, this, [this] { executeCalibrationMonitor(); });
  connect(printerListView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { treeSelectionChanged(); });
  // The node remembers its expansion because a model reset makes the view forget it;
  // resetOutlineIfChanged() reads the flag back.
  connect(printerListView_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (OVLinkDataNode* node = treeModel_->nodeAt(index)) node->expand = true;
    if (!reloading_) adjustTreeTableColumnWidth();  // a reload expands many, and adjusts once
  });
  connect(printerListView_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (OVLinkDataNode* node = treeModel_->nodeAt(index)) node->expand = false;
    if (!reloading_) adjustTreeTableColumnWidth();
  });
  connect(mediaTableView_, &QTableWidget::itemSelectionChanged, this, [this] { updateControl(); });
  // A click on the column already sorted by turns its direction, any other column starts
  // ascending. After setup() a click on column 0 sorts iconState descending, and a click on column
  // 1 then sorts mediaName ascending.
  connect(mediaTableView_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (column < 0 || column > 3) return;
    const std::string key = kColumnKeys[column];
    setMediaSort(key, key == sortKey_ ? !sortAscending_ : true);
  });
}

OVCalibrationViewController::~OVCalibrationViewController() {
  // No new requests may arrive during the teardown, so the observer goes first. reloading_ then
  // silences the handlers that deleting the tree could still trigger.
  updateObserver_.reset();
  alive_.reset();
  reloading_ = true;
  // The outline and its model read the tree: they go before it does, then the records go back.
  delete printerListView_;
  delete treeModel_;
  releaseTree(presenter_);
}

void OVCalibrationViewController::setup() {
  presenter_.setupCalibrationTabWithDelegate(this);
  // The sort order is in place before the redraw below, because reloadMediaList() sorts by it. The
  // arrow is set directly, since setMediaSort() would also sort at this point.
  sortKey_ = "iconState";
  sortAscending_ = true;
  mediaTableView_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  redrawCalibTab(presenter_);
}

// Brings the tree back in line with the presenter's selected printer when the tab is shown. The id
// stays 0 when the presenter supplies none.
void OVCalibrationViewController::onTabSelected() {
  presenter_.scrapeOffUnavailableCalibration();
  uint32_t printerId = 0;
  presenter_.getSelectedPrinterId(&printerId);
  const Record* found = nullptr;
  if (!selectCalibLinkItem(presenter_, printerId, "", &found)) {
    // The presenter has to be told here: selectNode() silences treeSelectionChanged(), which tells
    // it when the user clears the selection.
    presenter_.deselectPrinter();
    reloading_ = true;
    selectNode(nullptr);
    reloading_ = false;
  }
  updateCalibTab(presenter_);
}

// ---- Commands ---------------------------------------------------------------------------------------

void OVCalibrationViewController::changePaperType() {
  // Row n of the pop-up is comboMedias_[n], because addComboMediaItem() extends both together. An
  // empty pop-up reports -1 and is ignored.
  const int index = paperTypePopupButton_->currentIndex();
  if (index < 0 || static_cast<size_t>(index) >= comboMedias_.size()) return;
  const TreeBatch batch(*this);
  presenter_.selectCurrentMediaWithDelagete(this, comboMedias_[static_cast<size_t>(index)].first);
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVCalibrationViewController::updateCalibrationLink() {
  presenter_.updateCalibLink(this);
  NotificationCenter::defaultCenter().post(kUpdateControl);
  // onUsage is optional; the commands skip the usage report when it is empty.
  if (onUsage) onUsage("count", "UpdatePrinterList");
}

void OVCalibrationViewController::changeMediaListFilter(int tag) {
  filterTag_ = tag;
  const int index = paperFilterPopupButton_->findData(tag);
  // The pop-up must show the filter before the list is made, because mediaListFilterType() answers
  // from the pop-up and not from filterTag_. A tag without an item leaves the pop-up's choice as
  // it was.
  if (index >= 0) paperFilterPopupButton_->setCurrentIndex(index);
  presenter_.createCalibMediaListWithDelegate(this);
}

void OVCalibrationViewController::showMediaStatus() {
  presenter_.showMediaStatusPanelWithDelegate(this);
  // window() is the top-level window around this tab; it is brought back to the front after the
  // presenter's call has returned.
  if (QWidget* main = window()) {
    main->raise();
    main->activateWindow();
  }
  if (onUsage) onUsage("count", "MediaState");
  // An update that runs while a modal dialog is open skips the availability checks, so the states
  // are requested anew after the panel.
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVCalibrationViewController::updateMediaList() {
  presenter_.updateMediaListWithDelegate(this, selectedPrinterItem(presenter_));
  if (onUsage) onUsage("count", "UpdateMediaList");
}

void OVCalibrationViewController::executeCalibration() {
  presenter_.executeCalibrationWithDelegate(this, selectedPrinterItem(presenter_));
  if (onUsage) {
    onUsage("count", "LaunchCalibDirect");
    onUsage("screen", "Calibration");
  }
  // Called directly and not posted, so the buttons are up to date before this method returns.
  updateControl();
}

void OVCalibrationViewController::executeCalibrationMonitor() {
  presenter_.launchCalibrationMonitor();
  if (onUsage) {
    onUsage("count", "LaunchCalibrationMonitor");
    onUsage("screen", "CalibrationMonitor");
  }
}

bool OVCalibrationViewController::isAvailableCalibrationServiceType(int type) const {
  // The presenter takes its delegate as non-const, while this query is const for its callers; the
  // cast bridges the two.
  auto* self = const_cast<OVCalibrationViewController*>(this);
  return presenter_.isAvailableServiceWithDelegate(self, type);
}

void OVCalibrationViewController::updateControl() {
  Availability a;
  // When the tab is hidden or a modal dialog is active, the presenter is not asked and the
  // defaults of a fresh Availability apply. Otherwise the monitor and the filter are offered
  // without a check, and the remaining commands depend on the presenter's answer.
  if (isVisible() && !QApplication::activeModalWidget()) {
    a.updateCalibLink = isAvailableCalibrationServiceType(kServiceUpdateCalibLink);
    a.calibration = isAvailableCalibrationServiceType(kServiceCalibration);
    a.mediaStatus = isAvailableCalibrationServiceType(kServiceMediaStatus);
    a.calibrationMonitor = true;
    a.updateMedia = isAvailableCalibrationServiceType(kServiceUpdateMedia);
    a.mediaType = isAvailableCalibrationServiceType(kServiceChooseMedium);
    a.mediaFilter = true;
  }
  available_ = a;
  calibrationLinkUpdateButton_->setEnabled(a.updateCalibLink);
  calibrationButton_->setEnabled(a.calibration);
  mediaStatusButton_->setEnabled(a.mediaStatus);
  calibrationMonitorButton_->setEnabled(a.calibrationMonitor);
  paperListUpdateButton_->setEnabled(a.updateMedia);
  paperTypePopupButton_->setEnabled(a.mediaType);
  paperFilterPopupButton_->setEnabled(a.mediaFilter);
}

// ---- Tree ------------------------------------------------------------------------------------------

bool OVCalibrationViewController::containsNode(const OVLinkDataNode* node) const {
  // Compares addresses and does not read through the pointer, so one kept from before a tree
  // change can be tested as well. The search covers two levels, the roots and their children; null
  // counts as not contained.
  if (!node) return false;
  for (const auto& root : linkTree().roots()) {
    if (root.get() == node) return true;
    for (const auto& child : root->children)
      if (child.get() == node) return true;
  }
  return false;
}

// Inside a batch this only leaves the mark, and the last batch to end does the reset. Outside one
// the reset happens at once.
void OVCalibrationViewController::reloadPrinterList() {
  outlineStale_ = true;
  if (treeBatches_ == 0) resetOutlineIfChanged();
}

void OVCalibrationViewController::resetOutlineIfChanged() {
  // Costs nothing when the outline is current, so callers can run it before any lookup of a node's
  // row.
  if (!outlineStale_) return;
  outlineStale_ = false;
  // The former value is restored instead of false, because a caller may already hold the flag:
  // onTabSelected() sets it, then calls selectNode(), which comes here.
  const bool was = reloading_;
  reloading_ = true;
  // The selected node may have left the tree since the last reset; it is dropped before the
  // selection is given back below.
  if (!containsNode(selected_)) selected_ = nullptr;
  treeModel_->reload();
  // A reset forgets expansion and selection: give both back from the nodes.
  const auto& roots = linkTree().roots();
  // Only roots are expanded, matching the two levels of the tree. The expanded handler runs for
  // each but skips the column's measuring, which follows once at the end.
  for (size_t row = 0; row < roots.size(); ++row)
    if (roots[row]->isExpand()) printerListView_->expand(treeModel_->index(static_cast<int>(row), 0));
  if (selected_)
    printerListView_->selectionModel()->select(treeModel_->indexOf(selected_),
                                               QItemSelectionModel::ClearAndSelect);
  reloading_ = was;
  adjustTreeTableColumnWidth();
}

void OVCalibrationViewController::expandNode(OVLinkDataNode* node) {
  if (!node) return;
  // Set before a possible reset, because the reset expands the nodes whose flag is set.
  node->expand = true;
  if (treeBatches_ > 0) {
    // The batch's one reset expands the node with the others and measures the column once: a
    // group of a fleet gains its printers one by one.
    outlineStale_ = true;
    return;
  }
  resetOutlineIfChanged();  // the outline is asked about the node's row
  const bool was = reloading_;
  reloading_ = true;
  printerListView_->expand(treeModel_->indexOf(node));
  reloading_ = was;
  adjustTreeTableColumnWidth();
}

// Selects on behalf of the code, so the presenter is not told. A node outside the tree counts as
// null and clears the selection. Within an open batch a stale outline is reset right away, since
// indexOf() needs the model's rows to match the tree.
void OVCalibrationViewController::selectNode(OVLinkDataNode* node) {
  resetOutlineIfChanged();  // the outline is asked about the node's row
  const bool was = reloading_;
  reloading_ = true;
  selected_ = containsNode(node) ? node : nullptr;
  if (selected_) {
    const QModelIndex index = treeModel_->indexOf(selected_);
    printerListView_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    printerListView_->setCurrentIndex(index);
    printerListView_->scrollTo(index);
  } else {
    printerListView_->selectionModel()->clearSelection();
  }
  reloading_ = was;
}

OVLinkDataNode* OVCalibrationViewController::selectedNode() const {
  // Between a tree change and the next reset, selected_ may still point to a removed node, so it
  // is checked at each request.
  return containsNode(selected_) ? selected_ : nullptr;
}

// Runs for changes by the user; those made under reloading_ are skipped. The media information of
// the former choice is cleared before the presenter selects the new one. While the tab is
// changing, an emptied selection does not deselect the printer, so onTabSelected() can still ask
// the presenter for it.
void OVCalibrationViewController::treeSelectionChanged() {
  if (reloading_) return;
  const QModelIndexList rows = printerListView_->selectionModel()->selectedIndexes();
  selected_ = rows.isEmpty() ? nullptr : treeModel_->nodeAt(rows.front());
  presenter_.clearCalibMediaInfoWithDelegate(this);
  if (selected_)
    presenter_.selectCalibLinkWithDelegate(this, selected_->linkData.get());
  else if (!tabChanging_)
    presenter_.deselectPrinter();
  updateControl();
  // The direct call above serves the moment; the post brings a later pass that also covers what
  // changes until then.
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVCalibrationViewController::adjustTreeTableColumnWidth() {
  // Shaping a title is costly and a fleet's tree is redrawn often: each title is measured once.
  const QFontMetrics metrics(QApplication::font());
  const double width = linkTreeColumnWidth(linkTree(), [&](const std::string& title) {
    auto [at, added] = titleWidths_.try_emplace(title, 0.0);
    if (added) at->second = metrics.horizontalAdvance(plainText(title));
    return at->second;
  });
  // The outline indents children itself; the column holds the widest visible title.
  const int column = static_cast<int>(width) + printerListView_->indentation();
  // The fraction is cut off: a width of 150.6 with an indentation of 20 gives a column of 170
  // pixels and a minimum view width of 174.
  printerListView_->header()->resizeSection(0, column);
  printerListView_->setMinimumWidth(column + 4);
}

// ---- Media side ------------------------------------------------------------------------------------

void OVCalibrationViewController::setGuideMessage(Presenter&, const std::string& message) {
  paperTypeGuideTextView_->setPlainText(plainText(message));
}

void OVCalibrationViewController::clearComboMedia(Presenter& p) {
  // The list and the pop-up are emptied together to keep their rows matched. The recommendation
  // belongs to the chosen medium and returns to 0 with them.
  comboMedias_.clear();
  setRecommendation(p, 0);
  paperTypePopupButton_->clear();
}

void OVCalibrationViewController::addComboMediaItem(Presenter&, const std::string& mediaId,
                                                    const std::string& mediaName) {
  // Duplicates are recognized by id, and the first entry stays. Two ids that share a name both
  // become items.
  for (const auto& choice : comboMedias_)
    if (choice.first == mediaId) return;
  comboMedias_.emplace_back(mediaId, mediaName);
  paperTypePopupButton_->addItem(plainText(mediaName));
}

// An id that is not among the choices leaves the pop-up unchanged.
void OVCalibrationViewController::selectComboMedia(Presenter&, const std::string& mediaId) {
  for (const auto& choice : comboMedias_)
    if (choice.first == mediaId) {
      // By title, as the pop-up knows its items: the first item of that name.
      paperTypePopupButton_->setCurrentIndex(paperTypePopupButton_->findText(plainText(choice.second)));
      return;
    }
}

void OVCalibrationViewController::setRecommendation(Presenter&, int64_t level) {
  // Levels outside the bar's range are cut to it before the narrowing cast: 130 becomes 100 and -5
  // becomes 0.
  levelIndicator_->setValue(static_cast<int>(std::clamp<int64_t>(level, 0, 100)));
}

// Read back from the bar, so the caller gets the limited value and not the one originally passed
// in.
int64_t OVCalibrationViewController::getRecommendRate(Presenter&) { return levelIndicator_->value(); }

void OVCalibrationViewController::hideUpdatingProgress(Presenter&, bool hidden) {
  progressIndicator_->setVisible(!hidden);
  progressTextField_->setVisible(!hidden);
}

void OVCalibrationViewController::clearMediaList(Presenter&) {
  listMedias_.clear();
  reloadMediaTable();
}

int OVCalibrationViewController::mediaListFilterType(Presenter&) {
  const int index = paperFilterPopupButton_->currentIndex();
  // Row 0 gives 0 and row 2 gives 2; anything else, including -1 for no choice, gives 1.
  return index == 0 ? 0 : index == 2 ? 2 : 1;
}

void OVCalibrationViewController::addMediaList(Presenter&, const std::string& mediaId,
                                               const std::string& mediaName, const std::string& status,
                                               const std::string& execTime) {
  // The 2 marks a row that is not the current medium. The table is left alone here, so a series of
  // additions needs just one rebuild, in reloadMediaList().
  listMedias_.push_back({mediaId, 2, mediaName, status, execTime});
}

void OVCalibrationViewController::setFeedingMediaOnMediaList(Presenter&, const std::string& mediaId) {
  // Rows with the given id get 1 and the others 2, so an unknown id removes the mark altogether.
  // The order stays as it is until the next sort.
  for (MediaRow& row : listMedias_) row.iconState = row.mediaID == mediaId ? 1 : 2;
  reloadMediaTable();
}

void OVCalibrationViewController::reloadMediaList(Presenter&) {
  sortMediaTable();
  // The first row replaces the selection that sortMediaTable() has just restored.
  if (!listMedias_.empty()) mediaTableView_->selectRow(0);
}

std::optional<std::string> OVCalibrationViewController::feedingMediaIdOnMediaList(Presenter&) {
  for (const MediaRow& row : listMedias_)
    if (row.iconState == 1) return row.mediaID;
  return std::nullopt;
}

std::vector<std::string> OVCalibrationViewController::mediaIdListOnMediaList(Presenter&) {
  std::vector<std::string> ids;
  for (const MediaRow& row : listMedias_) ids.push_back(row.mediaID);
  return ids;
}

// Returns 0 when the medium is in the list and 1 when it is not or the id is empty; the outputs
// are then left untouched. A null output pointer is skipped.
int OVCalibrationViewController::getMediaListItemInfo(Presenter&, const std::string& mediaId,
                                                      std::string* mediaName, std::string* status,
                                                      std::string* execTime) {
  if (!mediaId.empty())
    for (const MediaRow& row : listMedias_)
      if (row.mediaID == mediaId) {
        if (mediaName) *mediaName = row.mediaName;
        if (status) *status = row.status;
        if (execTime) *execTime = row.calibrationDateTime;
        return 0;
      }
  VELMORA_APPLOG_D(0, "not found target Media. mediaId[%s]", mediaId.c_str());
  return 1;
}

std::optional<std::string> OVCalibrationViewController::selectedMediaId(Presenter&) {
  // The table can have a current row without a selected one, so both are checked, and the row is
  // held against the list's size before use.
  const int row = mediaTableView_->currentRow();
  const auto selected = mediaTableView_->selectionModel()->selectedRows();
  if (selected.isEmpty() || row < 0 || static_cast<size_t>(row) >= listMedias_.size()) return std::nullopt;
  return listMedias_[static_cast<size_t>(row)].mediaID;
}

void OVCalibrationViewController::redrawCalibTab(Presenter& p) {
  // Keeps the outline from being reset for each node that the presenter adds or removes during the
  // redraw.
  const TreeBatch batch(*this);
  p.redrawCalibTabWithDelegate(this);
}

void OVCalibrationViewController::updateCalibTab(Presenter&) {
  reloadPrinterList();
  updateControl();
}

void OVCalibrationViewController::showMessageDialog(Presenter&) {
  OVAlert::showAlert(velmora::commonutil::formatWithObjects(
                         "%@%@", {localizedString("IDS_MSG_OV069"), localizedString("IDS_MSG_OV106")}),
                     {localizedString("IDOK_M")}, static_cast<int>(velmora::platform::AlertStyle::Critical));
}

void OVCalibrationViewController::showMediaStatusPanel(Presenter&, const MediaStatusPanelValues& values) {
  // The values go in before the run, because exec() gives control back only after the modal run;
  // the panel is then destroyed with this scope.
  OVMediaStatusWindowController panel(this);
  panel.setPaperType(values.paperType);
  panel.setPaper(values.paper);
  panel.setDateTime(values.dateTime);
  panel.setCalibrationProgress(values.calibrationProgress);
  velmora::platform::qt::dialogRunner().exec(panel);
}

void OVCalibrationViewController::showMediaCheckProgress(Presenter&, bool shown) {
  // The window is made at its first showing and afterwards only hidden, so later checks reuse it.
  // Hiding before it exists does nothing.
  if (!shown) {
    if (checkProgress_) checkProgress_->hide();
    return;
  }
  // Shown only: the presenter runs the modal session until the check's fetch has ended.
  if (!checkProgress_) {
    checkProgress_ = new OVProgressWindowController(this);
    // Set before show(), because Qt applies a change of modality only when a window is next shown.
    checkProgress_->setWindowModality(Qt::ApplicationModal);
    checkProgress_->setWindowText(text("IDS_MSG_OV037"));
  }
  checkProgress_->show();
}

// A key that matches no column leaves the arrow where it was, and sortMediaTable() then falls back
// to sorting by name.
void OVCalibrationViewController::setMediaSort(const std::string& key, bool ascending) {
  sortKey_ = key;
  sortAscending_ = ascending;
  for (int c = 0; c < 4; ++c)
    if (key == kColumnKeys[c])
      mediaTableView_->horizontalHeader()->setSortIndicator(
          c, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  sortMediaTable();
}

void OVCalibrationViewController::sortMediaTable() {
  // A copy of the row and not its number, because sorting moves the rows.
  std::optional<MediaRow> selectedRow;
  const int current = mediaTableView_->currentRow();
  if (!mediaTableView_->selectionModel()->selectedRows().isEmpty() && current >= 0 &&
      static_cast<size_t>(current) < listMedias_.size())
    selectedRow = listMedias_[static_cast<size_t>(current)];
  uint32_t printerId = 0;
  // Without a sort key or a selected printer the rows keep their order, but the table is still
  // rebuilt below.
  if (!sortKey_.empty() && presenter_.getSelectedPrinterId(&printerId)) {
    const bool asc = sortAscending_;
    if (sortKey_ == "iconState") {
      // Equal states are ordered by name from A to Z in both directions. Matte (2), Gloss (1) and
      // Bond (2) become Gloss, Bond, Matte ascending and Bond, Matte, Gloss descending.
      std::stable_sort(listMedias_.begin(), listMedias_.end(), [&](const MediaRow& a, const MediaRow& b) {
        if (a.iconState != b.iconState) return asc ? a.iconState < b.iconState : a.iconState > b.iconState;
        return a.mediaName < b.mediaName;
      });
    } else if (sortKey_ == "status" || sortKey_ == "calibrationDateTime") {
      const bool byStatus = sortKey_ == "status";
      std::stable_sort(listMedias_.begin(), listMedias_.end(), [&](const MediaRow& a, const MediaRow& b) {
        const int order = byStatus ? presenter_.compareMediaStatus(&a.mediaID, &b.mediaID, printerId)
                                   : presenter_.compareMediaListExectime(&a.mediaID, &b.mediaID, printerId);
        // A result of 0 gives false in both directions, as std::stable_sort requires of equal
        // elements; they keep their former order. Negating the ascending test for the descending
        // one would break this.
        return asc ? order < 0 : order > 0;
      });
    } else {
      std::stable_sort(listMedias_.begin(), listMedias_.end(), [&](const MediaRow& a, const MediaRow& b) {
        return asc ? a.mediaName < b.mediaName : b.mediaName < a.mediaName;
      });
    }
  }
  reloadMediaTable();
  // The row is found again by its content after the rebuild. The table's signals are no longer
  // blocked here, so a changed selection reaches updateControl().
  if (selectedRow)
    for (size_t i = 0; i < listMedias_.size(); ++i)
      if (listMedias_[i] == *selectedRow) mediaTableView_->selectRow(static_cast<int>(i));
}

// Read from its file once: the table is cleared and reloaded on every redraw of the tab.
const QIcon& OVCalibrationViewController::currentMediaIcon() {
  if (currentMediaIcon_.isNull()) currentMediaIcon_ = style()->standardIcon(QStyle::SP_DialogApplyButton);
  return currentMediaIcon_;
}

void OVCalibrationViewController::reloadMediaTable() {
  // Keeps itemSelectionChanged from running updateControl() while the table is only partly filled.
  const QSignalBlocker block(mediaTableView_);
  // Drops the cells but keeps the header labels. The items set below belong to the table, which
  // deletes them at the next clearing.
  mediaTableView_->clearContents();
  mediaTableView_->setRowCount(static_cast<int>(listMedias_.size()));
  for (size_t i = 0; i < listMedias_.size(); ++i) {
    const MediaRow& row = listMedias_[i];
    const int r = static_cast<int>(i);
    auto* icon = new QTableWidgetItem;
    // The other rows get an empty item in this column, so the icon marks the current medium alone.
    if (row.iconState == 1) icon->setIcon(currentMediaIcon());
    mediaTableView_->setItem(r, 0, icon);
    mediaTableView_->setItem(r, 1, new QTableWidgetItem(plainText(row.mediaName)));
    mediaTableView_->setItem(r, 2, new QTableWidgetItem(plainText(row.status)));
    mediaTableView_->setItem(r, 3, new QTableWidgetItem(plainText(row.calibrationDateTime)));
  }
}

}  // namespace velmora::console::views
