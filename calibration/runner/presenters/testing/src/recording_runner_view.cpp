/*
 * Stores the pop-up fills and progress changes, and plays the hand-off's script one answer per
 * call.
 */
#include "runner/testing/recording_runner_view.h"

#include <calibCommon/request_conversion.h>

namespace velmora::runner::testing {

void RecordingRunnerView::setMediaEntries(CCalibMainViewController*, const std::vector<std::string>& titles,
                                          int selected) {
  mediaTitles = titles;
  mediaSelected = selected;
  ++mediaFills;
}

void RecordingRunnerView::setInputBinEntries(CCalibMainViewController*,
                                             const std::vector<std::string>& titles, int selected) {
  inputBinTitles = titles;
  inputBinSelected = selected;
  ++inputBinFills;
}

void RecordingRunnerView::presentProgress(CCalibMainViewController*, const std::string& text) {
  progressShown = true;
  progressText = text;
  ++progressShows;
}

// The text and the count stay, so a test can still check them after the progress is gone.
void RecordingRunnerView::dismissProgress(CCalibMainViewController*) { progressShown = false; }

bool FakeHandoff::sendPerformCalibration(const CCalibration* calibration) {
  bool answer = true;
  // With {false} the first send is refused and the second, finding the script empty, succeeds.
  if (!sendAnswers.empty()) {
    answer = sendAnswers.front();
    sendAnswers.pop_front();
  }
  // Kept in converted form, so a test can compare the entries of the request itself.
  if (answer && calibration) sent.push_back(velmora::calibcommon::monitorRequestOf(*calibration));
  return answer;
}

bool FakeHandoff::openRootApp(const std::string& name, const CProcessServent::Dictionary& params) {
  // Recorded before the answer is given, so a launch that fails is counted too.
  opened.emplace_back(name, params);
  return openAnswer;
}

}  // namespace velmora::runner::testing
