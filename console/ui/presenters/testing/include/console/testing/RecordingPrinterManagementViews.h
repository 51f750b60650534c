/*
 * Gives presenter tests windows without a screen: the test fills answer queues or functions before
 * driving a presenter, then reads public fields for what the presenter asked for. Input and output
 * stay apart: the queues and std::function members steer the fakes, while the vectors, counters
 * and flags hold results. The modal windows hand the presenter to test code, so a scripted session
 * can work on it before answering its code. Usage reports go to a recorder of their own. Nothing
 * here takes a lock, so a test has to read the fields when no other thread is writing them.
 */
#pragma once
// Recording fakes of the printer-management windows for presenter tests: every call is recorded,
// confirmations and file dialogs answer from a script, and the modal windows run test code.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/presenters/OVPrinterManagementDelegates.h"

namespace velmora::console::testing {

class RecordingManagementView : public OVPrinterManagementPresenterDelegate {
 public:
  void printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*, const OVPrinterRow& row) override;
  void updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter* presenter) override;
  void clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) override;
  void printerManagementPresenterIsEnable(OVPrinterManagementPresenter*, bool enable) override;
  std::optional<std::string> showFileDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*,
                                                                          int type) override;
  bool showConfirmationPanelWithPrinterManagementPresenter(OVPrinterManagementPresenter*, int type) override;
  void showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*, int type) override;
  void updateListViewWithPrinterManagementPresenter(OVPrinterManagementPresenter*,
                                                    const std::vector<uint32_t>* selected) override;
  // Just counts; the presenter is not called back, so no register window opens from here.
  void pushRegisterButton() override { ++registerPushes; }

  std::vector<OVPrinterRow> rows;
  std::vector<uint32_t> selectedIds;
  std::vector<int> fileDialogs, confirmations, messages;
  // An entry can itself be nullopt, so a script can hold a dialog closed without a file next to
  // one that gives a path.
  std::deque<std::optional<std::string>> fileAnswers;  // none left: no file
  // Since an unscripted question is accepted, a test of the refusal path has to queue false before
  // the presenter asks.
  std::deque<bool> confirmationAnswers;                // none left: yes
  int redraws = 0;
  int registerPushes = 0;
};

class RecordingRegisterView : public OVPrinterManagementPresenterRegisterDelegate {
 public:
  void printerManagementPresenterAddPrinter(OVPrinterManagementPresenter*, const OVPrinterRow& row) override;
  void updateDisplayWithPrinterManagementPresenter(OVPrinterManagementPresenter* presenter) override;
  void clearPrinterListWithPrinterManagementPresenter(OVPrinterManagementPresenter*) override;
  void printerManagementPresenterIsEnable(OVPrinterManagementPresenter*, bool enable) override;
  void printerManagementPresenterIsSearching(OVPrinterManagementPresenter*, bool searching,
                                             bool selected) override;
  void printerManagementPresenterSearchOutcome(OVPrinterManagementPresenter*,
                                               const std::string& text) override {
    // Each outcome overwrites the one before, so a test that needs an earlier text must read it
    // between searches.
    outcome = text;
  }

  std::vector<OVPrinterRow> rows;
  // Both flags start false, so finding true proves that the flag was set after construction.
  bool enabled = false;
  bool searching = false;
  std::string outcome;
  int redraws = 0;
  int clears = 0;
};

class RecordingSettingView : public OVPrinterManagementPresenterSettingDelegate {
 public:
  void setupWithPresenter(OVPrinterManagementPresenter*, const std::string& name,
                          const std::string& serial) override;
  void showMessageDialogWithPrinterManagementPresenter(OVPrinterManagementPresenter*, int type) override;
  std::string printerName, serialNumber;
  std::vector<int> messages;
};

// Each window runs the test's function, which answers the modal code (none: Cancel).
class ScriptedManagementWindows : public OVPrinterManagementWindows {
 public:
  int runManagementWindow(OVPrinterManagementPresenter* presenter) override;
  int runRegisterWindow(OVPrinterManagementPresenter* presenter) override;
  int runSelectionWindow(OVPrinterManagementPresenter* presenter) override;
  int runSettingWindow(OVPrinterManagementPresenter* presenter) override;
  int runSearchOptionDialog(std::string* communityName, OVPrinterManagementUsage* usage) override;
  void runProgressWindow(const std::string& text, const std::function<bool()>& keepRunning) override;

  // Calling an empty std::function throws std::bad_function_call, so the Cancel default depends on
  // a check for emptiness before the call.
  std::function<int(OVPrinterManagementPresenter*)> management, registering, selection, setting;
  // Gets just the community name to fill in; the usage object given to runSearchOptionDialog has
  // no place in this signature.
  std::function<int(std::string*)> searchOption;
  std::vector<std::string> progressTexts;
};

class RecordingUsage : public OVPrinterManagementUsage {
 public:
  void count(const std::string& counter) override { counters.push_back(counter); }
  void sendEvent(const std::string& event, const std::map<std::string, std::string>& parameters) override {
    events.emplace_back(event, parameters);
  }
  // Repeats are kept: counting one counter twice leaves two equal entries. Events go to a separate
  // list, so the order between a counter and an event is not recorded.
  std::vector<std::string> counters;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
};

}  // namespace velmora::console::testing
