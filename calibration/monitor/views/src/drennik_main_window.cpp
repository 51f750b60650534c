/*
 * Builds the monitor's window and passes events between its widgets and the controller. The
 * constructor creates the widgets without their localized texts; setLocalizableStrings fills those
 * in later. Clicks, header sorting and row selection go out to the controller, which pushes table
 * contents, button state and the closing sheet back through the view methods. The controller
 * pointer starts null and is set separately, so handlers that use it check it first. The
 * reloading_ flag separates selection changes made by this code from those made by the user.
 */
#include "monitor/views/drennik_main_window.h"

#include <platform/qt/qt_ui.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace velmora::monitor::views {

using velmora::platform::qt::plainText;
using velmora::platform::qt::withMnemonic;

CDrennikMainWindow::CDrennikMainWindow() {
  setObjectName("window");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  calibrationTableView_ = new QTableWidget(0, 4, central);
  calibrationTableView_->setObjectName("calibrationTableView");
  calibrationTableView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move the selection
  calibrationTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  calibrationTableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  calibrationTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  calibrationTableView_->verticalHeader()->hide();
  calibrationTableView_->setWordWrap(false);
  QHeaderView* header = calibrationTableView_->horizontalHeader();
  header->setMaximumSectionSize(CDrennikMainViewController::kColumnMaxWidth);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  // The first three columns get starting widths below; the fourth takes whatever width is left.
  header->setStretchLastSection(true);
  header->resizeSection(0, 220);
  header->resizeSection(1, 200);
  header->resizeSection(2, 180);
  for (int column = 0; column < 4; ++column) {
    auto* item = new QTableWidgetItem();
    // The header item carries the column's id as data, apart from its visible title. The items
    // must exist before setLocalizableStrings runs, since it writes titles into them without a
    // null check.
    item->setData(Qt::UserRole, QString::fromLatin1(CDrennikMainViewController::kColumnIds[column]));
    calibrationTableView_->setHorizontalHeaderItem(column, item);
  }
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) { headerClicked(section); });
  connect(calibrationTableView_, &QTableWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
  layout->addWidget(calibrationTableView_);

  auto* buttons = new QHBoxLayout();
  updatingProgressView_ = new QProgressBar(central);
  updatingProgressView_->setObjectName("updatingProgressView");
  // An equal minimum and maximum of 0 makes Qt draw a busy bar with no percentage, as the length
  // of an update is not known.
  updatingProgressView_->setRange(0, 0);
  updatingProgressView_->setTextVisible(false);
  updatingProgressView_->setFixedSize(64, 14);
  updatingProgressView_->hide();
  reloadButton_ = new QPushButton(central);
  reloadButton_->setObjectName("reloadButton");
  reloadButton_->setText(QString::fromUtf8("\u21bb"));
  cancelButton_ = new QPushButton(central);
  cancelButton_->setObjectName("cancelButton");
  // Stays disabled until the controller enables it through setCancelButtonEnabled.
  cancelButton_->setEnabled(false);
  connect(reloadButton_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->reloadButtonDidClick();
  });
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->cancelButtonDidClick();
  });
  buttons->addWidget(reloadButton_);
  buttons->addWidget(updatingProgressView_);
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  layout->addLayout(buttons);
  setCentralWidget(central);

  applicationMenu_ = menuBar()->addMenu(QString());  // named with the application in setLocalizableStrings
  applicationMenu_->setObjectName("applicationMenu");
  aboutAction_ = applicationMenu_->addAction(QString());
  aboutAction_->setObjectName("aboutItem");
  applicationMenu_->addSeparator();
  quitAction_ = applicationMenu_->addAction(QString());
  quitAction_->setObjectName("quitItem");
  quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));  // the desktop's, whatever the theme says
  // Ctrl+W closes the window, which quits as its close button does; F5 reloads.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this,
          [this] { close(); });
  connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] {
    // Goes through the button, so the key and the mouse share one handler and a disabled button
    // also blocks the key.
    if (reloadButton_->isEnabled()) reloadButton_->click();
  });

  // The closing sheet: window-modal, shown without a loop of its own so the poll keeps running.
  endProcessingProgress_ = new platform::qt::WaitSheet(
      this, Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  endProcessingProgress_->setObjectName("endProcessingProgress");
  endProcessingProgress_->setWindowModality(Qt::WindowModal);
  auto* sheetLayout = new QVBoxLayout(endProcessingProgress_);
  messageField_ = new QLabel(endProcessingProgress_);
  messageField_->setObjectName("messageField");
  messageField_->setTextFormat(Qt::PlainText);
  messageField_->setWordWrap(true);
  indicator_ = new QProgressBar(endProcessingProgress_);
  indicator_->setObjectName("indicator");
  // A range of 0 to 1 keeps the bar still while the sheet is not in use; showClosingSheet switches
  // it to busy.
  indicator_->setRange(0, 1);
  indicator_->setTextVisible(false);
  sheetLayout->addWidget(messageField_);
  sheetLayout->addWidget(indicator_);
  endProcessingProgress_->setMinimumWidth(360);

  resize(800, 420);
}

CDrennikMainWindow::~CDrennikMainWindow() = default;

void CDrennikMainWindow::setLocalizableStrings(CDrennikMainViewController&, const DrennikWindowTexts& texts) {
  setWindowTitle(plainText(texts.windowTitle));
  applicationMenu_->setTitle(withMnemonic(plainText(texts.windowTitle), 'c'));
  aboutAction_->setText(withMnemonic(plainText(texts.aboutItem), 'a'));
  quitAction_->setText(withMnemonic(plainText(texts.quitItem), 'q'));
  reloadButton_->setToolTip(plainText(texts.reloadButtonToolTip));
  reloadButton_->setAccessibleName(plainText(texts.reloadButtonToolTip));
  updatingProgressView_->setToolTip(plainText(texts.updatingToolTip));
  updatingProgressView_->setAccessibleName(plainText(texts.updatingToolTip));
  // Stops at the shorter of the two counts: with three titles the fourth header keeps its text,
  // and a fifth title is ignored.
  for (int column = 0; column < 4 && column < static_cast<int>(texts.columnTitles.size()); ++column)
    calibrationTableView_->horizontalHeaderItem(column)->setText(plainText(texts.columnTitles[column]));
  cancelButton_->setText(withMnemonic(plainText(texts.cancelButton), 'n'));  // Alt+C is the menu's
}

// Rebuilds every cell from the controller's current rows. The selection is cleared without telling
// the controller, so a row that should stay selected has to be set again with selectRow.
void CDrennikMainWindow::reloadTable(CDrennikMainViewController& controller) {
  // Clearing the selection and changing the row count can emit itemSelectionChanged; with the flag
  // set, selectionChanged drops those signals instead of reporting a half-built table.
  reloading_ = true;
  calibrationTableView_->clearSelection();
  const int rows = static_cast<int>(controller.numberOfRows());
  calibrationTableView_->setRowCount(rows);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 4; ++column) {
      // Printer and media names come from printers and files: plain text only (the items never read markup).
      auto* item = new QTableWidgetItem(
          plainText(controller.objectValue(CDrennikMainViewController::kColumnIds[column], row)));
      // The table takes ownership of the item and deletes the one that was in the cell before.
      calibrationTableView_->setItem(row, column, item);
    }
  reloading_ = false;
}

void CDrennikMainWindow::setCancelButtonEnabled(CDrennikMainViewController&, bool enabled) {
  cancelButton_->setEnabled(enabled);
}

// Mirrors the controller's choice in the table without reporting it back, which would otherwise
// call the controller again from inside its own update. A row outside the table, such as -1 or 5
// in a table of 5 rows, clears the selection.
void CDrennikMainWindow::selectRow(CDrennikMainViewController&, int row) {
  reloading_ = true;
  if (row >= 0 && row < calibrationTableView_->rowCount())
    calibrationTableView_->selectRow(row);
  else
    calibrationTableView_->clearSelection();
  reloading_ = false;
}

void CDrennikMainWindow::setUpdatingProgressVisible(CDrennikMainViewController&, bool visible) {
  updatingProgressView_->setVisible(visible);
}

void CDrennikMainWindow::showClosingSheet(CDrennikMainViewController&, const std::string& title,
                                          const std::string& message) {
  endProcessingProgress_->setWindowTitle(plainText(title));
  messageField_->setText(plainText(message));
  indicator_->setRange(0, 0);  // running
  // Returns at once, so the caller goes on while the sheet blocks input to this window.
  endProcessingProgress_->open();
}

void CDrennikMainWindow::endClosingSheet(CDrennikMainViewController&) {
  indicator_->setRange(0, 1);
  // Hides the sheet but does not delete it, so it can be opened again.
  endProcessingProgress_->done(QDialog::Accepted);
}

// Closes at once when allowClose was called or no controller is set. Otherwise the controller
// decides: false keeps the window open, while true leaves the event accepted, as Qt delivers it.
void CDrennikMainWindow::closeEvent(QCloseEvent* event) {
  if (closeAllowed_ || !controller_) {
    event->accept();
    return;
  }
  if (!controller_->windowShouldClose()) event->ignore();
}

void CDrennikMainWindow::headerClicked(int section) {
  if (!controller_ || section < 0 || section >= 4) return;
  // A new column starts ascending and a repeated click flips the order: clicking 1, 1, 2 gives
  // ascending, descending, ascending. As sortSection_ starts at -1, the very first click is
  // ascending too.
  sortAscending_ = section == sortSection_ ? !sortAscending_ : true;
  sortSection_ = section;
  QHeaderView* header = calibrationTableView_->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(section, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  // The widget only draws the arrow; the ordering of the rows is left to the controller.
  controller_->tableViewDidClickTableColumn(CDrennikMainViewController::kColumnIds[section], sortAscending_);
}

void CDrennikMainWindow::selectionChanged() {
  if (reloading_ || !controller_) return;
  const QList<QTableWidgetSelectionRange> ranges = calibrationTableView_->selectedRanges();
  // Single selection of whole rows gives at most one range, so its top row is the selected row; -1
  // reports that nothing is selected.
  controller_->tableViewSelectionDidChange(ranges.isEmpty() ? -1 : ranges.first().topRow());
}

}  // namespace velmora::monitor::views
