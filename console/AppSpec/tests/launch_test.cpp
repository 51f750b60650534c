// The settings object loaded as at launch, from the shipped settings files of the application
// bundle the test runs in, and the basic and system settings' own rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AppSpec/AppSpec.h"
#include "Logger/test_logger.h"
#include "platform/bundle.h"
#include "platform/folders.h"
#include "test_env.h"

namespace fs = std::filesystem;
using velmora::logger::test::ScopedTestLogger;

namespace velmora::appspec::test {
namespace {

// The expected paths are built from the same platform folders that the settings put in place of
// their macros, and are asked for anew on each call.
std::string support() { return velmora::platform::applicationSupportDirectory(); }
std::string applications() { return velmora::platform::localApplicationsDirectory(); }
fs::path userSettingsFolder() { return fs::path(support()) / "Velmora" / "Orvane"; }

TEST(Launch, ShippedSettingsAnswerEveryGetter) {
  // The test stops at once outside a bundle, because the shipped settings files come from there
  // and the expectations below would fail for that reason alone.
  ASSERT_TRUE(velmora::platform::mainBundle().isBundle) << "the test runs inside qelzovc.app";
  ScopedTestLogger log;
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  ASSERT_TRUE(spec.LoadSystemSetting());
  EXPECT_FALSE(spec.LoadAppSetting());  // first run: no app_setting.xml yet
  // The local hides the function of the same name, so the call has to be qualified.
  const std::string support = velmora::appspec::test::support();
  const std::string app = applications() + "/Velmora Utilities/Orvane";

  using Getter = std::string (CAppSpec::*)() const;
  // Each row pairs a getter with its text under the shipped settings. Paths are expected with the
  // folder macros already replaced, numbers stay text, and empty text is the answer for an entry
  // without a reading, such as ServiceName, whose miss is checked in the log afterwards. A new
  // getter is tested only once it has a row here.
  const std::pair<Getter, std::string> expected[] = {
      {&CAppSpec::RegistryAppName, "qelzovc.app"},
      {&CAppSpec::RegistryAppPath, app},
      {&CAppSpec::RegistrySysSettingName, "system_setting.xml"},
      {&CAppSpec::RegistrySysSettingPath, support + "/Velmora/Orvane"},
      {&CAppSpec::RegistryAppSettingName, "app_setting.xml"},
      {&CAppSpec::RegistryAppSettingPath, support + "/Velmora/Orvane"},
      {&CAppSpec::RegistryAppVer, "1.0.0.7"},  // the bundle's version, not the file's
      {&CAppSpec::RegistryServiceName, ""},
      {&CAppSpec::RegistryServiceDisplayName, ""},
      {&CAppSpec::RegistryKqQuelmirAppPath, applications() + "/Velmora Utilities/Tessik/qelztk.app"},
      {&CAppSpec::RegistryKqDrennikAppPath, applications() + "/Velmora Utilities/Tessik/qelztkcm.app"},
      {&CAppSpec::ReadSnmpCommunity, ""},
      {&CAppSpec::AppLogLevel, "ewi"},
      {&CAppSpec::AppLogName, "qelzovc.log"},
      {&CAppSpec::AppLogPath, support + "/Velmora/Orvane/Log"},
      {&CAppSpec::AppLogRotateSize, "10"},
      {&CAppSpec::AppLogRotateMode, "2"},
      {&CAppSpec::AppGetInfoInterval, ""},
      {&CAppSpec::MacAddressCheckInterval, "60"},
      {&CAppSpec::DiscoveryTimeout, "30"},
      {&CAppSpec::SearchTimeout, "10"},
      {&CAppSpec::SearchHopCount, "1"},
      {&CAppSpec::SearchCancelInterval, "1"},
      {&CAppSpec::SrvMailNotifyInterval, ""},
      {&CAppSpec::SrvGetStopReqInterval, ""},
      {&CAppSpec::SrvLogLevel, ""},
      {&CAppSpec::SrvLogName, ""},
      {&CAppSpec::SrvLogPath, ""},
      {&CAppSpec::SrvLogRotateMode, ""},
      {&CAppSpec::SrvLogRotateSize, ""},
      {&CAppSpec::SrvName, ""},
      {&CAppSpec::QueMonName, ""},
      {&CAppSpec::QueMonPath, ""},
      {&CAppSpec::SendMailName, ""},
      {&CAppSpec::SendMailPath, ""},
      {&CAppSpec::MngPrinterName, "mng_printer_list.xml"},
      {&CAppSpec::MngPrinterPath, support + "/Velmora/Orvane"},
      {&CAppSpec::PrinterStatusPath, ""},
      {&CAppSpec::MailPath, ""},
      {&CAppSpec::MailConfigName, ""},
      {&CAppSpec::MailServerInfoName, ""},
      {&CAppSpec::MailServerResponseName, ""},
      {&CAppSpec::PeriodicalPrinterStatusPath, ""},
      {&CAppSpec::ScheduleConfigPath, ""},
      {&CAppSpec::MailScheduleConfigName, ""},
      {&CAppSpec::ReadMailScheduleInterval, ""},
      {&CAppSpec::CalibScheduleLogPath, ""},
      {&CAppSpec::CalibScheduleConfigPath, ""},
      {&CAppSpec::CalibScheduleResultPath, ""},
      {&CAppSpec::CalibScheduleConfigName, ""},
      {&CAppSpec::LastCalibScheduleConfigName, ""},
      {&CAppSpec::CalibScheduleLogDispCount, ""},
      {&CAppSpec::CalibScheduleLogRotateMode, ""},
      {&CAppSpec::CalibScheduleLogRotateSize, ""},
      {&CAppSpec::ReadCalibScheduleInterval, ""},
      {&CAppSpec::PeriodicalCalibrationPath, ""},
      {&CAppSpec::PeriodicalCalibrationName, ""},
      {&CAppSpec::ComErrorRetryCount, "3"},
      {&CAppSpec::ComErrorRetryInterval, "3"},
      {&CAppSpec::SupportPrinterListVersion, "1.0.0"},
      {&CAppSpec::ProgressBaseTime, "500"},
      {&CAppSpec::TimeoutWaitMultiPrinterInfo, "900"},
      {&CAppSpec::JobMonitorCheckInterval, "5"},
      {&CAppSpec::JobMonitoringInterval, "10"},
      {&CAppSpec::PushResultLogPath, support + "/Velmora/Orvane/Log"},
      {&CAppSpec::PushResultLogName, "push_result.log"},
      {&CAppSpec::PushResultLogDispCount, "100"},
      {&CAppSpec::PushResultLogRotateMode, "2"},
      {&CAppSpec::PushResultLogRotateSize, "1"},
      {&CAppSpec::PushConfigPath, support + "/Velmora/Orvane"},
      {&CAppSpec::PushConfigName, "push_config.xml"},
      {&CAppSpec::ProxyConfigPath, support + "/Velmora/Orvane"},
      {&CAppSpec::ProxyConfigName, "proxy_config.xml"},
      {&CAppSpec::SupportPushConfigListVersion, "1.0.0"},
      {&CAppSpec::MaxRetryCountForPushServerComm, "3"},
      {&CAppSpec::RetryIntervalForPushServerCommMsec, "1000"},
      {&CAppSpec::PushServerResolveTimeoutMsec, "10000"},
      {&CAppSpec::PushServerConnectTimeoutMsec, "10000"},
      {&CAppSpec::PushServerSendTimeoutMsec, "30000"},
      {&CAppSpec::PushServerReceiveTimeoutMsec, "30000"},
      {&CAppSpec::PipeNameWatchJobqueIn, "qelzovc_watchjobque_in"},
      {&CAppSpec::PipeNameWatchJobqueOut, "qelzovc_watchjobque_out"},
      {&CAppSpec::PipeNameGetJobqueOut, "qelzovc_getjobque_out"},
      {&CAppSpec::PipeConnectionRetryCount, "3"},
      {&CAppSpec::InputPipeBufferSize, "4096"},
      {&CAppSpec::OutputPipeBufferSize, "4096"},
      {&CAppSpec::PipeConnectableMaxClients, "10"},
      {&CAppSpec::WatchJobqueName, "watchjobque"},
      {&CAppSpec::WatchJobquePath, support + "/Velmora/Orvane/JobQueue"},
      {&CAppSpec::GetJobqueName, "getjobque"},
      {&CAppSpec::GetJobquePath, support + "/Velmora/Orvane/JobQueue"},
      {&CAppSpec::QRCodeStringFormatVersion, "1"},
      {&CAppSpec::NonSupportedPrnListName, "printer_model_list.xml"},
      {&CAppSpec::PrinterEidPath, support + "/Velmora/Orvane/PrinterEid"},
      {&CAppSpec::SecureConnectionType, "0"},
      {&CAppSpec::UseTlsVersion, "1.2"},
      {&CAppSpec::SrvPath, app + "/"},
      {&CAppSpec::CommonModulePath, app + "/qelzovc.app/Contents/PlugIns"},
      {&CAppSpec::CommonEnvPath, support + "/Velmora/Orvane/commun_env.xml"},
      {&CAppSpec::NonSupportedPrnListPath, app + "/printer_model_list.xml"},
      {&CAppSpec::PipeConnectionTimeOut, "30000"},
      {&CAppSpec::PipeCommunicatingTimeout, "60000"},
      {&CAppSpec::AutoUpdate, ""},
      {&CAppSpec::MailLanguage, ""},
  };
  size_t row = 0;
  for (const auto& [getter, value] : expected) {
    // The inner parentheses are needed because a call binds tighter than the member-pointer
    // operator. The rows all ask the same object, so no getter may change what a later one
    // answers.
    const std::string answered = (spec.*getter)();
    EXPECT_EQ(answered, value) << "getter #" << row++;
  }
  EXPECT_TRUE(log.logged("Not found entryName (ServiceName) "));
  // The path names the per-user copy even though this test has written none and the values came
  // from the bundle.
  EXPECT_EQ(spec.SystemSettingFilePath(), (userSettingsFolder() / "system_setting.xml").string());
  EXPECT_EQ(spec.PrinterStatusDispItems(), spec.GetDefaultPrinterStatusDispItems());
  EXPECT_TRUE(spec.PrinterSelectedMediaList().empty());
}

TEST(SystemSetting, PerUserCopyOverridesTheShippedOne) {
  const fs::path own = userSettingsFolder() / "system_setting.xml";
  // The copy has just two attributes, so the checks below can tell a replaced file from a merged
  // one. It must be on disk before LoadSystemSetting runs, which picks the file to read.
  velmora::test::writeFile(own,
                           "<settings app_log_level=\"d\" app_log_path=\"$USER_APPLICATIONSUPPORT$/x\"/>");
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  ASSERT_TRUE(spec.LoadSystemSetting());
  EXPECT_EQ(spec.AppLogLevel(), "d");
  EXPECT_EQ(spec.AppLogPath(), support() + "/x");
  // The per-user copy takes the place of the shipped file as a whole. A merge would give the
  // shipped 900 here.
  EXPECT_EQ(spec.TimeoutWaitMultiPrinterInfo(), "");  // missing: the reader's fallback applies
  EXPECT_EQ(spec.PipeConnectionTimeOut(), "");

  fs::remove(own);
  // Loading again on the same object leaves nothing of the first load: with the copy gone, d gives
  // way to the shipped ewi and the empty timeout to 900.
  ASSERT_TRUE(spec.LoadSystemSetting());
  EXPECT_EQ(spec.AppLogLevel(), "ewi");
  EXPECT_EQ(spec.TimeoutWaitMultiPrinterInfo(), "900");
}

TEST(SystemSetting, CorruptPerUserCopyIsReported) {
  ScopedTestLogger log;
  const fs::path own = userSettingsFolder() / "system_setting.xml";
  velmora::test::writeFile(own, "<settings app_log_level=\"d\"");
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting());
  // A damaged copy makes the load answer false, whereas a missing one is no failure, as the test
  // before shows.
  EXPECT_FALSE(spec.LoadSystemSetting());
  bool reported = false;
  // rfind from position 0 matches only at the start of a message, so the text after the path may
  // differ. The path itself must be there, which tells the user's copy from the shipped file.
  for (const std::string& record : log.records())
    reported = reported || velmora::logger::test::messageOf(record).rfind(
                               "fail m_pFuncCreateDocByFile = " + own.string(), 0) == 0;
  EXPECT_TRUE(reported);
}

TEST(SystemSetting, SecondsToMilliseconds) {
  ScopedTestLogger log;
  CAppSpec spec;
  // 30 seconds times 1000, with no settings loaded for it. Text that is no number gives -1 and
  // empty text stays empty, so a caller can tell a malformed value from a missing one; both are
  // logged.
  EXPECT_EQ(spec.SecondsToMillisecond("30"), "30000");
  EXPECT_EQ(spec.SecondsToMillisecond("thirty"), "-1");
  EXPECT_EQ(spec.SecondsToMillisecond(""), "");
  EXPECT_TRUE(log.logged("CommonUtil::string10_to_uint32() failed. seconds[thirty]"));
  EXPECT_TRUE(log.logged("parameter is empty."));
}

TEST(BasicSetting, DefaultsWithoutTheResourceAndOverrides) {
  ScopedTestLogger log;
  const fs::path root = velmora::test::currentTestRoot();
  // The bundle is described from an executable path under the test's root, where this test puts no
  // resources, so the shipped list cannot be found.
  CAppSpec bare(
      velmora::platform::describeBundleOfExecutable((root / "Empty.app/Contents/Linux/qelzovc").string()));
  EXPECT_FALSE(bare.LoadBasicSetting());
  // The application name has a built-in default that outlives the failed load; the version has
  // none and reads empty.
  EXPECT_EQ(bare.RegistryAppName(), "qelzovc.app");
  EXPECT_EQ(bare.RegistryAppVer(), "");
  EXPECT_TRUE(log.logged("fail pathForResource"));
  EXPECT_TRUE(log.logged("Not found entryName (AppVer) "));

  const fs::path list = root / "basic_setting.plist";
  // The list replaces one default, supplies a version and gives ServiceName as an integer, so one
  // file covers a changed, an added and an unusable entry.
  velmora::test::writeFile(
      list,
      "<plist version=\"1.0\"><dict><key>appsetting_name</key><string>other.xml</string>"
      "<key>AppVer</key><string>from the file</string><key>ServiceName</key><integer>5</integer>"
      "</dict></plist>");
  EXPECT_TRUE(bare.ReadBasicSetting(list.string()));
  EXPECT_EQ(bare.RegistryAppSettingName(), "other.xml");
  EXPECT_EQ(bare.RegistryAppVer(), "from the file");  // no bundle version to replace it
  EXPECT_EQ(bare.RegistryServiceName(), "");          // not a text: no reading
  EXPECT_FALSE(bare.ReadBasicSetting((root / "missing.plist").string()));
}

TEST(BasicSetting, PathMacros) {
  CAppSpec spec;
  EXPECT_EQ(spec.ConvertActualPath("$USER_APPLICATIONSUPPORT$/Velmora/Orvane"),
            support() + "/Velmora/Orvane");
  EXPECT_EQ(spec.ConvertActualPath("/plain/path"), "/plain/path");
  // Each occurrence is replaced, also past the start of the text.
  EXPECT_EQ(spec.ConvertActualPath("$USER_APPLICATIONSUPPORT$:$USER_APPLICATIONSUPPORT$"),
            support() + ":" + support());
  EXPECT_EQ(spec.ConvertActualPath("$LOCAL_APPLICATIONS$/A"), applications() + "/A");
  // The slash and 1024 letters make 1025 characters, too long for the conversion, which then
  // answers with empty text.
  EXPECT_EQ(spec.ConvertActualPath("/" + std::string(1024, 'p')), "");  // never cut
  char small[8] = "xxxxxxx";
  // The returned 11 is the full length of /plain/path, not what was stored. With the terminator it
  // needs 12 bytes, so the 8-byte buffer is set to empty text, and a caller sees the shortfall by
  // comparing the length with its size. The x filling shows that the buffer was really written.
  EXPECT_EQ(spec.ReplaceMacActualPath("/plain/path", small, sizeof small), 11u);
  EXPECT_STREQ(small, "");
}

TEST(BasicSetting, AlarmSettingsByNameInAnyCaseAndWritersThatChangeNothing) {
  ScopedTestLogger log;
  CAppSpec spec;
  spec.LoadBasicSetting();
  unsigned value = 9;
  // The name matches chkSound without regard to case. The entry behind it is absent, which is
  // logged but still answers true with 0; the start value 9 shows that 0 was written.
  EXPECT_TRUE(spec.GetAlarmSettingValue("CHKSOUND", &value));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(log.logged("Not found entryName (NotifyByAlarmFlg) "));
  // False stands for a bad request, an unknown name or no place for the value, rather than for an
  // absent entry.
  EXPECT_FALSE(spec.GetAlarmSettingValue("chkNothing", &value));
  EXPECT_FALSE(spec.GetAlarmSettingValue("chkSound", nullptr));
  // The writers refuse by answering false, and the application name read afterwards is still the
  // old one.
  EXPECT_FALSE(spec.SetAlarmSettingValue("chkSound", 1));
  EXPECT_FALSE(spec.WriteSnmpCommunity("public"));
  EXPECT_FALSE(spec.SetRegistryEntryString("AppName", "other.app", nullptr));
  EXPECT_EQ(spec.RegistryAppName(), "qelzovc.app");
  std::string resource;
  // The answer comes in two parts, a number returned and a file name put into resource.
  EXPECT_EQ(spec.GetApplicationResourceDll(resource), 1033u);
  EXPECT_EQ(resource, "qelzovc.apprscENU.dll");
}

}  // namespace
}  // namespace velmora::appspec::test
