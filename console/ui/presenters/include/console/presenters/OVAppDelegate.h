#pragma once
// The console's application delegate: the launch steps in their fixed order, the logger set-up,
// the termination order and the reaction to a power-off. The application (console/ui/app) is its
// view: it makes and shows the main window and ends the process.
#include <functional>
#include <memory>
#include <string>

#include "Logger/LogEntry.h"
#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVPresenterBuilder.h"
#include "platform/bundle.h"

class CAppSpec;
class CLogger;

namespace velmora::console {

class CAppRunTimeInfo;
class OVMainWindowPresenter;

class OVAppDelegateView {
 public:
  virtual ~OVAppDelegateView() = default;
  // Makes the main window's controller over its presenter (the window is not loaded yet).
  virtual void createMainWindow(OVMainWindowPresenter& presenter) = 0;
  // Loads the window and keeps its frame under the given user-defaults name.
  virtual void loadMainWindow(const std::string& frameAutosaveName) = 0;
  virtual void showMainWindow() = 0;
  virtual void setLicenceAgreementMenuVisible(bool visible) = 0;
  // Asks the application to terminate: it runs applicationShouldTerminate and quits when allowed.
  virtual void requestTerminate() = 0;
  // Ends the process at once with the status; does not return.
  [[noreturn]] virtual void exitProcess(int status) = 0;
};

struct OVAppDelegateOptions {
  // The bundle whose settings and resources the launch reads; by default the running one.
  velmora::platform::MainBundle bundle = velmora::platform::mainBundle();
  OVBuilderFactories factories;
  // Runs the usage-data consent dialog modally; the launch calls it only when the dialog is due.
  std::function<void()> consentDialog;
  // Why the console's request channel cannot be served; a launch with one ends with status 1.
  std::string channelFailure;
};

class OVAppDelegate {
 public:
  enum class TerminateReply { Now, Cancel };
  static constexpr int kAbortExitStatus = 1;
  static constexpr const char* kMainWindowNibName = "OVMainWindowController";
  static constexpr const char* kFrameAutosaveName = "MainWindow";

  OVAppDelegate(OVAppDelegateView& view, OVAppDelegateOptions options);
  ~OVAppDelegate();
  OVAppDelegate(const OVAppDelegate&) = delete;
  OVAppDelegate& operator=(const OVAppDelegate&) = delete;

  void applicationDidFinishLaunching();
  TerminateReply applicationShouldTerminate();
  // The session is ending: terminate in power-off mode, which is refused while communicating.
  void workspaceWillPowerOffNotification();

  bool setupLogger();
  // The alert with the detail as its secondary text (what stopped the start, which file or
  // folder), the same on standard error, then the process ends.
  [[noreturn]] void abortLaunchAppWithMessage(const std::string& message, const std::string& button,
                                              const std::string& detail = {});

  CAppSpec* appSpec() const { return mAppSpec.get(); }
  const CLogger* logger() const { return mLogger.get(); }
  const LoggingInfo& loggingInfo() const { return mLoggingInfo; }
  CAppRunTimeInfo* runTimeInfo() const { return m_pRunTimeInfo.get(); }
  OVPresenterBuilder* presenterBuilder() const { return presenterBuilder_.get(); }
  OVMainWindowPresenter* mainWindowController() const { return mainWindowController_.get(); }
  bool powerOff() const { return powerOff_; }
  bool visibleMenuLicenceAgreement() const { return visibleMenuLicenceAgreement_; }

  void AlmStatusTabDisp();
  void almPrinterModel();
  void sendEventAppSetting();
  void sendEventHelp1Count();
  void setUserProperties();
  void checkLicenceAgreement();

  // The localizations the bundle offers: its <lang>.lproj folders that hold a string table.
  static int localizationCount(const std::string& resourcesFolder);

 private:
  std::string resourceFile(const std::string& name) const;
  std::string systemSettingFileTried() const;
  std::string logFilePath() const;
  [[noreturn]] void refuseLaunchWithoutChannel();

  OVAppDelegateView& view_;
  velmora::platform::MainBundle bundle_;
  OVBuilderFactories factories_;
  std::string channelFailure_;
  // Kept to the end of the process, after the presenter.
  OVAnalyticsFacade mAnalytics;
  std::unique_ptr<CAppSpec> mAppSpec;
  std::unique_ptr<CLogger> mLogger;
  LoggingInfo mLoggingInfo{};
  std::unique_ptr<CAppRunTimeInfo> m_pRunTimeInfo;
  std::unique_ptr<OVPresenterBuilder> presenterBuilder_;
  std::unique_ptr<OVMainWindowPresenter> mainWindowController_;
  bool powerOff_ = false;
  bool visibleMenuLicenceAgreement_ = false;
  bool terminated_ = false;  // the termination order has run
};

}  // namespace velmora::console
