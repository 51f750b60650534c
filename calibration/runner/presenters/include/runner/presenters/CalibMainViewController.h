#pragma once
// The runner's one window, Qt-free: it takes the calibration request, checks that the addressed
// printer is the requested one and can calibrate, runs the media selection, composes the message
// about the chosen media and hands the confirmed job to the monitor. Its state is touched on the
// main thread only; the printer checks run on a worker of its own behind the progress dialog, and
// the media selection's reports come over to the main thread.

#include <calibCommon/process_servent.h>
#include <calibCtrl/calibration.h>
#include <calibCtrl/media_selection.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runner/presenters/runner_views.h"

namespace velmora::runner {

class CMediaSelectionDelegateBridge;

// The controller side of the media selection's reports (called on any thread).
class IRunnerMediaSelectionDelegate {
 public:
  virtual ~IRunnerMediaSelectionDelegate() = default;
  virtual void mediaSelectionDidFinishInitialization(CMediaSelection* selection,
                                                     bool hasFeedingInputbinInfo) = 0;
  virtual void mediaSelectionDidFailInitialization(CMediaSelection* selection, bool hasFeedingInputbinInfo,
                                                   IMediaSelectionDelegate::InitializationErrorKind kind) = 0;
  virtual void mediaSelectionDidFinishReloadItem(CMediaSelection* selection) = 0;
  virtual void mediaSelectionDidFailReloadItem(CMediaSelection* selection) = 0;
};

class CCalibMainViewController : public IProcessServerDelegate,
                                 public IRunnerMediaSelectionDelegate,
                                 public std::enable_shared_from_this<CCalibMainViewController> {
 public:
  // Makes the media selection, the job and the bridge and loads "app_setting.xml" (settingPath;
  // empty: the per-user one).
  static std::shared_ptr<CCalibMainViewController> create(IRunnerMainView* view, IRunnerHandoff* handoff,
                                                          const std::string& settingPath = {});
  ~CCalibMainViewController() override;
  CCalibMainViewController(const CCalibMainViewController&) = delete;
  CCalibMainViewController& operator=(const CCalibMainViewController&) = delete;

  // The window is loaded: fixed texts, empty message, OK disabled, caution hidden, pop-ups disabled.
  void awakeFromNib();
  void updateWindowTitle(const std::string& name);

  // ---- request hand-off ----
  void processServerConnectionDidReceive(CProcessServent* servent, const CProcessInfo& request) override;
  void processServerIllegalConnectionDidReceive(CProcessServent* servent) override;

  // ---- the media selection's reports ----
  void mediaSelectionDidFinishInitialization(CMediaSelection* selection,
                                             bool hasFeedingInputbinInfo) override;
  void mediaSelectionDidFailInitialization(CMediaSelection* selection, bool hasFeedingInputbinInfo,
                                           IMediaSelectionDelegate::InitializationErrorKind kind) override;
  void mediaSelectionDidFinishReloadItem(CMediaSelection* selection) override;
  void mediaSelectionDidFailReloadItem(CMediaSelection* selection) override;

  // ---- the window's actions ----
  void mediaPopupButtonDidClose(int64_t selectedIndex);
  void inputbinPopupButtonDidClose(int64_t selectedIndex);
  void okButtonDidClick();
  void cancelButtonDidClick();
  void calibrationButtonDidClick();
  // The quit has begun: the printer check in flight ends, and no later one starts.
  void applicationWillQuit();
  // The application ends: the worker is waited for, the temporary folder and the owned objects go.
  void applicationWillTerminate();

  // ---- the pop-ups and the message (main thread) ----
  void updateMediaIDSelectBox(CMediaSelection* selection);
  void mediaIdDidChangeWithIndex(int64_t index);
  void updateInputbinIDSelectBox(const CMediaSelection::Item& item);
  void inputBinIdDidChangeWithIndex(int64_t index);
  CMediaSelection::Item getMediaSelectionItemAtIndex(int64_t index) const;
  void refreshDocument();
  std::string createLatestCalibMessage(const CMediaSelection::Item& item) const;

  // ---- state, for the view and tests ----
  bool isAdjustCalibration() const { return isAdjustCalibration_; }
  bool hasFeedingInputbinInfo() const { return hasFeedingInputbinInfo_.load(); }
  int64_t latestSelectedIndexAtMedia() const { return latestSelectedIndexAtMedia_; }
  int64_t latestSelectedIndexAtInputbin() const { return latestSelectedIndexAtInputbin_; }
  const CCalibration* calibration() const { return calibration_; }
  CMediaSelection* mediaSelection() const { return mediaSelection_.get(); }
  const std::string& defaultInputBin() const { return defaultInputBin_; }
  bool isIntakeRunning() const { return intakeRunning_; }
  // Set when the job reached the monitor; OK then does nothing more.
  bool hasHandedOver() const { return handedOver_; }
  // The pop-ups' entries as shown.
  const std::vector<std::string>& mediaTitles() const { return mediaTitles_; }
  const std::vector<std::string>& inputBinTitles() const { return inputBinTitles_; }
  int64_t mediaSelectedIndex() const { return mediaSelected_; }
  int64_t inputBinSelectedIndex() const { return inputBinSelected_; }
  // The runner's temporary folder.
  static std::string tempFolderPath();

 private:
  struct CheckResult;
  CCalibMainViewController(IRunnerMainView* view, IRunnerHandoff* handoff);
  void loadSetting(const std::string& settingPath);
  void rejectRequest(const std::string& why);
  void showAlertAndClose(const std::string& messageKey, velmora::platform::AlertStyle style,
                         const std::string& detailKey = {});
  void presentProgressWithMessage(const std::string& text);
  void disMissProgress();
  static CheckResult checkPrinter(const CConnectInfo& port, const std::string& printerId,
                                  std::atomic<bool>& quitting);
  void finishChecks(const CheckResult& result);
  void stopWithMessage(const std::string& key);
  void setMessageText(const std::string& text);
  void setOkEnabled(bool enabled);
  void setCautionHidden(bool hidden);
  void joinWorker();

  IRunnerMainView* view_;
  IRunnerHandoff* handoff_;
  bool isAdjustCalibration_ = false;
  std::atomic<bool> hasFeedingInputbinInfo_{false};
  int64_t latestSelectedIndexAtMedia_ = -1;
  int64_t latestSelectedIndexAtInputbin_ = -1;
  std::unique_ptr<CMediaSelection> mediaSelection_;
  CCalibration* calibration_ = nullptr;
  std::string defaultInputBin_;
  std::unique_ptr<CMediaSelectionDelegateBridge> mediaSelectionDelegateBridge_;
  std::string requestPrinterId_;
  std::string requestMediaId_;
  // Said above the message while the media shown is not the one the request named and the
  // operator has not chosen.
  std::string requestedMediaNote_;

  // What the window shows, kept here so the logic never reads it back from widgets.
  std::vector<std::string> mediaIds_;
  std::vector<std::string> mediaTitles_;
  std::vector<std::string> inputBinTitles_;
  int64_t mediaSelected_ = -1;
  int64_t inputBinSelected_ = -1;
  bool progressShown_ = false;
  bool requestReceived_ = false;
  bool intakeRunning_ = false;
  bool handedOver_ = false;
  bool terminated_ = false;
  // Read by the worker's printer checks as their cancel check; shared, as the worker may outlive a
  // call that reads it.
  std::shared_ptr<std::atomic<bool>> quitting_ = std::make_shared<std::atomic<bool>>(false);
  std::thread worker_;
};

}  // namespace velmora::runner
