// The console's log entry through the real logger plug-in beside the test executable.
#include "Logger/Logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "Logger/LogEntry.h"
#include "Logger/test_logger.h"
#include "test_env.h"

namespace fs = std::filesystem;
using velmora::logger::test::fieldsOf;
using velmora::logger::test::messageOf;
using velmora::logger::test::ScopedTestLogger;

namespace velmora::logger::test {
namespace {

std::string logPathIn(const char* name) { return (velmora::test::currentTestRoot() / name).string(); }

// The first call fills in every argument, the second passes null texts, and both must give a
// record of the same layout.
TEST(PutLog, RecordThroughTheLoggerPlugInFieldByField) {
  ScopedTestLogger log;
  // Positions 5 and 8 to 11 change nothing in the record.
  gPutLog('w', "/src/console/Probe.cpp", 42, 7, "OVC", "app", "", "e", 10, 2, "/elsewhere", "value %d of %s",
          5, "five");
  gPutLog('i', "Bare.cpp", 1, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, "no component");
  const auto records = log.records();
  ASSERT_EQ(records.size(), 2u);

  const auto fields = fieldsOf(records[0]);
  // Stops the test here on a wrong count, since the lines below index up to fields[3] and compare
  // all eleven.
  ASSERT_EQ(fields.size(), 11u) << records[0];
  EXPECT_TRUE(std::regex_match(fields[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << fields[0];
  char pid[16];
  // The width of 10 includes the "0x", so process id 4660 reads "0x00001234".
  std::snprintf(pid, sizeof pid, "%#010x", static_cast<unsigned>(getpid()));
  // Time and module differ from run to run, so they are copied from the record itself and checked
  // separately; the comparison proves the other nine.
  const std::vector<std::string> expected = {
      fields[0], "w", pid, fields[3], "9.8.7.6", "app", "", "7", "value 5 of five", "Probe.cpp", "42"};
  EXPECT_EQ(fields, expected);
  EXPECT_FALSE(fields[3].empty());  // the process module
  EXPECT_EQ(messageOf(records[1]), "no component");
}

TEST(PutLog, LongMessagesAreCutAndLineBreaksBecomeSpaces) {
  ScopedTestLogger log;
  const std::string longText(3000, 'x');
  gPutLog('e', __FILE__, __LINE__, 0, nullptr, "app", "", nullptr, 0, 0, nullptr, "%s", longText.c_str());
  gPutLog('e', __FILE__, __LINE__, 0, nullptr, "app", "", nullptr, 0, 0, nullptr, "first\r\nsecond\nthird");
  const auto records = log.records();
  ASSERT_EQ(records.size(), 2u);
  // Of the 3000 characters the first 2047 stay, and the record keeps its remaining fields, or
  // messageOf would return an empty text.
  EXPECT_EQ(messageOf(records[0]), std::string(2047, 'x'));
  // Each line-break character becomes one space, so "\r\n" leaves two and a lone "\n" leaves one.
  EXPECT_EQ(messageOf(records[1]), "first  second third");
}

TEST(PutLog, DroppedWithoutALogger) {
  // The same file that ScopedTestLogger writes to, so a line let through by either call would show
  // up here.
  const std::string path = logPathIn("console.log");
  gPutLog('e', __FILE__, __LINE__, 0, nullptr, "app", "", nullptr, 0, 0, nullptr, "before any logger");
  { ScopedTestLogger log; }
  gPutLog('e', __FILE__, __LINE__, 0, nullptr, "app", "", nullptr, 0, 0, nullptr, "after the logger went");
  // The file may be missing or empty. Existence is asked first because file_size throws for a
  // missing file.
  EXPECT_FALSE(fs::exists(path) && fs::file_size(path) > 0);

  // A run whose logger failed to load: the application keeps none, and writes go nowhere.
  CLogger failed(logPathIn("failed.log").c_str());
  // The level text of 64 characters is what makes this load fail.
  EXPECT_FALSE(failed.Load("1.0", std::string(64, 'e').c_str(), "0", "0"));
  EXPECT_FALSE(failed.Write("text", __FILE__, 1, 0, "app", "", 'e'));
}

TEST(Logger, LoadRefusesTextsThatDoNotFitTheRecord) {
  // The name is padded so that the whole path has 259 characters: with a folder prefix of 40,
  // separator included, it takes 219. The prefix must be shorter than 259, or the subtraction
  // wraps around.
  const std::string path259 = logPathIn(std::string(259 - logPathIn("").size(), 'p').c_str());
  const std::string path260 = path259 + "q";
  struct Case {
    std::string path, version, level;
    bool loads;
  } cases[] = {
      {path259, std::string(127, 'v'), std::string(63, 'e'), true},
      {path260, "1.0", "e", false},
      {path259, std::string(128, 'v'), "e", false},
      {path259, "1.0", std::string(64, 'e'), false},
  };
  // The first case has all three texts at their longest accepted length. Each later one makes a
  // single text one character too long, so a refusal points to that limit alone.
  for (const Case& c : cases) {
    CLogger logger(c.path.c_str());
    EXPECT_EQ(logger.Load(c.version.c_str(), c.level.c_str(), "10", "2"), c.loads)
        << c.path.size() << " " << c.version.size() << " " << c.level.size();
  }
}

TEST(Logger, RotationSettingsReachTheLogFile) {
  // A size of 1 MB with mode 2 moves a full log aside; a mode that is not a number gives 3, which
  // the logger plug-in leaves growing.
  const std::string path = logPathIn("rotating.log");
  // 1 << 20 is 1,048,576 bytes, so the file has already reached 1 MB before the first write.
  velmora::test::writeFile(path, std::string(1 << 20, 'o'));
  CLogger logger(path.c_str());
  ASSERT_TRUE(logger.Load("1.0", "*", "1", "2"));
  EXPECT_TRUE(logger.Write("after rotation", __FILE__, 1, 0, "app", "", 'e'));
  EXPECT_TRUE(fs::exists(path + ".bak"));
  // The old megabyte is gone from the log, which leaves room for little more than the new record.
  EXPECT_LT(fs::file_size(path), 1000u);

  const std::string other = logPathIn("growing.log");
  velmora::test::writeFile(other, std::string(1 << 20, 'o'));
  CLogger growing(other.c_str());
  // Size and starting content match the first half, so the mode alone accounts for the missing
  // .bak file.
  ASSERT_TRUE(growing.Load("1.0", "*", "1", "two"));
  EXPECT_TRUE(growing.Write("no rotation", __FILE__, 1, 0, "app", "", 'e'));
  EXPECT_FALSE(fs::exists(other + ".bak"));
}

TEST(Logger, OneShotLogging) {
  const std::string path = logPathIn("oneshot.log");
  EXPECT_TRUE(CLogger::Logging("one shot", __FILE__, 9, 3, "2.0", "app", "", "*", 0, 0, path.c_str(), 'i'));
  // The searched text starts at the version, past the time, level, process id and module. The
  // empty detail gives the ";;" before code 3.
  EXPECT_NE(velmora::test::readFile(path).find(";2.0;app;;3;one shot;"), std::string::npos);
  // With a null path the one-shot call has no file to write to and reports false.
  EXPECT_FALSE(CLogger::Logging("none", __FILE__, 9, 3, "2.0", "app", "", "*", 0, 0, nullptr, 'i'));
}

}  // namespace
}  // namespace velmora::logger::test
