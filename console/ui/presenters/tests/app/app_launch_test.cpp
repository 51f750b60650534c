// The launch and termination orders with the real settings, logger, plug-ins and presenters, the
// window played by a recording view, the usage counters and analytics read from the console's log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/Logger.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/OVAppDelegate.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/testing/RecordingPrinterManagementViews.h"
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
  explicit RecordingDelegateView(ShellJournal& journal) : window(journal), journal_(journal) {}
  void createMainWindow(OVMainWindowPresenter& presenter) override {
    journal_.push("createMainWindow");
    presenter.attachView(&window);
    presenter.awakeFromNib();
  }
  void loadMainWindow(const std::string& name) override { journal_.push("loadMainWindow " + name); }
  void showMainWindow() override { journal_.push("showMainWindow"); }
  void setLicenceAgreementMenuVisible(bool visible) override {
    journal_.push(visible ? "consent menu shown" : "consent menu hidden");
  }
  void requestTerminate() override { journal_.push("requestTerminate"); }
  [[noreturn]] void exitProcess(int status) override { throw LaunchExit{status}; }
  FakeMainWindow window;

 private:
  ShellJournal& journal_;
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

std::string logPath() { return dataHome() + "/Velmora/Orvane/Log/qelzovc.log"; }
std::string logText() { return readFile(logPath()); }
std::string userSystemSettings() { return dataHome() + "/Velmora/Orvane/system_setting.xml"; }

// The user's own copy of the bundle's system settings with one attribute changed, as an operator
// edits it.
void writeUserSystemSetting(const std::string& attribute, const std::string& shipped,
                            const std::string& value,
                            const platform::MainBundle& bundle = platform::mainBundle()) {
  std::string settings = readFile(bundle.resourcesPath + "/system_setting.xml");
  const std::string from = attribute + "=\"" + shipped + "\"";
  ASSERT_NE(settings.find(from), std::string::npos) << attribute;
  settings.replace(settings.find(from), from.size(), attribute + "=\"" + value + "\"");
  writeFile(userSystemSettings(), settings);
}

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

// The console's delegate over a recording window. Its log takes debug lines too (the user's system
// settings, unless the case wrote its own copy), so that the journal has the usage reports; the
// management window and the consent dialog write into the journal and run the case's code.
struct Launch {
  platform::testing::FakeUi ui;
  ShellJournal journal{logPath(), {"printer list not exist."}};
  RecordingDelegateView view{journal};
  std::function<void(const std::string& call)> duringModal;
  int managementAnswer = 0;  // Cancel
  bool wroteSettings = false;
  std::unique_ptr<OVAppDelegate> delegate;

  explicit Launch(platform::MainBundle bundle = platform::mainBundle(), std::string channelFailure = {}) {
    wroteSettings =
        !fs::exists(userSystemSettings()) && fs::exists(bundle.resourcesPath + "/system_setting.xml");
    if (wroteSettings) writeUserSystemSetting("app_log_level", "ewi", "ewid", bundle);
    OVAppDelegateOptions options;
    options.bundle = std::move(bundle);
    options.channelFailure = std::move(channelFailure);
    options.consentDialog = [this] { modal("consent dialog"); };
    options.factories.mainPresenterMade = [this](OVMainPresenter& presenter, const OVMainPresenterParts&) {
      auto windows = std::make_unique<ScriptedManagementWindows>();
      windows->management = [this](OVPrinterManagementPresenter* panel) {
        RecordingManagementView shown;
        panel->displayedPrinterManagementPanel(&shown);
        modal(shown.registerPushes ? "management add" : "management");
        return managementAnswer;
      };
      presenter.setManagementWindows(std::move(windows));
    };
    ui.alerts.onShow = [this](const platform::testing::RecordedAlert&) { modal("alert"); };
    delegate = std::make_unique<OVAppDelegate>(view, std::move(options));
  }

  ~Launch() {
    delegate.reset();
    if (wroteSettings) fs::remove(userSystemSettings());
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

 private:
  void modal(const std::string& window) {
    journal.push(window);
    if (duringModal) duringModal(window);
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
    EXPECT_EQ(launch.journal.at("createMainWindow"), static_cast<long>(launch.journal.entries().size()));
  }
}

// A console whose request channel cannot be served could run beside another one: it ends with
// status 1 before its window, saying why on standard error and in the log.
TEST(ConsoleLaunch, WithoutItsRequestChannelTheConsoleEndsWithStatusOneSayingWhy) {
  const std::string failure = "lock file /run/channels/com.velmora.qelzovc.lock: Directory not empty";
  Launch launch(platform::mainBundle(), failure);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(launch.run(), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string line = "the request channel cannot be served (" + failure + "); the console ends.";
  EXPECT_EQ(said, "qelzovc: " + line + "\n");
  EXPECT_EQ(occurrences(logText(), line), 1u);
  EXPECT_EQ(launch.journal.at("createMainWindow"), static_cast<long>(launch.journal.entries().size()))
      << "no window";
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
  writeUserSystemSetting("com_err_retry_cnt", "3", "x");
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
      Launch launch;
      EXPECT_EQ(launch.run(), -1);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, c.said), 1u) << said;
  }
}

// The journal without the final progress text, which the window draws once the first refresh (of
// an empty list, on its own threads) has ended, whenever that is.
Journal withoutProgressText(const Journal& journal) {
  Journal kept;
  for (const std::string& entry : journal)
    if (entry.rfind("status bar drawn: ", 0) != 0) kept.push_back(entry);
  return kept;
}

// What the printer-management panel counts after it ran: no managed printer.
Journal noPrinterRegistered() {
  return {"count RegisterPrinter=0", "count RegisterPrinterUSB=0", "count RegisterPrinterIPv4=0",
          "count RegisterPrinterIPv6=0", "count RegisterPrinterBonjour=0"};
}

// A first start: no managed list yet, so the management window opens in its add mode (and is
// cancelled); no analytics consent is due.
TEST(ConsoleLaunch, RunsItsStepsInOrder) {
  Launch launch;
  ASSERT_EQ(launch.run(), -1);
  // The version is the basic setting's "AppVer", the bundle's version here.
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  const std::string version = spec.RegistryAppVer();
  ASSERT_FALSE(version.empty());
  Journal expected = {"counters Initialize " + version,
                      "analytics Initialize " + version + " qelzovc",
                      "createMainWindow",
                      "consent not due",
                      "loadMainWindow MainWindow",
                      "printer list not exist.",
                      "showMainWindow",
                      "status tab set up",
                      "status setup",
                      "calibration setup",
                      "management add"};
  for (const std::string& entry : noPrinterRegistered()) expected.push_back(entry);
  for (const char* entry : {"front", "setUserProperties", "count OpenOVC", "screen Main"})
    expected.push_back(entry);
  EXPECT_EQ(withoutProgressText(launch.journal.entries()), expected);
  const LoggingInfo& info = launch.delegate->loggingInfo();
  EXPECT_STREQ(info.appid, "OVC");
  EXPECT_STREQ(info.level, "ewid");
  EXPECT_EQ(info.mode, 2u);
  EXPECT_EQ(info.size, 10u);
  EXPECT_EQ(std::string(info.path), dataHome() + "/Velmora/Orvane/Log");
  EXPECT_NE(launch.delegate->logger(), nullptr);
}

TEST(ConsoleLaunch, ConsentItemStaysHiddenWhenAnalyticsIsOff) {
  Launch launch;
  ASSERT_EQ(launch.run(), -1);
  EXPECT_FALSE(launch.delegate->visibleMenuLicenceAgreement());
  EXPECT_EQ(launch.journal.at("consent menu shown"), static_cast<long>(launch.journal.entries().size()));
}

// The close step (the bars' counters), the column and model reports, the counters' end, the
// settings event, the dispatch, the analytics' end, in this order and nothing after.
TEST(ConsoleTermination, ClosesThenReportsThenDispatchesThenEnds) {
  Launch launch;
  ASSERT_EQ(launch.run(), -1);
  launch.delegate->mainWindowController()->toggleToolBarShown();
  launch.journal.clear();
  EXPECT_EQ(launch.delegate->applicationShouldTerminate(), OVAppDelegate::TerminateReply::Now);
  const Journal journal = withoutProgressText(launch.journal.entries());
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(Journal(journal.begin(), journal.begin() + 2),
            (Journal{"string StatusBarDisplay=ON", "string ToolBarDisplay=OFF"}));
  EXPECT_LT(launch.journal.at("string ToolBarDisplay=OFF"),
            launch.journal.at("string MainColumnConnection=ON"));
  EXPECT_LT(launch.journal.at("string MainColumnConnection=ON"), launch.journal.at("string ModelName1="));
  EXPECT_LT(launch.journal.at("string ModelName1="), launch.journal.at("string ModelName5="));
  EXPECT_EQ(Journal(journal.end() - 5, journal.end()),
            (Journal{"string ModelName5=", "counters Terminate", "event AppSetting", "Dispatch 1000",
                     "analytics Terminate"}));
  EXPECT_TRUE(fs::is_regular_file(launch.delegate->appSpec()->AppSettingFilePath()));
}

// A modal window of the launch keeps events flowing: a termination asked meanwhile (a signal, the
// session's end) runs there, and nothing of the launch may follow it. Here the alert of a list
// that cannot be read and the management window of a first start; the console's own windows,
// with its consent question, are ended so in console_ui_quit_test.
TEST(ConsoleTermination, NothingOfTheLaunchRunsAfterATerminationInOneOfItsModalWindows) {
  for (const char* step : {"alert", "management add"}) {
    SCOPED_TRACE(step);
    CAppSpec spec;
    ASSERT_TRUE(spec.LoadBasicSetting() && spec.LoadSystemSetting());
    ASSERT_FALSE(spec.MngPrinterPath().empty());
    const std::string list = commonutil::joinPath(spec.MngPrinterPath(), spec.MngPrinterName());
    if (std::string(step) == "alert") writeFile(list, "not a printer list");
    Launch launch;
    launch.duringModal = [&](const std::string& window) {
      if (window != step) return;
      EXPECT_EQ(launch.delegate->applicationShouldTerminate(), OVAppDelegate::TerminateReply::Now);
    };
    ASSERT_EQ(launch.run(), -1);
    const Journal journal = withoutProgressText(launch.journal.entries());
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "analytics Terminate") << "the termination's last step ends the run";
    EXPECT_EQ(launch.journal.at("showMainWindow") < launch.journal.at(step), std::string(step) != "alert");
    fs::remove(list);
  }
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

// The main presenter goes first: when its windows go with it, the binding, the models and the
// controller it works over are still there.
TEST(PresenterBuilder, ReleasesThePresenterBeforeWhatItUses) {
  struct Windows : ScriptedManagementWindows {
    std::function<void()> released;
    ~Windows() override { released(); }
  };
  Journal journal;
  OVPresenterBuilder* made = nullptr;
  OVBuilderFactories factories;
  factories.mainPresenterMade = [&](OVMainPresenter& presenter, const OVMainPresenterParts& parts) {
    EXPECT_NE(parts.printerListModel, nullptr);
    EXPECT_NE(parts.printerStatusTabInfoMngModel, nullptr);
    EXPECT_NE(parts.calibTabInfoMngModel, nullptr);
    EXPECT_NE(parts.connectionController, nullptr);
    EXPECT_NE(parts.admUtilLib, nullptr);
    auto windows = std::make_unique<Windows>();
    windows->released = [&] {
      const bool kept = made->admUtilLib() && made->mngPrinterListModel() && made->connectionController() &&
                        made->calibTabInfoMngModel() && made->printerStatusTabInfoMngModel();
      journal.push_back(kept ? "binding, models and controller kept" : "something went first");
    };
    presenter.setManagementWindows(std::move(windows));
  };
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  ASSERT_TRUE(spec.LoadSystemSetting());
  CAppRunTimeInfo runTimeInfo;
  {
    OVPresenterBuilder builder(factories);
    made = &builder;
    ASSERT_TRUE(builder.buildWithAppSpec(&spec, nullptr, &runTimeInfo));
    // Every step answers what it made before.
    EXPECT_EQ(builder.createMngPrinterListModel(), builder.mngPrinterListModel());
    EXPECT_EQ(builder.createAdmUtilLibWithAppSpec(&spec), builder.admUtilLib());
    EXPECT_EQ(builder.createConnectionControllerWithLoggingInfo(nullptr), builder.connectionController());
  }
  EXPECT_EQ(journal, (Journal{"binding, models and controller kept"}));
}

// The builder makes the main presenter and hands it to the application once; without run-time
// information it cannot be made, and the build fails at its last step keeping the models.
TEST(PresenterBuilder, MakesTheMainPresenterAndHandsItOnOnce) {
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
    EXPECT_EQ(builder.failure(), "CreateMainPresenter() failed.");
    EXPECT_EQ(builder.mainPresenter(), nullptr);
    EXPECT_NE(builder.calibTabInfoMngModel(), nullptr);
    EXPECT_TRUE(handed.empty());
  }
  OVPresenterBuilder builder(factories);
  ASSERT_TRUE(builder.buildWithAppSpec(&spec, nullptr, &runTimeInfo));
  ASSERT_NE(builder.mainPresenter(), nullptr);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(builder.mainPresenter(), handed[0]);
  EXPECT_TRUE(builder.buildWithAppSpec(&spec, nullptr, &runTimeInfo));
  EXPECT_EQ(handed.size(), 1u) << "a second build keeps what it made";
}

// Without the application path the binding refuses, as it does when the plug-in cannot be bound.
TEST(PresenterBuilder, FailingBindingFailsTheBuild) {
  struct NoAppPath : CAppSpec {
    std::string RegistryAppPath() const override { return {}; }
  };
  OVBuilderFactories factories;
  bool presenterMade = false;
  factories.mainPresenterMade = [&](OVMainPresenter&, const OVMainPresenterParts&) { presenterMade = true; };
  NoAppPath spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  ASSERT_TRUE(spec.LoadSystemSetting());
  CAppRunTimeInfo runTimeInfo;
  OVPresenterBuilder builder(factories);
  EXPECT_FALSE(builder.buildWithAppSpec(&spec, nullptr, &runTimeInfo));
  EXPECT_FALSE(presenterMade);
  EXPECT_EQ(builder.admUtilLib(), nullptr);
  EXPECT_NE(builder.calibTabInfoMngModel(), nullptr);  // kept what it had made
}

}  // namespace
}  // namespace velmora::console::test
