#pragma once
// The presenter behind the console's main window, printer-status side: the managed list loaded at
// start-up, selection, same-printer validation, cancellation and the close step, the progress and
// status-bar text (OVMainPresenterProgress.cpp), the status-list columns (OVMainPresenterColumns.cpp)
// and the side commands. Its jobs with names of their own are parts it owns and hands its entry
// points to: the status refresh (OVStatusRefresh), the printer information (OVPrinterInformation)
// and the printer-management launch (OVManagementLaunch); the calibration tab has a presenter of
// its own, which it owns too. The console's shell drives it. Main thread only, except the cancel
// check and the answer count.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppSpec/AppSpec.h"
#include "Logger/LogEntry.h"
#include "console/presenters/OVMainPresenterDelegates.h"
#include "console/presenters/OVPrinterInformation.h"
#include "console/presenters/OVPrinterManagementDelegates.h"

class CCalibTabInfoMngModel;
class CConnectionController;
class CMngPrinterListModel;
class CPrinterStatusTabInfoMngModel;

namespace velmora::console {

template <class Target>
class OVCallbackContext;
class CAppRunTimeInfo;
class OVCalibrationProgressHost;
class OVCalibrationTabDelegate;
class OVCalibrationTabPresenter;
class OVManagementLaunch;
class OVStatusRefresh;

}  // namespace velmora::console

namespace velmora::platform {
class TimerHandle;
}

namespace velmora::console {

class OVMainPresenter {
 public:
  using DeviceInfoPanelRunner = OVPrinterInformation::DeviceInfoPanelRunner;
  // Makes the preferences window and its presenter over the run-time information, the default
  // columns and the column names, runs it modally and answers 1 for OK, 0 for Cancel.
  using PreferencesPanelRunner =
      std::function<int(CAppRunTimeInfo& runTimeInfo, const CAppSpec::DispItems& defaults,
                        const std::map<std::string, std::string>& names)>;
  // Shows (true, text) or closes (false) the progress window of the close step's wait.
  using CloseWaitWindow = std::function<void(bool shown, const std::string& text)>;
  using RemoteUiAddressResolver = OVPrinterInformation::RemoteUiAddressResolver;
  // The administration utility's online-manual entry point; 1 when opened.
  using WebManualStarter = std::function<int(
      void* reserved, const char* baseUrl, const char* separator, const char* query, const char* model,
      const char* versionItem, uint16_t languageId, const char* contentItem, const char* pageItem)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Null (with "invalid parameter." logged) without the models, the settings or the run-time
  // information. They, the controller and the logging descriptor are not owned and must outlive the
  // presenter. Makes the calibration tab's presenter, whose settings the close step saves with the
  // remembered media, and installs the process's cancel check.
  static std::unique_ptr<OVMainPresenter> create(CMngPrinterListModel* printerListModel,
                                                 CPrinterStatusTabInfoMngModel* printerStatusTabInfoMngModel,
                                                 CCalibTabInfoMngModel* calibTabInfoMngModel,
                                                 CAppSpec* appSpec,
                                                 CConnectionController* connectionController,
                                                 const LoggingInfo* loggingInfo,
                                                 CAppRunTimeInfo* appRunTimeInfo);
  ~OVMainPresenter();
  OVMainPresenter(const OVMainPresenter&) = delete;
  OVMainPresenter& operator=(const OVMainPresenter&) = delete;

  // ---- Wiring by the application shell ----
  // A view that goes away first tells the presenter, so no late answer reaches it.
  void forgetPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  void setDeviceInfoPanelRunner(DeviceInfoPanelRunner runner);
  void setPreferencesPanelRunner(PreferencesPanelRunner runner) { preferencesPanel_ = std::move(runner); }
  void setCloseWaitWindow(CloseWaitWindow window) { closeWaitWindow_ = std::move(window); }
  void setRemoteUiAddressResolver(RemoteUiAddressResolver resolver);
  void setRemoteUiNameResolvers(OVPrinterInformation::NameResolver instances,
                                OVPrinterInformation::HostResolver hosts = {});
  void setWebManualStarter(WebManualStarter starter) { webManual_ = std::move(starter); }
  void setWebManualHost(std::string host) { webManualHost_ = std::move(host); }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  // The printer-management panel's windows; without them the panel is not shown.
  void setManagementWindows(std::unique_ptr<OVPrinterManagementWindows> windows);
  // Runs the consent dialog modally; none: the command does nothing.
  void setLicenceAgreementRunner(std::function<void()> runner) { licenceAgreement_ = std::move(runner); }

  // ---- Start-up ----
  void setupPrinterList();
  void setupPrinterStatuTabWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);

  // ---- Printer-status tab ----
  void updatePrinterStatusWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  void updatePrinterStatusListViewItemWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  // After the printer-management panel changed the managed list.
  void printerListChangedWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  std::string summaryMessage() const;
  bool isPrinterStatusUpdating() const;
  bool isCommunicating() const;
  bool isApplicationClosing() const { return closing_; }
  // The close step went through: the application is ending.
  bool hasClosed() const { return closed_; }

  // ---- Selection ----
  bool selectPrinter(uint32_t printerId);
  void deselectPrinter();
  bool isSelectedPrinter() const;
  bool getSelectedPrinterId(uint32_t* printerId = nullptr) const;
  bool getSelectedPrinterModelName(std::string& modelName) const;

  // ---- Validation, cancellation, close ----
  void validateSamePrinterWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  static int CommunicationCancelRequired(void* context);
  void cancelCommunication() { needCancel_ = true; }
  bool needCancel() const { return needCancel_; }
  // The close step; false only when powerOff is set and communication is still running.
  bool closeAppWithMode(bool powerOff, bool isVisibleToolBar, bool isVisibleStatusBar);
  // Told by whoever ends a communication (the calibration side too): a cancel left by a refused
  // power-off close is lifted once nothing communicates.
  void communicationEnded();

  // ---- Side commands ----
  // Runs the printer-management panel modally; after a save both tabs show the new list.
  void showPrinterManagementPanelWithPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate* status,
                                                           OVCalibrationTabDelegate* calibration,
                                                           bool addMode);
  // The panel in its add mode, when no printer is managed yet.
  void showPrinterManagementPanelIfPrinterUnregistered(OVMainPresenterPrinterStatusDelegate* status,
                                                       OVCalibrationTabDelegate* calibration);
  void showDeviceInfoPanel();
  void showPreferencesPanelWithPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  void openLicenceAgreement() {
    if (licenceAgreement_) licenceAgreement_();
  }
  void launchWebManual();
  void launchRemoteUIWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);

  // ---- Progress and status bar ----
  void startProgressWithType(int kind);
  void startProgressTimer();
  void stopProgressTimer();
  double onePercentTime() const;
  long timerProgressValue() const;
  long updatedDeviceProgressValue(bool statusUpdating, bool calibInfoUpdate) const;
  // The progress percentage: both halves, at most 100.
  long progressPercent(bool statusUpdating, bool calibInfoUpdate) const;
  void statusBarMessage(OVMainPresenterMainWindowDelegate* window);
  std::string statusBarText() const;
  bool isDispFinishProgressMsg() const;
  void dispFinishProgressMsg(OVMainPresenterMainWindowDelegate* window);
  void setDispFinishMsg(bool shown) { dispFinishMsg_ = shown; }
  bool progressTimerRunning() const { return updateTimer_ != nullptr; }
  int64_t updatedPrinterStatusCount() const;
  bool updateCalibAll() const { return updateCalibAll_; }

  // ---- Status-list columns ----
  std::vector<ColumnHeaderInfo> createColumnHeaderInfo() const;
  std::string getColumnTitle(const std::string& id) const;
  std::map<std::string, std::string> getDispItemNameDictionary() const;
  bool shouldReorderColumn(const std::string& id) const;
  bool statusListColumnOrderDidChange(const std::string& movedId, const std::string& dstId,
                                      OVMainPresenterPrinterStatusDelegate* delegate);
  bool statusListColumnDidResize(const std::string& id, double newWidth);
  static const _tagPrinterStatusDispItem* findDispItem(const std::string& id,
                                                       const std::vector<_tagPrinterStatusDispItem>& items);

  // The models' callbacks (worker threads) with the context they are given.
  static void MainPresenterNotifyFunc(uint32_t printerId, void* context);
  static void MainPresenterNotifyCompleteGetPrinterStatus(void* context, uint32_t result);
  static void MainPresenterValidateCompletedCallback(uint32_t result, void* context);
  void* statusRefreshContext() const;

  // The calibration tab's presenter, which it made and owns.
  OVCalibrationTabPresenter& calibrationPresenter() const;

 private:
  std::string keepListAsRead(const std::string& listPath) const;
  void showPartOfListLoaded(const std::string& listPath);
  OVMainPresenter(CMngPrinterListModel& printerListModel, CPrinterStatusTabInfoMngModel& statusModel,
                  CCalibTabInfoMngModel& calibModel, CAppSpec& appSpec, CConnectionController* controller,
                  const LoggingInfo* loggingInfo, CAppRunTimeInfo& appRunTimeInfo);

  class CalibrationProgress;
  // The console's calibration tab presenter with the launcher and event reporter it uses.
  struct OwnedCalibration;

  void validationCompleted(uint32_t result, OVMainPresenterPrinterStatusDelegate* delegate);
  void updateProgressTimer(uint64_t timerId);
  bool calibFetching() const;
  void postUpdateControlNotification() const;
  std::optional<uint32_t> singleSelectedPrinter() const;

  CMngPrinterListModel& mPrinterListModel;
  CPrinterStatusTabInfoMngModel& mPrinterStatusTabInfoMngModel;
  CCalibTabInfoMngModel& mCalibTabInfoMngModel;
  CAppSpec& mAppSpec;
  CConnectionController* mConnectionController;
  const LoggingInfo* mLoggingInfo;
  CAppRunTimeInfo& mAppRunTimeInfo;
  // The validation's context: the model keeps its address, so it lives as long as the process and
  // reaches the presenter only through the weak token.
  OVCallbackContext<OVMainPresenter>* mValidateParam;

  std::string langID_;
  std::atomic<bool> needCancel_{false};
  std::atomic<int> loggedCancelAnswer_{-1};  // the cancel check's answer as last logged
  bool cancelLeftByRefusedClose_ = false;
  bool closing_ = false;
  bool closed_ = false;  // the close step went through
  std::chrono::steady_clock::time_point startDate_{};
  bool updateCalibAll_ = false;
  std::unique_ptr<velmora::platform::TimerHandle> updateTimer_;
  // Asks again whether communication has ended, for a cancel left by a refused close that a
  // model's last report came too early to lift.
  std::unique_ptr<velmora::platform::TimerHandle> cancelRecheck_;
  // While it runs the bar keeps the 100 % text; its end lets the window take the next text.
  std::unique_ptr<velmora::platform::TimerHandle> finishHold_;
  uint64_t updateTimerId_ = 0;
  bool dispFinishMsg_ = false;

  PreferencesPanelRunner preferencesPanel_;
  CloseWaitWindow closeWaitWindow_;
  WebManualStarter webManual_;
  std::string webManualHost_ = "manual.velmora.example";
  Clock clock_;
  std::unique_ptr<OVStatusRefresh> statusRefresh_;
  std::unique_ptr<OVPrinterInformation> printerInformation_;
  std::unique_ptr<OVManagementLaunch> managementLaunch_;
  std::unique_ptr<CalibrationProgress> calibrationProgress_;
  std::unique_ptr<OwnedCalibration> ownedCalibration_;
  std::function<void()> licenceAgreement_;
  // Hand-offs to the main thread hold it weakly: a callback after the presenter has gone is dropped.
  std::shared_ptr<const int> alive_;
};

}  // namespace velmora::console
