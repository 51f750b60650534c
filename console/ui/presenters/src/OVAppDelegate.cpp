/*
 * Runs the console's life from launch to quit. The launch loads the settings, opens the log they
 * describe, checks the string tables and the settings folder, then builds the presenters and the
 * main window on top of them. Apart from the log and the application settings, whose results are
 * not checked, a preparation step that fails ends the process with a message. A quit asks the main
 * presenter first, then sends the closing reports and sets terminated_, which the launch reads
 * after each step that may have let a quit run.
 */
#include "console/presenters/OVAppDelegate.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AlmCounter/AlmAdmin.h"
#include "AppSpec/AppSpec.h"
#include "Logger/Logger.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/OVMainWindowPresenter.h"
#include "console/presenters/UsageReports.h"
#include "platform/diagnostics.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

namespace velmora::console {

namespace {

std::string kLaunchFailed() { return velmora::console::localizedString("IDS_MSG_OV101"); }
std::string kOk() { return velmora::console::localizedString("IDOK_M"); }

// Cuts the text to fit and ends it with a zero byte: "abcdef" into a 4-byte field leaves "abc".
// The field must have at least one byte, as size - 1 would wrap round at 0.
void copyField(char* field, size_t size, const std::string& text) {
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

std::string kOutOfMemory() { return std::strerror(ENOMEM); }

std::string unreadableSettings(const std::string& path) {
  return "The settings file " + path + " cannot be read.";
}

// Accepts plain digits only; an empty text, a sign, a space or a number beyond 32 bits gives 0.
// Ten digits are enough for UINT32_MAX, 4294967295, and the largest ten-digit number still fits
// the 64-bit sum, so the range can be tested after the loop: "4294967296" gives 0, "0012" gives
// 12.
uint32_t decimalOrZero(const std::string& text) {
  if (text.empty() || text.size() > 10) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
}

}  // namespace

OVAppDelegate::OVAppDelegate(OVAppDelegateView& view, OVAppDelegateOptions options)
    : view_(view),
      bundle_(std::move(options.bundle)),
      factories_(std::move(options.factories)),
      channelFailure_(std::move(options.channelFailure)) {
  mAnalytics.setConsentDialog(std::move(options.consentDialog));
}

// Users go before what they use: the window controller refers to the presenter got from the
// builder, and the builder was given raw pointers to the run-time information and the settings.
OVAppDelegate::~OVAppDelegate() {
  mainWindowController_.reset();
  presenterBuilder_.reset();
  m_pRunTimeInfo.reset();
  mAppSpec.reset();
  // Last: everything above may still log while it goes, and a late worker after it.
  velmora::logger::retireApplicationLogger(std::move(mLogger));
}

// Counts the languages that can really be shown: a .lproj folder counts when it holds a regular
// Localizable.strings file. A folder that is unnamed or cannot be opened gives 0, which the launch
// treats like missing languages.
int OVAppDelegate::localizationCount(const std::string& resourcesFolder) {
  DIR* folder = resourcesFolder.empty() ? nullptr : opendir(resourcesFolder.c_str());
  if (!folder) return 0;
  int count = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // The length test keeps the compare position from wrapping on short names, and also passes
    // over an entry called just ".lproj".
    if (name.size() <= 6 || name.compare(name.size() - 6, 6, ".lproj") != 0) continue;
    struct stat info {};
    const std::string table = resourcesFolder + "/" + name + "/Localizable.strings";
    if (stat(table.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ++count;
  }
  closedir(folder);
  return count;
}

// Does not return. The launch relies on this: it uses mAppSpec and the other pointers straight
// after a failed check, with no return of its own.
void OVAppDelegate::abortLaunchAppWithMessage(const std::string& message, const std::string& button,
                                              const std::string& detail) {
  // Said where a start from a terminal or a script is seen too.
  std::fprintf(stderr, "qelzovc: %s%s%s\n", message.c_str(), detail.empty() ? "" : " ", detail.c_str());
  OVAlert::showAlert(message, {button}, 2, 0, detail);
  // A launch that could not finish is a failure to whoever started the console.
  view_.exitProcess(kAbortExitStatus);
  std::_Exit(kAbortExitStatus);  // a view that returned must not let the launch go on
}

// Without its request channel a console cannot tell whether another one runs beside it: it ends
// as a second start does, saying why on standard error and in the log.
void OVAppDelegate::refuseLaunchWithoutChannel() {
  const std::string said =
      "the request channel cannot be served (" + channelFailure_ + "); the console ends.";
  std::fprintf(stderr, "qelzovc: %s\n", said.c_str());
  VELMORA_LOG_WITH(&mLoggingInfo, velmora::logger::kError, 0, "%s", said.c_str());
  view_.exitProcess(kAbortExitStatus);
  std::_Exit(kAbortExitStatus);  // a view that returned must not let the launch go on
}

void OVAppDelegate::applicationDidFinishLaunching() {
  // The non-throwing new gives a null pointer instead of an exception, so that running out of
  // memory ends in the same alert as the other failures.
  mAppSpec.reset(new (std::nothrow) CAppSpec(bundle_));
  if (!mAppSpec)
    abortLaunchAppWithMessage("Internal Error. Failed to allocate memory 1.", "OK", kOutOfMemory());
  if (!mAppSpec->LoadBasicSetting())
    abortLaunchAppWithMessage("Internal Error. Failed to load basic setting file.", "OK",
                              unreadableSettings(resourceFile("basic_setting.plist")));
  if (!mAppSpec->LoadSystemSetting())
    abortLaunchAppWithMessage("Internal Error. Failed to load system setting file.", "OK",
                              unreadableSettings(systemSettingFileTried()));
  mAppSpec->LoadAppSetting();
  // Needs the settings loaded above, which give the log's folder, name, level and rotation. The
  // launch goes on even when the log cannot be opened.
  setupLogger();
  // Held back until the log is set up, so that the reason can be written there as well as on
  // standard error.
  if (!channelFailure_.empty()) refuseLaunchWithoutChannel();
  // From here on the alerts may use localized texts; this one and those before it are written out
  // in English because the string tables are not yet known to be present.
  if (const int count = localizationCount(bundle_.resourcesPath); count < 2)
    abortLaunchAppWithMessage("Internal Error. Failed to load resource.", "OK",
                              "The folder " + bundle_.resourcesPath + " holds the string tables of " +
                                  std::to_string(count) + (count == 1 ? " language" : " languages") +
                                  "; 2 are needed.");

  const std::string settingsFolder = mAppSpec->RegistryAppSettingPath();
  velmora::platform::FolderFailure failure;
  // An empty path skips the step. Mode 0700 keeps the folder to its owner.
  if (!settingsFolder.empty() && !velmora::platform::createDirectories(settingsFolder, 0700, &failure)) {
    VELMORA_LOG_WITH(&mLoggingInfo, velmora::logger::kError, static_cast<uint32_t>(failure.error),
                     "failed to SHCreateDirectory(%s)", settingsFolder.c_str());
    // Reinstalling would not help here: what is in the way is said.
    abortLaunchAppWithMessage(kLaunchFailed(), kOk(),
                              localizedFormat("IDS_MSG_LAUNCH_FOLDER_FAILED",
                                              {settingsFolder, failure.path, std::strerror(failure.error)}));
  }

  m_pRunTimeInfo.reset(new (std::nothrow) CAppRunTimeInfo());
  if (!m_pRunTimeInfo) {
    VELMORA_LOG_WITH(&mLoggingInfo, velmora::logger::kError, 0,
                     "failed to allocate memory for CAppRunTimeInfo.");
    abortLaunchAppWithMessage(kLaunchFailed(), kOk(), kOutOfMemory());
  }
  m_pRunTimeInfo->SetPrinterStatusDispItems(mAppSpec->PrinterStatusDispItems());

  presenterBuilder_ = std::make_unique<OVPresenterBuilder>(factories_);
  // The builder gets raw pointers to objects owned here, so these must exist before the call and
  // outlive the builder.
  if (!presenterBuilder_->buildWithAppSpec(mAppSpec.get(), &mLoggingInfo, m_pRunTimeInfo.get())) {
    VELMORA_LOG_WITH(&mLoggingInfo, velmora::logger::kError, 0, "Build() faied.");
    abortLaunchAppWithMessage(
        kLaunchFailed(), kOk(),
        localizedFormat("IDS_MSG_LAUNCH_STEP_FAILED", {presenterBuilder_->failure(), logFilePath()}));
  }

  CAlmAdmin::GetInstance()->Initialize(&presenterBuilder_->admUtilLib()->lib(),
                                       mAppSpec->RegistryAppVer().c_str());
  // The sources are set before the first report: the user properties sent at the end of the launch
  // are built from them.
  mAnalytics.setReportSources(presenterBuilder_->mngPrinterListModel(), m_pRunTimeInfo.get());
  mAnalytics.Initialize(mAppSpec->RegistryAppVer(), "qelzovc");

  OVMainPresenter& presenter = *presenterBuilder_->mainPresenter();
  mainWindowController_ = std::make_unique<OVMainWindowPresenter>(presenter);
  // A quit asked for from the main window goes to the view, as a power-off does, and so meets the
  // same question in applicationShouldTerminate.
  mainWindowController_->setTerminateRequest([this] { view_.requestTerminate(); });
  view_.createMainWindow(*mainWindowController_);
  // The consent dialog, an alert of the list's load and the management window keep events
  // flowing: a termination may run inside each, and then nothing of the launch follows it.
  checkLicenceAgreement();
  if (terminated_) return;
  view_.loadMainWindow(kFrameAutosaveName);
  presenter.setupPrinterList();
  if (terminated_) return;
  view_.showMainWindow();
  presenter.setupPrinterStatuTabWithDelegate(mainWindowController_->printerStatusDelegate());
  mainWindowController_->setupWindow();
  if (terminated_) return;
  mainWindowController_->showPrinterManagementPanelIfNeed();
  if (terminated_) return;
  // Asked after the consent step, so an answer given there can already count. The menu item is
  // made visible only when the library reports its function enabled.
  if (OVAnalyticsFacade::isEnableGAFunction()) {
    visibleMenuLicenceAgreement_ = true;
    view_.setLicenceAgreementMenuVisible(true);
  }
  setUserProperties();
  CAlmAdmin::GetInstance()->CountUp("OpenOVC");
  OVAnalyticsFacade::SendScreen("Main");
}

std::string OVAppDelegate::resourceFile(const std::string& name) const {
  return velmora::platform::appendingPathComponent(bundle_.resourcesPath, name);
}

// The user's own copy when one stands there, else the bundle's: the one the load read.
std::string OVAppDelegate::systemSettingFileTried() const {
  const std::string own = mAppSpec->SystemSettingFilePath();
  struct stat info {};
  if (!own.empty() && stat(own.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return own;
  return resourceFile("system_setting.xml");
}

std::string OVAppDelegate::logFilePath() const {
  return velmora::platform::appendingPathComponent(mAppSpec->AppLogPath(), mAppSpec->AppLogName());
}

// Opens the log and copies its settings into mLoggingInfo. On failure it returns false before the
// copy, leaving mLoggingInfo as it was.
bool OVAppDelegate::setupLogger() {
  const std::string path = logFilePath();
  // Nobody else makes the log folder; without it a first run would log nothing.
  if (!mAppSpec->AppLogPath().empty()) velmora::platform::createDirectories(mAppSpec->AppLogPath(), 0700);
  // The logger refuses such a file on every write without a word: said once, where it can be seen.
  const std::string unusable =
      velmora::platform::unusableFileKind(path, velmora::platform::FinalLink::refuse);
  if (!unusable.empty())
    std::fprintf(stderr, "qelzovc: the log file %s is unusable: it is %s; nothing is logged.\n", path.c_str(),
                 unusable.c_str());
  mLogger.reset(new (std::nothrow) CLogger(path.c_str()));
  if (!mLogger) return false;
  if (!mLogger->Load(mAppSpec->RegistryAppVer().c_str(), mAppSpec->AppLogLevel().c_str(),
                     mAppSpec->AppLogRotateSize().c_str(), mAppSpec->AppLogRotateMode().c_str())) {
    mLogger.reset();
    velmora::logger::setApplicationLogger(nullptr);
    return false;
  }
  velmora::logger::setApplicationLogger(mLogger.get());
  // The platform layer's own messages join the application log from here. The line is passed as an
  // argument to "%s", so a percent sign inside it is not read as a format.
  velmora::platform::setDiagnosticLog(
      [](const std::string& line) { VELMORA_APPLOG_E(0, "%s", line.c_str()); });
  copyField(mLoggingInfo.path, sizeof mLoggingInfo.path, mAppSpec->AppLogPath());
  copyField(mLoggingInfo.level, sizeof mLoggingInfo.level, mAppSpec->AppLogLevel());
  mLoggingInfo.mode = decimalOrZero(mAppSpec->AppLogRotateMode());
  mLoggingInfo.size = decimalOrZero(mAppSpec->AppLogRotateSize());
  copyField(mLoggingInfo.appid, sizeof mLoggingInfo.appid, "OVC");
  // The structure is filled before its address is handed on, here and later to the presenter
  // builder.
  mAppSpec->SetLoggingInfo(&mLoggingInfo);
  return true;
}

// Answers a quit request. A presenter that declines cancels it before anything has been shut down.
// Once it agrees, the order counts: usage figures are reported before CAlmAdmin ends, and the
// settings event is sent before analytics is dispatched and ended.
OVAppDelegate::TerminateReply OVAppDelegate::applicationShouldTerminate() {
  OVMainPresenter* presenter = presenterBuilder_ ? presenterBuilder_->mainPresenter() : nullptr;
  if (presenter) {
    // A quit during the launch can come before the window controller exists; both bars then count
    // as visible.
    const bool toolBar = mainWindowController_ ? mainWindowController_->visibleToolBar() : true;
    const bool statusBar = mainWindowController_ ? mainWindowController_->visibleStatusBar() : true;
    if (!presenter->closeAppWithMode(powerOff_, toolBar, statusBar)) {
      // The power-off is over once it is refused; left set, the flag would make the next ordinary
      // quit pass as a power-off.
      powerOff_ = false;
      return TerminateReply::Cancel;
    }
  }
  if (mainWindowController_) mainWindowController_->applicationWillTerminate();
  AlmStatusTabDisp();
  almPrinterModel();
  CAlmAdmin::GetInstance()->Terminate();
  sendEventAppSetting();
  mAnalytics.Dispatch(1000.0);
  mAnalytics.Terminate();
  // The launch may still be on the stack, waiting in a dialog that let this quit run; the flag
  // makes it return instead of carrying on with the window.
  terminated_ = true;
  return TerminateReply::Now;
}

void OVAppDelegate::workspaceWillPowerOffNotification() {
  // Set before the request, because the request may reach applicationShouldTerminate at once, and
  // the flag is read there.
  powerOff_ = true;
  view_.requestTerminate();
}

void OVAppDelegate::AlmStatusTabDisp() { CUsageReports(nullptr, m_pRunTimeInfo.get()).AlmStatusTabDisp(); }

// Tolerates a missing builder, since a quit can arrive before the presenters are built.
void OVAppDelegate::almPrinterModel() {
  CUsageReports(presenterBuilder_ ? presenterBuilder_->mngPrinterListModel() : nullptr, nullptr)
      .almPrinterModel();
}

void OVAppDelegate::sendEventAppSetting() { mAnalytics.sendEventAppSetting(); }
void OVAppDelegate::sendEventHelp1Count() { OVAnalyticsFacade::sendEventHelp1Count(); }
void OVAppDelegate::setUserProperties() { mAnalytics.setUserProperties(); }
void OVAppDelegate::checkLicenceAgreement() { mAnalytics.checkLicenceAgreement(); }

}  // namespace velmora::console
