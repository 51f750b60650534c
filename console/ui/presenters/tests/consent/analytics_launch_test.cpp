// A launch-to-quit run of the console's analytics against the loopback collector and stop-condition
// server: the operator agrees in the consent dialog, the console reports the screen, the events and
// the user property of a run, and the API secret reaches the collector and no file or log.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "GAManagementLib/GaManagementLib.h"
#include "GAManagementLib/condition_server.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/GALicenceAgreementPresenter.h"
#include "console/presenters/UsageReports.h"
#include "console/testing/RecordingLicenceAgreementView.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "statlyn4/collector.h"
#include "test_env.h"

namespace velmora::console::test {

using testing::RecordingLicenceAgreementView;

namespace fs = std::filesystem;
using namespace velmora::gamanagementlib::test;
using nlohmann::json;

namespace {

size_t storedHits(const fs::path& folder) {
  size_t count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".qdt") ++count;
  return count;
}

// Every regular file below root but the settings file that holds the secret by design.
std::vector<fs::path> filesWritten(const fs::path& root, const fs::path& settingsFile) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path() != settingsFile) files.push_back(it->path());
  return files;
}

// The console's side of the run, from launch to quit.
void runConsole(const std::string& conditionHost, const std::string& collectionHost,
                const std::string& caFile) {
  velmora::logger::test::ScopedTestLogger logger;
  writeSettingsToUserDefaults(testSettings(conditionHost, collectionHost, caFile));
  velmora::platform::UserDefaults().setString("GALogLevel", "CGALogLevelVerbose");  // its log is scanned too
  setTestEnvironment("JP");

  GaManagementLib* ga = GaManagementLib::getInstance();
  EXPECT_EQ(ga->Initialize("1.3.0", "qelzovc"), 0);
  EXPECT_FALSE(ga->isEmergencyStopStatus());
  EXPECT_TRUE(ShouldOfferLicenceAgreement(*ga));
  {
    RecordingLicenceAgreementView window;
    CGALicenceAgreementPresenter presenter(&window, *ga);
    presenter.OnBnClickedAgreement();
  }
  EXPECT_FALSE(ShouldOfferLicenceAgreement(*ga));

  CMngPrinterListModel model{nullptr};
  CPrinterList list;
  for (int i = 0; i < 3; ++i) {
    CBasePrinterInfo printer;
    EXPECT_TRUE(list.Add(printer));
  }
  model.ChangeCurrentPrinterList(list);
  CAppRunTimeInfo runTime;
  _tagPrinterStatusDispItem port;
  port.id = "port";
  port.display = false;
  runTime.SetPrinterStatusDispItems({port});
  const CUsageReports reports(&model, &runTime);

  // Launch, one help command, quit.
  reports.setUserProperties();
  EXPECT_EQ(ga->SendScreen(GA_SCREEN_MAIN), 0);
  EXPECT_EQ(ga->SendScreen(static_cast<GA_SCREEN_TAG>(19)), 0);  // no such screen: nothing
  reports.sendEventHelp1Count();
  // Quit as the console does: the settings event, then at once the dispatch that must carry it.
  reports.sendEventAppSetting();
  EXPECT_EQ(ga->Dispatch(), 0);
  EXPECT_EQ(storedHits(ga->GetCacheDirPath()), 0u);  // all sent
  EXPECT_EQ(ga->Terminate(), 0);
}

bool collected(const velmora::analytics::test::Collector& collector, const std::string& event) {
  for (const velmora::analytics::test::CollectedHit& hit : collector.hits())
    if (json::parse(hit.body)["events"][0]["name"] == event) return true;
  return false;
}

// The whole run with its servers, in a process of its own.
void launchToQuit() {
  const fs::path root = velmora::test::currentTestRoot();
  velmora::platform::test::TestCertificateAuthority ca(root / "tls");
  velmora::analytics::test::Collector collector(ca);
  ConditionServer conditions(ca);
  conditions.answer({200, conditionFile("0", condition(1, "US", "", "", ""))});
  runConsole(conditions.host(), collector.host(), ca.caFile());
  EXPECT_TRUE(collected(collector, "AppSetting")) << "the quit's dispatch returned before the settings event";

  ASSERT_TRUE(collector.waitForArrivals(3, 30));
  std::map<std::string, json> events;
  for (const velmora::analytics::test::CollectedHit& hit : collector.hits()) {
    EXPECT_EQ(hit.measurementId, kTestMeasurementId);
    EXPECT_EQ(hit.apiSecret, kTestApiSecret);
    const json body = json::parse(hit.body);
    EXPECT_EQ(body["user_properties"]["printer_registration"]["value"], "3") << hit.body;
    EXPECT_EQ(body["user_properties"]["app_name"]["value"], "Orvane");
    EXPECT_EQ(body["user_properties"]["app_version"]["value"], "1.3.0");
    events[body["events"][0]["name"]] = body["events"][0]["params"];
  }
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events["page_view"]["page_title"], "Main");
  EXPECT_EQ(events["Help1Count"]["Guide"], "HelpGuideScreen");
  EXPECT_EQ(events["AppSetting"]["PrinterCount"], "3");
  EXPECT_EQ(events["AppSetting"]["PrinterTabConnection"], "OFF");
  EXPECT_FALSE(events["AppSetting"].contains("PrinterTabStatus"));

  // The secret stays in memory and in the settings file.
  const fs::path settingsFile = velmora::platform::UserDefaults().path();
  EXPECT_EQ(fs::status(settingsFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<fs::path> files = filesWritten(root, settingsFile);
  auto wrote = [&](const char* name) {
    return std::any_of(files.begin(), files.end(), [&](const fs::path& p) { return p.filename() == name; });
  };
  EXPECT_TRUE(wrote("console.log"));
  EXPECT_TRUE(wrote("galogfile.txt"));
  for (const fs::path& file : files)
    EXPECT_EQ(velmora::test::readFile(file).find(kTestApiSecret), std::string::npos) << file;
}

// The facade and the framework are made once per process, as in the console: each run goes to a
// child process (forked before any thread is started), so that the test may run again. Ten quits
// side by side, each with user folders and servers of its own: every one delivers before it ends.
TEST(AnalyticsLaunch, ARunFromConsentToQuitReportsWhatTheConsoleNames) {
  EXPECT_TRUE(velmora::test::runInChildrenAtOnce(10, [](int index) {
    velmora::test::isolateUserFolders("quit-" + std::to_string(index));
    launchToQuit();
    velmora::test::removeIsolatedFolders();
    return ::testing::Test::HasFailure() ? 1 : 0;
  }));
}

}  // namespace

}  // namespace velmora::console::test
