/*
 * Keeps a copy of what the main presenter shows, so that tests can check both the resulting state
 * and the calls that led to it. Each status-view callback first records a short call name, then
 * changes the rows, summary or columns; count() and row() read these back. The main window and
 * preferences fakes store their messages and items in the same manner.
 */
#include "console/testing/RecordingStatusView.h"

#include <algorithm>

#include "console/presenters/OVMainPresenter.h"

namespace velmora::console::testing {

void RecordingStatusView::removeAllItemsWithPresenter(OVMainPresenter&) {
  record("removeAll");
  rows.clear();
}
void RecordingStatusView::clearPrinterStatusItemsWithPresenter(OVMainPresenter&,
                                                               const PrinterStatusUpdate& reading) {
  record("clearItems");
  // The reading goes to every row whatever its printerID, unlike
  // updatePrinterStatusWithPresenter(), which matches the ID.
  for (PrinterStatusRow& row : rows) reading.applyTo(row);
}
void RecordingStatusView::clearSummaryMessageWithPresenter(OVMainPresenter&) {
  record("clearSummary");
  summary.clear();
}
void RecordingStatusView::updateSummaryMessageWithPresenter(OVMainPresenter&, const std::string& message) {
  record("updateSummary");
  summary = message;
}
void RecordingStatusView::mainPresenterAddPrinter(OVMainPresenter&, const PrinterStatusRow& row) {
  record("addPrinter");
  rows.push_back(row);
}
void RecordingStatusView::redrawPrinterStatusTabWithPresenter(OVMainPresenter& presenter) {
  record("redraw");
  // The text is pulled from the presenter here; summaryAtRedraw keeps it even if a later update or
  // clear changes summary.
  summary = summaryAtRedraw = presenter.summaryMessage();
}
void RecordingStatusView::updatePrinterStatusWithPresenter(OVMainPresenter&,
                                                           const PrinterStatusUpdate& info) {
  record("updateStatus");
  // The ID is noted even when no row matches, so the order of updates shows unknown printers too.
  updateOrder.push_back(info.printerID);
  // The loop does not stop at the first match: rows with the same ID are all updated.
  for (PrinterStatusRow& row : rows)
    if (row.printerID == info.printerID) info.applyTo(row);
}
void RecordingStatusView::showMessageDialogWithPresenter(OVMainPresenter&) { record("messageDialog"); }
void RecordingStatusView::showMessageDialogWithPresenter(OVMainPresenter&, int type) {
  record("typedMessage");
  messageTypes.push_back(type);
}
void RecordingStatusView::updatePrinterStatusListHeader(const std::vector<ColumnHeaderInfo>& header) {
  record("header");
  columns = header;
}

size_t RecordingStatusView::count(const std::string& call) const {
  return size_t(std::count(calls.begin(), calls.end(), call));
}

// The pointer leads into rows, so adding or removing rows may leave it dangling; it is null for an
// unknown ID.
const PrinterStatusRow* RecordingStatusView::row(uint32_t printerId) const {
  for (const PrinterStatusRow& each : rows)
    if (each.printerID == printerId) return &each;
  return nullptr;
}

void RecordingMainWindow::showStatusBarMessageWithPresenter(OVMainPresenter&, const std::string& message,
                                                            bool needsDisplay) {
  messages.emplace_back(message, needsDisplay);
}

bool RecordingPreferencesView::InsertDispItem(const std::string& id, const std::string& name, bool display,
                                              bool fixedDisp) {
  // The last field is the inverse of fixedDisp: an item with fixedDisp true is stored with false.
  rows.push_back({id, name, display, !fixedDisp});
  return true;
}

bool RecordingPreferencesView::GetViewTabItemSetting(std::vector<std::pair<std::string, bool>>* items) {
  if (!items) return false;
  // Items are appended in insertion order, after whatever the caller's vector already holds.
  for (const Row& row : rows) items->emplace_back(row.id, row.state);
  return true;
}

}  // namespace velmora::console::testing
