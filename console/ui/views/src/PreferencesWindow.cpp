/*
 * Lets the user choose which items are displayed and in what order, in a modal dialog run by
 * runModal(). The list lives in dipsItems, and the table is only a picture of it: changes to the
 * list's order or contents go to the vector first and reloadList() then redraws the rows, while a
 * ticked box writes straight back to its entry. The presenter fills the list through
 * ClearViewTabList() and InsertDispItem(), and can read the result with GetViewTabItemSetting().
 * Widgets are built in the constructor, but their texts arrive in windowDidLoad().
 */
#include "console/views/PreferencesWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Logger/LogEntry.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/Localized.h"
#include "console/presenters/StatusText.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

using velmora::platform::qt::plainText;
using velmora::platform::qt::withMnemonic;

CPreferencesWindowController::CPreferencesWindowController(QWidget* parent) : QDialog(parent) {
  setObjectName("preferencesWindow");
  auto* lead = new QLabel(this);
  lead->setObjectName("leadText");
  lead->setTextFormat(Qt::PlainText);
  lead->setWordWrap(true);
  auto* listTitle = new QLabel(this);
  listTitle->setObjectName("itemListTitle");
  listTitle->setTextFormat(Qt::PlainText);
  tableView_ = new QTableWidget(0, 2, this);
  tableView_->setObjectName("tableView");
  tableView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move the selection
  tableView_->horizontalHeader()->hide();
  tableView_->verticalHeader()->hide();
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  tableView_->horizontalHeader()->resizeSection(0, 28);
  tableView_->horizontalHeader()->setStretchLastSection(true);

  // Ties each object name to its handler. The row order is also the order in which the buttons are
  // created and laid out, and windowDidLoad() looks the buttons up by the same names.
  const struct {
    const char* name;
    void (CPreferencesWindowController::*action)();
  } buttons[] = {{"upButton", &CPreferencesWindowController::pushUpButton},
                 {"downButton", &CPreferencesWindowController::pushDownButton},
                 {"defaultButton", &CPreferencesWindowController::pushDefaultButton},
                 {"cancelButton", &CPreferencesWindowController::pushCancelButton},
                 {"okButton", &CPreferencesWindowController::pushOKButton}};
  auto* side = new QVBoxLayout;
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  for (const auto& button : buttons) {
    auto* widget = new QPushButton(this);
    widget->setObjectName(button.name);
    // The member pointer is copied into the lambda because button refers to a local array that is
    // gone once the constructor returns.
    connect(widget, &QPushButton::clicked, this, [this, action = button.action] { (this->*action)(); });
    // OK answers Return in the list; left to Qt, the first button in the Tab order (Up) would.
    if (QString(button.name) == "okButton") widget->setDefault(true);
    if (QString(button.name) == "upButton" || QString(button.name) == "downButton" ||
        QString(button.name) == "defaultButton")
      side->addWidget(widget);
    else
      bottom->addWidget(widget);
  }
  side->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(tableView_, 1);
  middle->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lead);
  layout->addWidget(listTitle);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
  resize(420, 380);
}

// Finds the widgets by the object names given in the constructor and uses the results directly, so
// a name changed there must be changed here too. The presenter is asked to initialise last, when
// the texts are in place.
void CPreferencesWindowController::windowDidLoad() {
  setWindowTitle(plainText(localizedString("IDD_SETENVIRONMENT_CAPTION")));
  findChild<QLabel*>("leadText")->setText(plainText(localizedString("IDD_CONFIG_TAB_VIEW_IDC_STATIC_GUIDE")));
  findChild<QLabel*>("itemListTitle")->setText(plainText(localizedString("IDC_VIEW_ITEM_LIST_LABEL")));
  const struct {
    const char* name;
    const char* key;
    char mnemonic;
  } titles[] = {{"upButton", "IDC_LIST_UP", 'u'},
                {"downButton", "IDC_LIST_DOWN", 'd'},
                {"defaultButton", "IDD_CONFIG_TAB_VIEW_IDC_BUTTON_DEFAULT", 'f'},
                {"cancelButton", "IDD_PRINTER_SEARCH_OPTION_IDCANCEL", 'c'},
                {"okButton", "IDD_PRINTER_SEARCH_OPTION_IDOK", 'o'}};
  for (const auto& title : titles)
    findChild<QPushButton*>(title.name)
        ->setText(withMnemonic(plainText(localizedString(title.key)), title.mnemonic));
  if (m_pPresenter) m_pPresenter->NeedInitialize();
}

int CPreferencesWindowController::runModal(CAppRunTimeInfo& runTimeInfo, const CAppSpec::DispItems& defaults,
                                           const std::map<std::string, std::string>& names, QWidget* parent) {
  // The window is declared first, so it outlives the presenter that is given its address.
  // windowDidLoad() comes after both because it calls on m_pPresenter.
  CPreferencesWindowController window(parent);
  CPreferencesPresenter presenter(&window, &runTimeInfo, defaults, names);
  window.windowDidLoad();
  const int code = velmora::platform::qt::dialogRunner().exec(window);
  window.close();
  // Any result other than 1, such as closing the dialog without a button, counts as cancel.
  return code == 1 ? 1 : 0;
}

bool CPreferencesWindowController::InsertDispItem(const std::string& id, const std::string& name,
                                                  bool display, bool fixedDisp) {
  // The last field is the row's enabled flag, the opposite of fixedDisp: a fixed item shows a
  // disabled box, so the user can move it but not change its state.
  dipsItems.push_back({id, name, display, !fixedDisp});
  reloadList();
  return true;
}

// Appends to items without clearing it, in the order shown in the list. An empty id stops the loop
// with false, and the pairs added before it stay in items, so a caller should use the result only
// on true.
bool CPreferencesWindowController::GetViewTabItemSetting(std::vector<std::pair<std::string, bool>>* items) {
  if (!items) {
    VELMORA_APPLOG_E(0, "invalid parameter.");
    return false;
  }
  for (const Row& row : dipsItems) {
    if (row.id.empty()) {
      VELMORA_APPLOG_E(0, "failed to get key string.");
      return false;
    }
    items->emplace_back(row.id, row.state);
  }
  return true;
}

void CPreferencesWindowController::ClearViewTabList() {
  dipsItems.clear();
  reloadList();
}

// Builds a new box and text item for each row; the table owns them and deletes the ones they
// replace. Rows beyond the size of dipsItems are removed by setRowCount().
void CPreferencesWindowController::reloadList() {
  tableView_->setRowCount(int(dipsItems.size()));
  for (size_t i = 0; i < dipsItems.size(); ++i) {
    const Row& row = dipsItems[i];
    auto* box = new QCheckBox(tableView_);
    box->setObjectName(QString("stateBox%1").arg(i));
    // Set before the connect below, so showing the stored state does not come back as a user
    // change.
    box->setChecked(row.state);
    box->setEnabled(row.enabled);
    // Captures the position, not the entry. That holds because a reorder rebuilds the boxes: after
    // a swap, box i again belongs to entry i.
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) { changeDisplaySetting(int(i), on); });
    tableView_->setCellWidget(int(i), 0, box);
    tableView_->setItem(int(i), 1, new QTableWidgetItem(plainText(row.name)));
  }
}

void CPreferencesWindowController::changeDisplaySetting(int row, bool on) {
  if (row < 0 || row >= int(dipsItems.size())) {
    VELMORA_APPLOG_E(0, "Unknown row was clicked. row=%d", row);
    return;
  }
  dipsItems[size_t(row)].state = on;
}

int CPreferencesWindowController::selectedRow() const {
  const QModelIndexList selected = tableView_->selectionModel()->selectedRows();
  // -1 stands for no selection, and ReorderListItem() rejects it.
  return selected.isEmpty() ? -1 : selected.front().row();
}

// Swaps two entries and keeps the selection on the moved one. With A, B, C and row 2 selected, Up
// calls (2, 1): the list becomes A, C, B with row 1 selected, so pressing again moves C further.
bool CPreferencesWindowController::ReorderListItem(int index, int newIndex) {
  // Tested before newIndex: with nothing selected Down passes (-1, 0), where the target alone
  // would look valid.
  if (index < 0 || index >= int(dipsItems.size())) {
    VELMORA_APPLOG_E(0, "invalid parameter. index[%d]", index);
    return false;
  }
  // Moving the first row up or the last row down is no error, just nothing to do.
  if (newIndex < 0 || newIndex >= int(dipsItems.size())) return true;
  std::swap(dipsItems[size_t(index)], dipsItems[size_t(newIndex)]);
  reloadList();
  tableView_->selectRow(newIndex);
  return true;
}

void CPreferencesWindowController::pushUpButton() {
  const int row = selectedRow();
  if (!ReorderListItem(row, row - 1)) VELMORA_APPLOG_E(0, "failed to up list item.");
}

void CPreferencesWindowController::pushDownButton() {
  const int row = selectedRow();
  if (!ReorderListItem(row, row + 1)) VELMORA_APPLOG_E(0, "failed to down list item.");
}

void CPreferencesWindowController::pushDefaultButton() {
  if (m_pPresenter) m_pPresenter->SetDefaultDispItems();
}

void CPreferencesWindowController::pushOKButton() {
  // The presenter handles OK before the dialog ends, while the rows can still be read.
  if (m_pPresenter) m_pPresenter->OnBnClickedOk();
  done(1);
  // done() has already hidden the dialog, so close() does not pass through reject(), which would
  // replace the result with 0.
  close();
}

void CPreferencesWindowController::pushCancelButton() {
  done(0);
  close();
}

}  // namespace velmora::console::views
