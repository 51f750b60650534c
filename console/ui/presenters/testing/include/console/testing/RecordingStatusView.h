#pragma once
// A recording printer-status view and main window for the main presenter's tests: every call is
// logged by name, and the rows are kept as the real view keeps them.
#include <functional>
#include <string>
#include <vector>

#include "console/presenters/OVMainPresenterDelegates.h"
#include "console/presenters/PreferencesPresenter.h"

namespace velmora::console::testing {

class RecordingStatusView : public OVMainPresenterPrinterStatusDelegate {
 public:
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

  size_t count(const std::string& call) const;
  const PrinterStatusRow* row(uint32_t printerId) const;

  std::vector<std::string> calls;
  std::vector<PrinterStatusRow> rows;
  std::vector<uint32_t> updateOrder;  // printer ids of the status updates, as they came
  std::vector<int> messageTypes;
  std::vector<ColumnHeaderInfo> columns;
  std::string summary;
  std::string summaryAtRedraw;
  // Runs with each call's name as it is recorded.
  std::function<void(const std::string& call)> onCall;

 private:
  void record(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(call);
  }
};

class RecordingMainWindow : public OVMainPresenterMainWindowDelegate {
 public:
  void showStatusBarMessageWithPresenter(OVMainPresenter& presenter, const std::string& message,
                                         bool needsDisplay) override;
  std::vector<std::pair<std::string, bool>> messages;
};

// A preferences window that holds its rows as the real one does.
class RecordingPreferencesView : public IPreferencesViewDelegate {
 public:
  struct Row {
    std::string id, name;
    bool state = false, enabled = true;
  };
  void setPresenter(CPreferencesPresenter* owner) override { presenter = owner; }
  bool InsertDispItem(const std::string& id, const std::string& name, bool display, bool fixedDisp) override;
  bool GetViewTabItemSetting(std::vector<std::pair<std::string, bool>>* items) override;
  void ClearViewTabList() override { rows.clear(); }

  CPreferencesPresenter* presenter = nullptr;
  std::vector<Row> rows;
};

}  // namespace velmora::console::testing
