#pragma once
// The monitor window's recording fake for presenter tests: what the window would show, and an
// application that keeps its termination requests and answers.

#include <string>
#include <vector>

#include "monitor/presenters/DrennikMainViewController.h"

namespace velmora::monitor::testing {

class RecordingMonitorView : public IDrennikMainView {
 public:
  void setLocalizableStrings(CDrennikMainViewController&, const DrennikWindowTexts& value) override {
    texts = value;
  }
  void reloadTable(CDrennikMainViewController&) override { ++reloads; }
  void setCancelButtonEnabled(CDrennikMainViewController&, bool enabled) override { cancelEnabled = enabled; }
  void selectRow(CDrennikMainViewController&, int row) override { selected = row; }
  void setUpdatingProgressVisible(CDrennikMainViewController&, bool visible) override { progress = visible; }
  // The sheet is kept as "title|message".
  void showClosingSheet(CDrennikMainViewController&, const std::string& title,
                        const std::string& message) override;
  void endClosingSheet(CDrennikMainViewController&) override { sheetShown = false; }

  DrennikWindowTexts texts;
  int reloads = 0;
  bool cancelEnabled = false;
  int selected = -2;
  bool progress = false;
  std::string sheet;
  bool sheetShown = false;
};

class RecordingMonitorApplication : public IDrennikApplication {
 public:
  void requestTermination() override { ++requests; }
  void replyToApplicationShouldTerminate(bool terminate) override { replies.push_back(terminate); }
  int requests = 0;
  std::vector<bool> replies;
};

}  // namespace velmora::monitor::testing
