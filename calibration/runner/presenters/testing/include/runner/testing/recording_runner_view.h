/*
 * A test puts these two doubles in place of the window and the hand-off, drives the presenter, and
 * then reads their public fields. The view's setters overwrite, so a field shows the latest state,
 * while the counters add up over the view's life. The controller argument is ignored, which lets
 * one view serve several controllers in turn and carry its state from one to the next.
 */
#pragma once
// The runner window's recording fake for presenter tests: the state the window would show, and
// a fake hand-off that answers from a script and keeps what it was given.

#include <deque>
#include <string>
#include <vector>

#include "runner/presenters/runner_views.h"

namespace velmora::runner::testing {

class RecordingRunnerView : public IRunnerMainView {
 public:
  void setFixedTexts(CCalibMainViewController*, const RunnerFixedTexts& value) override { texts = value; }
  void setWindowTitle(CCalibMainViewController*, const std::string& value) override { title = value; }
  void setModelName(CCalibMainViewController*, const std::string& value) override { model = value; }
  void setMessage(CCalibMainViewController*, const std::string& value) override { message = value; }
  void setOkEnabled(CCalibMainViewController*, bool value) override { okEnabled = value; }
  void setCautionHidden(CCalibMainViewController*, bool value) override { cautionHidden = value; }
  void setMediaEntries(CCalibMainViewController*, const std::vector<std::string>& titles,
                       int selected) override;
  void setMediaEnabled(CCalibMainViewController*, bool value) override { mediaEnabled = value; }
  void setInputBinEntries(CCalibMainViewController*, const std::vector<std::string>& titles,
                          int selected) override;
  void setInputBinEnabled(CCalibMainViewController*, bool value) override { inputBinEnabled = value; }
  void presentProgress(CCalibMainViewController*, const std::string& text) override;
  void dismissProgress(CCalibMainViewController*) override;
  void closeWindow(CCalibMainViewController*) override { ++closed; }

  RunnerFixedTexts texts;
  std::string title, model, message;
  bool okEnabled = true;  // a fresh window's OK, until the presenter sets it
  bool cautionHidden = false;
  std::vector<std::string> mediaTitles, inputBinTitles;
  // Starts at -2, which is neither an entry's index nor the -1 of an empty pop-up, so a pop-up
  // that was never filled can be told apart.
  int mediaSelected = -2, inputBinSelected = -2;
  // Counted because a refill with the same titles would not show in the lists.
  int mediaFills = 0, inputBinFills = 0;
  bool mediaEnabled = true, inputBinEnabled = true;
  bool progressShown = false;
  std::string progressText;
  int progressShows = 0, closed = 0;
};

class FakeHandoff : public IRunnerHandoff {
 public:
  bool sendPerformCalibration(const CCalibration* calibration) override;
  bool openRootApp(const std::string& name, const CProcessServent::Dictionary& params) override;
  std::deque<bool> sendAnswers;  // when empty: true
  // Holds acknowledged sends only; a refused one is not added.
  std::vector<CProcessServent::Dictionary> sent;
  std::vector<std::pair<std::string, CProcessServent::Dictionary>> opened;
  // Stays in force for every call until a test changes it, unlike sendAnswers, which is used up.
  bool openAnswer = true;
};

}  // namespace velmora::runner::testing
