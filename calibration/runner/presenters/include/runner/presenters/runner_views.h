#pragma once
// What the runner's window shows, as its presenter drives it. Every call comes on the main
// thread; texts are final (localized and filled), and printer-supplied text in them is plain text.

#include <calibCommon/process_servent.h>
#include <platform/ui_services.h>

#include <string>
#include <vector>

class CCalibration;

namespace velmora::runner {

class CCalibMainViewController;

// The window's fixed texts, by the outlet they go to.
struct RunnerFixedTexts {
  std::string guidTextField;
  std::string cautionTextField;
  std::string printerNameLabel;
  std::string mediaLabel;
  std::string inputBinLabel;
  std::string confirmationMessageLabel;
  std::string okButton;
  std::string cancelButton;
  std::string calibrationButton;
};

class IRunnerMainView {
 public:
  virtual ~IRunnerMainView() = default;
  virtual void setFixedTexts(CCalibMainViewController* presenter, const RunnerFixedTexts& texts) = 0;
  virtual void setWindowTitle(CCalibMainViewController* presenter, const std::string& title) = 0;
  virtual void setModelName(CCalibMainViewController* presenter, const std::string& model) = 0;
  virtual void setMessage(CCalibMainViewController* presenter, const std::string& message) = 0;
  virtual void setOkEnabled(CCalibMainViewController* presenter, bool enabled) = 0;
  virtual void setCautionHidden(CCalibMainViewController* presenter, bool hidden) = 0;
  // Replaces the pop-up's entries and selects one (-1: none).
  virtual void setMediaEntries(CCalibMainViewController* presenter, const std::vector<std::string>& titles,
                               int selected) = 0;
  virtual void setMediaEnabled(CCalibMainViewController* presenter, bool enabled) = 0;
  virtual void setInputBinEntries(CCalibMainViewController* presenter, const std::vector<std::string>& titles,
                                  int selected) = 0;
  virtual void setInputBinEnabled(CCalibMainViewController* presenter, bool enabled) = 0;
  // A window-modal progress dialog with the text and a running indicator.
  virtual void presentProgress(CCalibMainViewController* presenter, const std::string& text) = 0;
  virtual void dismissProgress(CCalibMainViewController* presenter) = 0;
  // Closing the window ends the runner.
  virtual void closeWindow(CCalibMainViewController* presenter) = 0;
};

// How a confirmed job and the monitor button reach the monitor (through the root application).
class IRunnerHandoff {
 public:
  virtual ~IRunnerHandoff() = default;
  // True only when the monitor acknowledged the job.
  virtual bool sendPerformCalibration(const CCalibration* calibration) = 0;
  virtual bool openRootApp(const std::string& name, const CProcessServent::Dictionary& params) = 0;
};

// The hand-off of the running application: its servent and the root application beside it.
class CServentHandoff : public IRunnerHandoff {
 public:
  explicit CServentHandoff(const CProcessServent* servent) : servent_(servent) {}
  bool sendPerformCalibration(const CCalibration* calibration) override {
    return servent_ && servent_->sendPerformCalibration(calibration);
  }
  bool openRootApp(const std::string& name, const CProcessServent::Dictionary& params) override {
    return CProcessServent::openRootApp(name, &params);
  }

 private:
  const CProcessServent* servent_;
};

}  // namespace velmora::runner
