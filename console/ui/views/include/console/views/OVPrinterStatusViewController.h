#pragma once
// The printer-status tab: one row per managed printer, the summary below, the refresh and web-
// interface commands. Passive: the main presenter fills it through its delegate protocol; the
// view sorts, keeps the selection in step with the presenter and reports column moves and
// resizes back. It is the main window's printer-status tab.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/presenters/OVMainPresenterDelegates.h"
#include "console/views/StatusTableModel.h"
#include "platform/main_thread.h"

class QHeaderView;
class QItemSelection;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace velmora::console::views {

class OVPrinterStatusViewController : public QWidget, public OVMainPresenterPrinterStatusDelegate {
 public:
  explicit OVPrinterStatusViewController(OVMainPresenter* presenter = nullptr, QWidget* parent = nullptr);
  ~OVPrinterStatusViewController() override;

  void setPresenter(OVMainPresenter* presenter);
  // Where the commands report their use: ("count", counter) and analytics events by name.
  std::function<void(const std::string& kind, const std::string& name)> onUsage;
  std::function<void(const std::string& event,
                     const std::vector<std::pair<std::string, std::string>>& params)>
      onEvent;
  OVMainPresenter* presenter() const { return presenter_; }
  // The default sort: icon id ascending.
  void setup();
  // The tab became selected.
  void onTabSelected();

  // Commands (buttons and menus).
  void updatePrinterList();
  void executePrinterInfo();
  bool isAvailableRemoteUI() const;
  bool isAvailableUpdatePrinterList() const;
  bool availableRemoteUI() const { return availableRemoteUI_; }
  bool availableUpdatePrinterList() const { return availableUpdatePrinterList_; }

  // The user clicked a column's header: its descriptor goes first (again: the direction turns).
  void sortByColumn(const std::string& columnId);
  const std::vector<velmora::console::views::SortDescriptor>& sortDescriptors() const {
    return sortDescriptors_;
  }
  // Whether a column (index) may be dragged to the target index (-1: none).
  bool shouldReorderColumn(int column, int target) const;
  // Shown rows in display order.
  const std::vector<PrinterStatusRow>& rows() const { return model_.rows(); }
  QTableView* tableView() const { return tableView_; }

  // OVMainPresenterPrinterStatusDelegate
  void removeAllItemsWithPresenter(OVMainPresenter& presenter) override;
  void clearPrinterStatusItemsWithPresenter(OVMainPresenter& presenter,
                                            const PrinterStatusUpdate& reading) override;
  void clearSummaryMessageWithPresenter(OVMainPresenter& presenter) override;
  void updateSummaryMessageWithPresenter(OVMainPresenter& presenter, const std::string& message) override;
  void mainPresenterAddPrinter(OVMainPresenter& presenter, const PrinterStatusRow& row) override;
  void redrawPrinterStatusTabWithPresenter(OVMainPresenter& presenter) override;
  void updatePrinterStatusWithPresenter(OVMainPresenter& presenter, const PrinterStatusUpdate& info) override;
  void showMessageDialogWithPresenter(OVMainPresenter& presenter) override;
  void showMessageDialogWithPresenter(OVMainPresenter& presenter, int type) override;
  void updatePrinterStatusListHeader(const std::vector<ColumnHeaderInfo>& columns) override;

 private:
  void reloadPrinterList(bool sort);
  void selectPresenterPrinter(bool scroll);
  void updateControl();
  // Runs updateControl once on the main thread for any number of requests until then.
  void scheduleUpdateControl();
  void selectionChanged();
  void columnMoved(int logical, int oldVisual, int newVisual);
  void columnResized(int logical, int oldSize, int newSize);
  void showSortIndicator();
  std::string columnIdAtVisual(int visual) const;

  OVMainPresenter* presenter_ = nullptr;
  velmora::console::views::StatusTableModel model_;
  std::vector<velmora::console::views::SortDescriptor> sortDescriptors_;
  bool availableRemoteUI_ = false;
  bool availableUpdatePrinterList_ = false;
  bool rebuilding_ = false;  // our own changes of the table: no reports back
  bool rowsSorted_ = false;  // the rows stand in the descriptors' order
  QTableView* tableView_ = nullptr;
  QPlainTextEdit* summaryTextView_ = nullptr;
  QPushButton* updateButton_ = nullptr;
  QPushButton* remoteUIButton_ = nullptr;
  std::shared_ptr<void> updateControlObserver_;
  velmora::platform::CoalescedMainThreadCall updateControlCall_;
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace velmora::console::views
