// The settings object over "system_setting.xml", and the folders of the applications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "calibCommon/system_config.h"
#include "calibCommon/system_setting.h"
#include "calibCtrl/log_capture.h"
#include "test_env.h"

// Gives each test a settings object of its own. The shared instance would carry the values loaded
// by one test into the next one's check of the defaults.
struct CSystemSettingTestAccess {
  static std::unique_ptr<CSystemSetting> fresh() {
    // The explicit new keeps the constructor call inside this struct; with std::make_unique the
    // standard library would make the call and would need the access itself.
    return std::unique_ptr<CSystemSetting>(new CSystemSetting());
  }
};

namespace velmora::calibcommon::test {

using velmora::calibctrl::testing::LogCapture;
namespace {

// HOME must be set, because a std::string cannot be built from the null pointer that getenv gives
// for a missing variable. The same holds for XDG_DATA_HOME below.
std::string home() { return std::getenv("HOME"); }
std::string resources() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Velmora/Tessik"; }
std::string data(const std::string& name) { return std::string(VELMORA_TEST_DATA_DIR) + "/" + name; }

// No file is loaded here, so these are the values an installation without a settings file runs
// with. The file paths are joined from a folder, a slash and a name.
TEST(SystemSetting, PropertiesStartWithTheirDefaults) {
  const auto setting = CSystemSettingTestAccess::fresh();
  EXPECT_EQ(setting->version(), "0.0");
  EXPECT_EQ(setting->direct_log_level(), 3);
  EXPECT_EQ(setting->direct_log_name(), "calibdirect.log");
  EXPECT_EQ(setting->mon_log_level(), 3);
  EXPECT_EQ(setting->mon_log_name(), "drennik.log");
  EXPECT_EQ(setting->log_path(), resources());
  EXPECT_EQ(setting->mng_calib_max(), 50u);
  EXPECT_EQ(setting->total_calib_max(), 100u);
  EXPECT_EQ(setting->monitor_printer_name(), "monitor_printer_list.xml");
  EXPECT_EQ(setting->monitor_printer_path(), resources());
  EXPECT_EQ(setting->common_module_path(), "");
  EXPECT_EQ(setting->com_err_retry_cnt(), 3u);
  EXPECT_EQ(setting->com_err_retry_interval(), 30u);
  EXPECT_EQ(setting->monitor_time_limit(), 30u);
  // Having no value differs from empty text: common_module_path starts as "", while lang starts
  // unset.
  EXPECT_FALSE(setting->lang());

  EXPECT_EQ(setting->getDirectLogFilePath(), resources() + "/calibdirect.log");
  EXPECT_EQ(setting->getMonLogFilePath(), resources() + "/drennik.log");
  EXPECT_EQ(setting->getMonitorPrinterFilePath(), resources() + "/monitor_printer_list.xml");
  // Bundles the two com_err_retry values, count first and then interval.
  const CRetryInfo retry = setting->getRetryInfo();
  EXPECT_EQ(retry.getCount(), 3u);
  EXPECT_EQ(retry.getInterval(), 30u);
}

TEST(SystemSetting, OneInstancePerProcess) {
  EXPECT_EQ(&CSystemSetting::sharedSystemSetting(), &CSystemSetting::sharedSystemSetting());
}

// The getters must follow the loaded file, and so must the paths derived from them:
// getMonLogFilePath joins the new log_path and mon_log_name.
TEST(SystemSetting, MonitorSampleSetsEveryAttribute) {
  LogCapture log;
  const auto setting = CSystemSettingTestAccess::fresh();
  ASSERT_TRUE(setting->loadFromFilePath(data("monitor/system_setting.xml")));
  EXPECT_EQ(setting->version(), "1.2");
  EXPECT_EQ(setting->direct_log_level(), 2);
  EXPECT_EQ(setting->direct_log_name(), "direct.log");
  EXPECT_EQ(setting->mon_log_level(), 1);
  EXPECT_EQ(setting->mon_log_name(), "monitor.log");
  EXPECT_EQ(setting->log_path(), home() + "/logs/" + home());  // every "$HOME"
  EXPECT_EQ(setting->mng_calib_max(), 20u);                    // the digits before the letters
  // -1 has all 32 bits set, which reads as 2^32 - 1 = 4294967295 in an unsigned value.
  EXPECT_EQ(setting->total_calib_max(), 4294967295u);          // "-1" kept as its bits
  EXPECT_EQ(setting->monitor_printer_name(), "jobs.xml");
  EXPECT_EQ(setting->monitor_printer_path(), "/var/tmp/jobs");
  EXPECT_EQ(setting->common_module_path(), "/opt/velmora/PlugIns");
  EXPECT_EQ(setting->com_err_retry_cnt(), 5u);
  EXPECT_EQ(setting->com_err_retry_interval(), 10u);
  EXPECT_EQ(setting->monitor_time_limit(), 45u);
  EXPECT_FALSE(setting->lang()) << "lang has no attribute";
  // An attribute that is not known costs one log line and does not fail the load.
  EXPECT_EQ(log.count("unknown attribute.:lang"), 1u);
  EXPECT_EQ(setting->getMonLogFilePath(), home() + "/logs/" + home() + "/monitor.log");
  EXPECT_EQ(setting->getMonitorPrinterFilePath(), "/var/tmp/jobs/jobs.xml");
  // The folder comes from common_module_path and the file name is fixed by the constant passed in.
  EXPECT_EQ(setting->getDLLFilePath(CSystemSetting::kDLLLogger), "/opt/velmora/PlugIns/qelbclLogger.plugin");
  EXPECT_EQ(setting->getDLLFilePath(CSystemSetting::kDLLXmlpxd), "/opt/velmora/PlugIns/qelbclxmlpxd.plugin");
  // A number that matches no plug-in gives no value, not a path to the bare folder.
  EXPECT_FALSE(setting->getDLLFilePath(3));
}

TEST(SystemSetting, RunnerSampleUnderAnyRootName) {
  const auto setting = CSystemSettingTestAccess::fresh();
  ASSERT_TRUE(setting->loadFromFilePath(data("runner/system_setting.xml")));
  EXPECT_EQ(setting->direct_log_level(), 4);
  EXPECT_EQ(setting->getDirectLogFilePath(), "/srv/calib/quelmir.log");  // no "$HOME": as written
  EXPECT_EQ(setting->mng_calib_max(), 0u);                               // letters only
  EXPECT_EQ(setting->com_err_retry_cnt(), 7u);
  // A successful load leaves the default in place for what the file does not set.
  EXPECT_EQ(setting->version(), "0.0");
}

// A load that fails must leave the object usable with its defaults. The cases separate a file that
// cannot be read as text from one that is read but does not parse, since each has its own error
// line.
TEST(SystemSetting, BrokenFilesKeepTheDefaults) {
  const std::filesystem::path root = velmora::test::currentTestRoot();
  // The byte 0xE9 followed by "t" is not valid UTF-8, so this file already fails while being read,
  // before parsing starts.
  velmora::test::writeFile(root / "latin1.xml", "<s version=\"\xE9t\xE9\"/>");
  velmora::test::writeFile(root / "empty.xml", "");
  const struct {
    std::string path;
    // Null marks the missing file, the one failure that is silent: load answers false and logs
    // nothing.
    const char* line;  // the error line, or none
  } cases[] = {
      {(root / "missing.xml").string(), nullptr},
      {data("monitor/system_setting_malformed.xml"), "create DOM did fail."},
      {data("runner/system_setting_malformed.xml"), "create DOM did fail."},
      {(root / "empty.xml").string(), "create DOM did fail."},  // read, but no document
      {(root / "latin1.xml").string(), "read system setting file did fail."},
      {root.string(), "read system setting file did fail."},  // a folder
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so the exact count of one record is not disturbed by the case
    // before.
    LogCapture log;
    const auto setting = CSystemSettingTestAccess::fresh();
    EXPECT_FALSE(setting->loadFromFilePath(c.path)) << c.path;
    EXPECT_EQ(setting->direct_log_level(), 3) << c.path;
    EXPECT_EQ(setting->version(), "0.0") << c.path;
    if (!c.line) {
      EXPECT_TRUE(log.records().empty()) << c.path;
    } else {
      ASSERT_EQ(log.records().size(), 1u) << c.path;
      EXPECT_EQ(log.records()[0].letter, 'e');
      // The parentheses come from the logging front, which puts the line's text in them after the
      // error's own message, here an empty one.
      EXPECT_EQ(log.records()[0].text, std::string("(") + c.line + ")") << c.path;
    }
  }
}

// The temporary folder lies below the resources folder, one per application name, so the two
// applications do not share one.
TEST(SystemConfig, FoldersOfTheApplications) {
  EXPECT_EQ(CSystemConfig::createSystemResourcesPath(), resources());
  EXPECT_EQ(CSystemConfig::createBaseTempFolderPathWithAppName("qelztkcm"), resources() + "/Temp/qelztkcm");
  // A bare test executable: its own folder stands in for the folder that holds the bundle.
  EXPECT_EQ(CSystemConfig::createAppPathWithName("qelztk.app"),
            "file://" VELMORA_TEST_BINARY_DIR "/qelztk.app");
}

}  // namespace
}  // namespace velmora::calibcommon::test
