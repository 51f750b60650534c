// The analytics log: its level from the user default, the entry layout, the file. The log reads
// the user default once per process, and every test runs in a process of its own.
#include "statlyn4/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "analytics_fixture.h"
#include "platform/folders.h"
#include "platform/user_defaults.h"
#include "test_env.h"

namespace velmora::analytics::test {

namespace {

void logEveryLevel() {
  for (long long level = 1; level <= 4; ++level)
    CGALog::getInstance().log(static_cast<CGALogLevel>(level), "DEBUG ", __FILE__, 7, "f",
                              "entry of level %lld", level);
}

std::string levelsWritten() {
  std::string levels;
  for (int level = 1; level <= 4; ++level)
    if (logText().find("entry of level " + std::to_string(level)) != std::string::npos)
      levels += std::to_string(level);
  return levels;
}

// The levels written before and after setLogLevel(level).
void expectLevels(const char* before, CGALogLevel level, const char* after) {
  installFakeSystem();
  logEveryLevel();
  EXPECT_EQ(levelsWritten(), before);
  CGALog::getInstance().clearLogFile();
  CGALog::getInstance().setLogLevel(level);
  logEveryLevel();
  EXPECT_EQ(levelsWritten(), after);
}

TEST(AnalyticsLog, WithoutTheUserDefaultNothingIsWrittenUntilALevelIsSet) {
  expectLevels("", CGALogLevelInfo, "123");
}

TEST(AnalyticsLog, ALevelNamedByTheUserDefaultIsFixed) {
  velmora::platform::UserDefaults().setString("GALogLevel", "CGALogLevelWarning");
  expectLevels("12", CGALogLevelVerbose, "12");
}

TEST(AnalyticsLog, AnUnknownLevelTextCountsAsNoneAndLeavesTheLevelFree) {
  velmora::platform::UserDefaults().setString("GALogLevel", "Verbose");
  expectLevels("", CGALogLevelError, "1");
}

TEST(AnalyticsLog, ANumberAsLevelCountsAsNone) {
  velmora::platform::UserDefaults().setInteger("GALogLevel", 4);
  expectLevels("", CGALogLevelWarning, "12");
}

TEST(AnalyticsLog, EntriesShowTimeThreadPrefixFunctionAndLineAndGoToStderrToo) {
  setenv("TZ", "UTC", 1);
  tzset();
  velmora::analytics::test::FakeSystem& system = installFakeSystem();
  // The last days of December: the week-based year would already say 2025.
  system.clock = 1735560000.25;  // 2024-12-30 12:00:00.250 UTC
  CGALog& log = CGALog::getInstance();
  log.setLogLevel(CGALogLevelError);
  testing::internal::CaptureStderr();
  log.log(CGALogLevelError, "DEBUG ", "file.cpp", 42, "send", "value %s", "x");
  log.log(CGALogLevelError, nullptr, "file.cpp", 43, nullptr, "no prefix, no function");
  log.log(CGALogLevelError, "plain message");
  const std::string stderrText = testing::internal::GetCapturedStderr();
  const std::string text = logText();
  EXPECT_EQ(stderrText, text);
  const std::regex layout(R"(\[2024-12-30 12:00:00\.250\] <Thread: [^>]+> DEBUG send\(42\)value x\n)"
                          R"(\[2024-12-30 12:00:00\.250\] <Thread: [^>]+> no prefix, no function\n)"
                          R"(\[2024-12-30 12:00:00\.250\] <Thread: [^>]+> plain message\n)");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
}

TEST(AnalyticsLog, TheFileLivesInAPrivateCachesFolderAndComesBackAfterClearing) {
  installFakeSystem();
  CGALog& log = CGALog::getInstance();
  const std::string path = log.logFilePath();
  EXPECT_EQ(path, velmora::platform::cachesDirectory() + "/analytics_log_test/Logs/galogfile.txt");
  EXPECT_EQ(path, log.defaultLogFilePath());
  struct stat st {};
  ASSERT_EQ(stat(log.getLogDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  log.setLogLevel(CGALogLevelError);
  log.log(CGALogLevelError, "first");
  log.clearLogFile();
  EXPECT_FALSE(std::filesystem::exists(path));
  log.log(CGALogLevelError, "second");
  EXPECT_NE(logText().find("second"), std::string::npos);
  EXPECT_EQ(logText().find("first"), std::string::npos);
  log.setLogFilePath(nullptr);
  EXPECT_EQ(log.logFilePath(), path);
}

// A FIFO at the log path is never waited on: the entry still reaches stderr and the log goes on.
TEST(AnalyticsLog, AFifoAtTheLogPathIsPassedOverWithoutWaiting) {
  installFakeSystem();
  CGALog& log = CGALog::getInstance();
  const std::string path = log.logFilePath();
  log.setLogLevel(CGALogLevelError);
  log.log(CGALogLevelError, "first");  // makes the folder
  log.clearLogFile();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  alarm(20);  // a wait on the FIFO ends the run instead of hanging it
  log.log(CGALogLevelError, "into a FIFO");
  alarm(0);
  std::filesystem::remove(path);
  log.log(CGALogLevelError, "after");
  EXPECT_NE(logText().find("after"), std::string::npos);
}

}  // namespace

}  // namespace velmora::analytics::test
