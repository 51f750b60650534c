// The launch and termination orders with the real settings, logger and plug-ins, the window
// played by a recording view.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppSpec/AppSpec.h"
#include "Logger/Logger.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/OVAppDelegate.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/testing/ShellFakes.h"
#include "platform/fake_ui.h"

namespace velmora::console::test {
namespace {

namespace fs = std::filesystem;
using namespace velmora::console::testing;

struct LaunchExit {
  int status;
};

class RecordingDelegateView : public OVAppDelegateView {
 public:
  explicit RecordingDelegateView(Journal& journal) : window(journal), journal_(journal) {}
  void createMainWindow(OVMainWindowPresenter& presenter) override {
    journal_.push_back("createMainWindow");
    presenter.attachView(&window);
    presenter.awakeFromNib();
  }
  void loadMainWindow(const std::string& name) override { journal_.push_back("loadMainWindow " + name); }
  void showMainWindow() override { journal_.push_back("showMainWindow"); }
  void setLicenceAgreementMenuVisible(bool visible) override {
    journal_.push_back(visible ? "consent menu shown" : "consent menu hidden");
  }
  void requestTerminate() override { journal_.push_back("requestTerminate"); }
  [[noreturn]] void exitProcess(int status) override { throw LaunchExit{status}; }
  FakeMainWindow window;

 private:
  Journal& journal_;
};

std::string dataHome() {
  const char* value = std::getenv("XDG_DATA_HOME");
  return value ? value : "";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string logText() { return readFile(dataHome() + "/Velmora/Orvane/Log/qelzovc.log"); }

// A copy of the test bundle's resources that a case may change; plug-ins stay the bundle's.
platform::MainBundle bundleCopy() {
  platform::MainBundle bundle = platform::mainBundle();
  const fs::path copy = fs::path(dataHome()).parent_path() / "bundle-resources";
  fs::remove_all(copy);
  fs::copy(bundle.resourcesPath, copy, fs::copy_options::recursive);
  bundle.resourcesPath = copy.string();
  return bundle;
}

// A copy of the bundle whose basic setting `key` holds `value` in place of the shipped one.
platform::MainBundle bundleWithBasicSetting(const std::string& key, const std::string& shipped,
                                            const std::string& value) {
  platform::MainBundle bundle = bundleCopy();
  const std::string plist = bundle.resourcesPath + "/basic_setting.plist";
  std::string text = readFile(plist);
  const std::string from = "<key>" + key + "</key>\n\t<string>" + shipped + "</string>";
  EXPECT_NE(text.find(from), std::string::npos) << key;
  if (text.find(from) != std::string::npos)
    text.replace(text.find(from), from.size(), "<key>" + key + "</key>\n\t<string>" + value + "</string>");
  writeFile(plist, text);
  return bundle;
}

struct Launch {
  platform::testing::FakeUi ui;
  Journal journal;
  RecordingDelegateView view{journal};
  RecordingMainPresenter* presenter = nullptr;
  RecordingCounters* counters = nullptr;
  RecordingAnalytics* analytics = nullptr;
  std::function<void(const std::string& call)> presenterDuringModal;  // passed to the presenter made
  std::unique_ptr<OVAppDelegate> delegate;

  explicit Launch(platform::MainBundle bundle = platform::mainBundle(), bool recordingPresenter = true) {
    OVAppDelegateOptions options;
    options.bundle = std::move(bundle);
    auto c = std::make_unique<RecordingCounters>(journal);
    auto a = std::make_unique<RecordingAnalytics>(journal);
    counters = c.get();
    analytics = a.get();
    options.usageCounter = std::move(c);
    options.analytics = std::move(a);
    if (recordingPresenter)
      options.factories.mainPresenter = [this](const OVMainPresenterParts&) {
        auto p = std::make_unique<RecordingMainPresenter>(journal);
        presenter = p.get();
        p->duringModal = [this](const std::string& call) {
          if (presenterDuringModal) presenterDuringModal(call);
        };
        return p;
      };
    else
      options.factories.mainPresenter = &StandInMainPresenter::make;
    delegate = std::make_unique<OVAppDelegate>(view, std::move(options));
  }

  // The exit status of an aborted launch, or -1 when it went through.
  int run() {
    try {
      delegate->applicationDidFinishLaunching();
    } catch (const LaunchExit& exit) {
      return exit.status;
    }
    return -1;
  }
};

// A launch that must end at once: status 1, one critical alert with its fixed message, OK, and
// the detail beside it; the same on standard error.
void expectAbortSaying(Launch& launch, const std::string& message, const std::string& detail) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(launch.run(), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const auto alerts = launch.ui.alerts.alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, message);
  EXPECT_EQ(alerts[0].informativeText, detail);
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(alerts[0].style, platform::AlertStyle::Critical);
  EXPECT_EQ(said, "qelzovc: " + message + " " + detail + "\n");
}

// Each start that cannot finish keeps its fixed message and says beside it, and on standard
// error, which file or folder stopped it.
TEST(ConsoleLaunch, AbortsWithFixedMessagesAndStatusOne) {
  const struct {
    const char* name;
    void (*change)(const fs::path& resources);
    const char* message;
    std::string (*detail)(const fs::path& resources);
  } cases[] = {
      {"one localization", [](const fs::path& r) { fs::remove_all(r / "ja.lproj"); },
       "Internal Error. Failed to load resource.",
       [](const fs::path& r) {
         return "The folder " + r.string() + " holds the string tables of 1 language; 2 are needed.";
       }},
      {"no system settings", [](const fs::path& r) { fs::remove(r / "system_setting.xml"); },
       "Internal Error. Failed to load system setting file.",
       [](const fs::path& r) {
         return "The settings file " + (r / "system_setting.xml").string() + " cannot be read.";
       }},
      {"no basic settings", [](const fs::path& r) { fs::remove(r / "basic_setting.plist"); },
       "Internal Error. Failed to load basic setting file.",
       [](const fs::path& r) {
         return "The settings file " + (r / "basic_setting.plist").string() + " cannot be read.";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MainBundle bundle = bundleCopy();
    c.change(bundle.resourcesPath);
    Launch launch(bundle);
    expectAbortSaying(launch, c.message, c.detail(bundle.resourcesPath));
    EXPECT_EQ(std::count(launch.journal.begin(), launch.journal.end(), "createMainWindow"), 0);
  }
}

TEST(ConsoleLaunch, SettingsFolderThatCannotBeMadeAbortsWithOV101AfterItsLogLine) {
  const platform::MainBundle bundle =
      bundleWithBasicSetting("appsetting_path", "$USER_APPLICATIONSUPPORT$/Velmora/Orvane",
                             "$USER_APPLICATIONSUPPORT$/Blocked/Orvane");
  writeFile(dataHome() + "/Blocked", "a file where a folder would go");
  Launch launch(bundle);
  // Reinstalling would not help: the secondary text names the file in the way.
  expectAbortSaying(launch, "The application could not start. Reinstall the application.",
                    "The folder " + dataHome() + "/Blocked/Orvane cannot be made: " + dataHome() +
                        "/Blocked: Not a directory.");
  EXPECT_EQ(occurrences(logText(), "failed to SHCreateDirectory(" + dataHome() + "/Blocked/Orvane)"), 1u);
  EXPECT_TRUE(fs::is_regular_file(dataHome() + "/Blocked"));
}

// A part of the console that cannot be made (here the administration utilities, refused without
// the application path) is named beside the fixed text, with the log that says why.
TEST(ConsoleLaunch, ABuildThatFailsNamesItsStepAndTheLog) {
  const platform::MainBundle bundle =
      bundleWithBasicSetting("AppPath", "$LOCAL_APPLICATIONS$/Velmora Utilities/Orvane", "");
  Launch launch(bundle);
  expectAbortSaying(
      launch, "The application could not start. Reinstall the application.",
      "CreateAdmUtilLib() failed. The log " + dataHome() + "/Velmora/Orvane/Log/qelzovc.log says why.");
  EXPECT_EQ(occurrences(logText(), "Build() faied."), 1u);
}

TEST(ConsoleLaunch, EmptySettingsFolderIsNotMade) {
  const platform::MainBundle bundle =
      bundleWithBasicSetting("appsetting_path", "$USER_APPLICATIONSUPPORT$/Velmora/Orvane", "");
  Launch launch(bundle);
  EXPECT_EQ(launch.run(), -1);
  EXPECT_TRUE(launch.ui.alerts.alerts().empty());
  EXPECT_EQ(logText().find("SHCreateDirectory"), std::string::npos);
}

TEST(ConsoleLaunch, NonNumericRetryCountGivesThreeAndOneErrorLine) {
  std::string settings = readFile(platform::mainBundle().resourcesPath + "/system_setting.xml");
  const std::string from = "com_err_retry_cnt=\"3\"";
  ASSERT_NE(settings.find(from), std::string::npos);
  settings.replace(settings.find(from), from.size(), "com_err_retry_cnt=\"x\"");
  writeFile(dataHome() + "/Velmora/Orvane/system_setting.xml", settings);
  Launch launch;
  EXPECT_EQ(launch.run(), -1);
  ASSERT_NE(launch.delegate->presenterBuilder(), nullptr);
  EXPECT_EQ(launch.delegate->presenterBuilder()->retryCount(), 3u);
  EXPECT_EQ(launch.delegate->presenterBuilder()->retryInterval(), 3u);
  EXPECT_EQ(launch.delegate->presenterBuilder()->threadTimeout(), 900u);
  EXPECT_EQ(occurrences(logText(), "CommonUtil::string10_to_uint32() failed."), 1u);
  EXPECT_TRUE(launch.ui.alerts.alerts().empty());
}

// A FIFO or a link where the log goes is said once, on standard error: the log cannot say it.
TEST(ConsoleLaunch, AnUnusableLogFileIsSaidOnce) {
  const std::string folder = dataHome() + "/Velmora/Orvane";
  const std::string log = folder + "/Log/qelzovc.log";
  const struct {
    const char* name;
    std::string path;
    bool link;
    std::string said;
  } cases[] = {
      {"FIFO at the log", log, false, "the log file " + log + " is unusable: it is a FIFO"},
      {"link at the log", log, true, "the log file " + log + " is unusable: it is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(fs::path(c.path).parent_path());
    if (c.link) {
      writeFile(folder + "/elsewhere.log", "");
      fs::create_symlink(folder + "/elsewhere.log", c.path);
    } else {
      ASSERT_EQ(mkfifo(c.path.c_str(), 0600), 0);
    }
    ::testing::internal::CaptureStderr();
    {
      Launch launch(platform::mainBundle(), false);
      EXPECT_EQ(launch.run(), -1);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, c.said), 1u) << said;
  }
}

TEST(ConsoleLaunch, RunsItsStepsInOrder) {
  Launch launch;
  launch.analytics->enabled = true;
  ASSERT_EQ(launch.run(), -1);
  // The version is the basic setting's "AppVer", the bundle's version here.
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  const std::string version = spec.RegistryAppVer();
  ASSERT_FALSE(version.empty());
  const Journal expected = {"counters Initialize " + version,
                            "analytics Initialize " + version + " qelzovc",
                            "createMainWindow",
                            "checkLicenceAgreement",
                            "loadMainWindow MainWindow",
                            "setupPrinterList",
                            "showMainWindow",
                            "setupPrinterStatusTab",
                            "status setup",
                            "calibration setup",
                            "showPrinterManagementPanelIfPrinterUnregistered",
                            "front",
                            "consent menu shown",
                            "setUserProperties",
                            "count OpenOVC",
                            "screen Main"};
  EXPECT_EQ(launch.journal, expected);
  EXPECT_TRUE(launch.delegate->visibleMenuLicenceAgreement());
  const LoggingInfo& info = launch.delegate->loggingInfo();
  EXPECT_STREQ(info.appid, "OVC");
  EXPECT_STREQ(info.level, "ewi");
  EXPECT_EQ(info.mode, 2u);
  EXPECT_EQ(info.size, 10u);
  EXPECT_EQ(std::string(info.path), dataHome() + "/Velmora/Orvane/Log");
  EXPECT_NE(launch.delegate->logger(), nullptr);
}

TEST(ConsoleLaunch, ConsentItemStaysHiddenWhenAnalyticsIsOff) {
  Launch launch;
  ASSERT_EQ(launch.run(), -1);
  EXPECT_FALSE(launch.delegate->visibleMenuLicenceAgreement());
  EXPECT_EQ(std::count(launch.journal.begin(), launch.journal.end(), "consent menu shown"), 0);
}

TEST(ConsoleTermination, ClosesThenReportsThenDispatchesThenEnds) {
  Launch launch;
  ASSERT_EQ(launch.run(), -1);
  launch.journal.clear();
  EXPECT_EQ(launch.delegate->applicationShouldTerminate(), OVAppDelegate::TerminateReply::Now);
  const Journal expected = {"closeApp toolBar statusBar", "AlmStatusTabDisp",    "almPrinterModel",
                            "counters Terminate",         "sendEventAppSetting", "Dispatch 1000",
                            "analytics Terminate"};
  EXPECT_EQ(launch.journal, expected);
}

// A modal window of the launch keeps events flowing: a termination asked meanwhile (a signal, the
// session's end) runs there, and nothing of the launch may follow it.
TEST(ConsoleTermination, NothingOfTheLaunchRunsAfterATerminationInOneOfItsModalWindows) {
  for (const char* step :
       {"checkLicenceAgreement", "setupPrinterList", "showPrinterManagementPanelIfPrinterUnregistered"}) {
    SCOPED_TRACE(step);
    Launch launch;
    const auto terminateIn = [&](const std::string& call) {
      if (call != step) return;
      EXPECT_EQ(launch.delegate->applicationShouldTerminate(), OVAppDelegate::TerminateReply::Now);
    };
    launch.analytics->duringModal = terminateIn;
    launch.presenterDuringModal = terminateIn;
    ASSERT_EQ(launch.run(), -1);
    ASSERT_FALSE(launch.journal.empty());
    EXPECT_EQ(launch.journal.back(), "analytics Terminate") << "the termination's last step ends the run";
  }
}

TEST(ConsoleTermination, PowerOffWhileCommunicatingIsRefusedOnce) {
  Launch launch;
  ASSERT_EQ(launch.run(), -1);
  launch.presenter->communicating = true;
  launch.journal.clear();
  launch.delegate->workspaceWillPowerOffNotification();
  EXPECT_EQ(launch.journal, (Journal{"requestTerminate"}));
  EXPECT_TRUE(launch.delegate->powerOff());
  EXPECT_EQ(launch.delegate->applicationShouldTerminate(), OVAppDelegate::TerminateReply::Cancel);
  EXPECT_FALSE(launch.delegate->powerOff());
  EXPECT_EQ(std::count(launch.journal.begin(), launch.journal.end(), "Dispatch 1000"), 0);
  // The user's own quit afterwards waits normally (the presenter's close is not refused).
  launch.journal.clear();
  EXPECT_EQ(launch.delegate->applicationShouldTerminate(), OVAppDelegate::TerminateReply::Now);
  EXPECT_EQ(launch.journal.front(), "closeApp toolBar statusBar");
}

TEST(ConsoleTermination, StandInPresenterSavesSettingsAndBarCounters) {
  Launch launch(platform::mainBundle(), false);
  ASSERT_EQ(launch.run(), -1);
  launch.delegate->mainWindowController()->toggleToolBarShown();
  EXPECT_EQ(launch.delegate->applicationShouldTerminate(), OVAppDelegate::TerminateReply::Now);
  EXPECT_EQ(launch.counters->strings["StatusBarDisplay"], "ON");
  EXPECT_EQ(launch.counters->strings["ToolBarDisplay"], "OFF");
  EXPECT_TRUE(fs::is_regular_file(launch.delegate->appSpec()->AppSettingFilePath()));
  const Journal& j = launch.journal;
  const auto at = [&](const std::string& entry) { return std::find(j.begin(), j.end(), entry) - j.begin(); };
  EXPECT_LT(at("string ToolBarDisplay=OFF"), at("sendEventAppSetting"));
  EXPECT_LT(at("sendEventAppSetting"), at("Dispatch 1000"));
  EXPECT_LT(at("Dispatch 1000"), at("analytics Terminate"));
}

// A worker that outlived its pass (a quit while printers are slow) may have found the logger just
// before the console let it go: its line still reaches the log after the delegate has gone, and
// nothing writes through that logger any more by itself.
TEST(ConsoleTermination, ALateWorkersLineReachesTheLogAfterTheDelegateWent) {
  Launch launch;
  ASSERT_EQ(launch.run(), -1);
  const CLogger* found = velmora::logger::applicationLogger();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(launch.delegate->applicationShouldTerminate(), OVAppDelegate::TerminateReply::Now);
  launch.delegate.reset();
  EXPECT_EQ(velmora::logger::applicationLogger(), nullptr);
  EXPECT_TRUE(found->Write("a late worker's line", __FILE__, __LINE__, 0, "app", "", 'e'));
  EXPECT_EQ(occurrences(logText(), "a late worker's line"), 1u);
}

TEST(PresenterBuilder, ReleasesThePresenterBeforeWhatItUses) {
  Journal journal;
  OVPresenterBuilder* made = nullptr;
  OVBuilderFactories factories;
  factories.mainPresenter = [&](const OVMainPresenterParts& parts) {
    EXPECT_NE(parts.printerListModel, nullptr);
    EXPECT_NE(parts.printerStatusTabInfoMngModel, nullptr);
    EXPECT_NE(parts.calibTabInfoMngModel, nullptr);
    EXPECT_NE(parts.connectionController, nullptr);
    EXPECT_NE(parts.admUtilLib, nullptr);
    auto presenter = std::make_unique<RecordingMainPresenter>(journal);
    presenter->duringRelease = [&] {
      const bool kept = made->admUtilLib() && made->mngPrinterListModel() && made->connectionController();
      journal.push_back(kept ? "binding, models and controller kept" : "something went first");
    };
    return presenter;
  };
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  ASSERT_TRUE(spec.LoadSystemSetting());
  {
    OVPresenterBuilder builder(factories);
    made = &builder;
    ASSERT_TRUE(builder.buildWithAppSpec(&spec, nullptr, nullptr));
    // Every step answers what it made before.
    EXPECT_EQ(builder.createMngPrinterListModel(), builder.mngPrinterListModel());
    EXPECT_EQ(builder.createAdmUtilLibWithAppSpec(&spec), builder.admUtilLib());
    EXPECT_EQ(builder.createConnectionControllerWithLoggingInfo(nullptr), builder.connectionController());
  }
  EXPECT_EQ(journal, (Journal{"binding, models and controller kept", "presenter released"}));
}

// Without a factory the builder makes the console's own main presenter, which is the status tab's
// presenter and has the calibration tab's, and hands it to the application once; without run-time
// information it cannot be made, and the build fails at its last step keeping the models.
TEST(PresenterBuilder, MakesTheConsolesOwnMainPresenterWithoutAFactory) {
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  ASSERT_TRUE(spec.LoadSystemSetting());
  CAppRunTimeInfo runTimeInfo;
  std::vector<OVMainPresenter*> handed;
  OVBuilderFactories factories;
  factories.mainPresenterMade = [&](OVMainPresenter& presenter, const OVMainPresenterParts& parts) {
    EXPECT_EQ(parts.appRunTimeInfo, &runTimeInfo);
    handed.push_back(&presenter);
  };
  {
    OVPresenterBuilder builder(factories);
    EXPECT_FALSE(builder.buildWithAppSpec(&spec, nullptr, nullptr));
    EXPECT_EQ(builder.mainPresenter(), nullptr);
    EXPECT_NE(builder.calibTabInfoMngModel(), nullptr);
    EXPECT_TRUE(handed.empty());
  }
  OVPresenterBuilder builder(factories);
  ASSERT_TRUE(builder.buildWithAppSpec(&spec, nullptr, &runTimeInfo));
  IOVMainPresenter* presenter = builder.mainPresenter();
  ASSERT_NE(presenter, nullptr);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(presenter->printerStatusPresenter(), handed[0]);
  EXPECT_NE(presenter->calibrationPresenter(), nullptr);
}

// Without the application path the binding refuses, as it does when the plug-in cannot be bound.
TEST(PresenterBuilder, FailingBindingFailsTheBuild) {
  struct NoAppPath : CAppSpec {
    std::string RegistryAppPath() const override { return {}; }
  };
  OVBuilderFactories factories;
  bool presenterMade = false;
  factories.mainPresenter = [&](const OVMainPresenterParts&) -> std::unique_ptr<IOVMainPresenter> {
    presenterMade = true;
    return nullptr;
  };
  NoAppPath spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  ASSERT_TRUE(spec.LoadSystemSetting());
  OVPresenterBuilder builder(factories);
  EXPECT_FALSE(builder.buildWithAppSpec(&spec, nullptr, nullptr));
  EXPECT_FALSE(presenterMade);
  EXPECT_EQ(builder.admUtilLib(), nullptr);
  EXPECT_NE(builder.calibTabInfoMngModel(), nullptr);  // kept what it had made
}

}  // namespace
}  // namespace velmora::console::test
