/*
 * Plays the printer-management windows without a screen: the views keep what the presenter tells
 * them, and tests read it back from their fields. Questions to the operator are noted and then
 * answered from queues the test fills beforehand, with a fixed answer once a queue is empty. An
 * update request goes straight back to the presenter with the view as delegate. The scripted
 * windows run a callable set by the test, or give a fixed result when none is set.
 */
#include "console/testing/RecordingPrinterManagementViews.h"

#include <chrono>

#include "console/presenters/OVPrinterManagementPresenter.h"
#include "waits.h"

namespace velmora::console::testing {

void RecordingManagementView::printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*,
                                                                   const OVPrinterRow& row) {
  rows.push_back(row);
}
void RecordingManagementView::updateDisplayWithPrinterManagementPresenter(
    OVPrinterManagementPresenter* presenter) {
  ++redraws;
  presenter->refreshPrinterManagementUIWithDelegate(this);
}
void RecordingManagementView::clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) {
  rows.clear();
}
void RecordingManagementView::printerManagementPresenterIsEnable(OVPrinterManagementPresenter*, bool) {}
std::optional<std::string> RecordingManagementView::showFileDialogWithPrinterManagementPresenter(
    OVPrinterManagementPresenter*, int type) {
  fileDialogs.push_back(type);
  // The question is recorded even when no answer is left; the caller then gets no path.
  if (fileAnswers.empty()) return std::nullopt;
  // The answer is copied out first, because pop_front() destroys the element that front() refers
  // to.
  std::optional<std::string> answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}
bool RecordingManagementView::showConfirmationPanelWithPrinterManagementPresenter(
    OVPrinterManagementPresenter*, int type) {
  confirmations.push_back(type);
  // Without a scripted answer the question is accepted: with only false queued, the first call
  // gives false and each later one true.
  if (confirmationAnswers.empty()) return true;
  const bool answer = confirmationAnswers.front();
  confirmationAnswers.pop_front();
  return answer;
}
void RecordingManagementView::showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*,
                                                                              int type) {
  messages.push_back(type);
}
void RecordingManagementView::updateListViewWithPrinterManagementPresenter(
    OVPrinterManagementPresenter*, const std::vector<uint32_t>* selected) {
  // Each call replaces the earlier selection; a null pointer is kept as an empty list, so the two
  // cannot be told apart afterwards.
  selectedIds = selected ? *selected : std::vector<uint32_t>{};
}

void RecordingRegisterView::printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*,
                                                                 const OVPrinterRow& row) {
  rows.push_back(row);
}
void RecordingRegisterView::updateDisplayWithPrinterManagementPresenter(
    OVPrinterManagementPresenter* presenter) {
  ++redraws;
  // The row count is taken before the call, so clearing the list during the refresh does not
  // change the number passed.
  presenter->refreshPrinterRegisterUIWithDelegate(this, rows.size());
}
void RecordingRegisterView::clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) {
  // Counted even when there are no rows to remove, so a test can see a repeated clear.
  ++clears;
  rows.clear();
}
void RecordingRegisterView::printerManagementPresenterIsEnable(OVPrinterManagementPresenter*, bool enable) {
  enabled = enable;
}
void RecordingRegisterView::printerManagementPresenterIsSearching(OVPrinterManagementPresenter*, bool value,
                                                                  bool) {
  searching = value;
}

void RecordingSettingView::setupWithPresenter(OVPrinterManagementPresenter*, const std::string& name,
                                              const std::string& serial) {
  printerName = name;
  serialNumber = serial;
}
void RecordingSettingView::showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*,
                                                                           int type) {
  messages.push_back(type);
}

int ScriptedManagementWindows::runManagementWindow(OVPrinterManagementPresenter* p) {
  // The default here is 2, while the other windows below default to 0; a test that needs another
  // result must set the callable.
  return management ? management(p) : 2;
}
int ScriptedManagementWindows::runRegisterWindow(OVPrinterManagementPresenter* p) {
  return registering ? registering(p) : 0;
}
int ScriptedManagementWindows::runSelectionWindow(OVPrinterManagementPresenter* p) {
  return selection ? selection(p) : 0;
}
int ScriptedManagementWindows::runSettingWindow(OVPrinterManagementPresenter* p) {
  return setting ? setting(p) : 0;
}
int ScriptedManagementWindows::runSearchOptionDialog(std::string* name, OVPrinterManagementUsage*) {
  // The script receives only the name to fill in; the usage argument is not passed on to it.
  return searchOption ? searchOption(name) : 0;
}
void ScriptedManagementWindows::runProgressWindow(const std::string& text,
                                                  const std::function<bool()>& keepRunning) {
  progressTexts.push_back(text);
  // The condition is negated because the wait is for a true result, while keepRunning() is true as
  // long as the work goes on. The call blocks its caller like a modal window.
  velmora::test::waitUntil([&] { return !keepRunning(); }, std::chrono::seconds(60),
                           std::chrono::milliseconds(5));
}

}  // namespace velmora::console::testing
