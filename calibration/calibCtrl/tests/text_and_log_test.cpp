// Text utilities, the error value and the logger.

#include <platform/utf8.h>
#include <test_env.h>

#include <filesystem>

#include "calibCtrl/error.h"
#include "calibCtrl/string_util.h"
#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

// ttoi and wtoi read the leading whole number and ignore the rest, while isNumeric judges the
// whole text. So 12a gives 12 but is not numeric, and 1e5 and 3.5 are numeric although they read
// as 1 and 3. Leading blanks are accepted, and the empty text counts as numeric with the value 0.
TEST(StringUtilTest, NumbersAndNumericTexts) {
  const struct {
    const char* text;
    int32_t number;
    bool numeric;
  } cases[] = {{"42abc", 42, false}, {"abc", 0, false},  {"  -7", -7, true}, {"", 0, true},
               {"1e5", 1, true},     {"12a", 12, false}, {"3.5", 3, true},   {"\t9", 9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(string_util::ttoi(c.text), c.number);
    EXPECT_EQ(string_util::wtoi(string_util::stow(c.text)), c.number);
    EXPECT_EQ(string_util::isNumeric(c.text), c.numeric);
  }
  bool read = true;
  EXPECT_EQ(string_util::ttoll("-", &read), 0);
  EXPECT_FALSE(read);
  EXPECT_EQ(string_util::ttoll("5000000000", &read), 5000000000);
  EXPECT_TRUE(read);
}

TEST(StringUtilTest, DescriptionFormsAndAddresses) {
  EXPECT_EQ(string_util::mapToDescription({{"b", "2"}, {"a", "1"}}), "{a:1;b:2}");
  EXPECT_EQ(string_util::mapToDescription({}), "{}");
  EXPECT_EQ(string_util::vectorToDescription({"x", "", "y"}), "{x;;y}");
  EXPECT_EQ(string_util::stringByPrependingObjectAddress(nullptr, "text", '@'), "NULL@text");
  EXPECT_EQ(string_util::stringByPrependingObjectAddress(reinterpret_cast<void*>(0xabc), "t", '@'),
            "0x00000000000abc@t");
  EXPECT_EQ(string_util::stringByPrependingObjectAddress(nullptr, std::wstring(L"w"), L'@'), L"NULL@w");
}

TEST(StringUtilTest, CaseAndWideTexts) {
  // The two bytes of the e-acute pass through unchanged, and the z after them is still raised.
  EXPECT_EQ(string_util::upperCaseString("ab\xC3\xA9z"), "AB\xC3\xA9Z");
  EXPECT_EQ(string_util::lowerCaseString(std::wstring(L"AbC")), L"abc");
  EXPECT_TRUE(string_util::caseInsensitiveEquals("usb", "USB"));
  EXPECT_FALSE(string_util::caseInsensitiveEquals("usb", "usb1"));
  const std::string text = "a\xC3\xA9\xF0\x9F\x96\xA8";  // a, e-acute, a printer emoji
  const std::wstring wide = string_util::stow(text);
  EXPECT_EQ(wide.size(), 4u);  // UTF-16 units: the emoji takes two
  EXPECT_EQ(string_util::wtos(wide), text);
  // Four units of four bytes: wchar_t is 32 bits wide here, yet the text is held as UTF-16 units,
  // so the emoji is two elements and not one.
  EXPECT_EQ(string_util::lengthOfBytes(wide), 16u);
  // Half a surrogate pair has no UTF-8 form and becomes U+FFFD, the replacement character; the
  // other way round, the byte FF, which UTF-8 never uses, becomes the same.
  EXPECT_EQ(string_util::wtos(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(string_util::stow("\xFF"), std::wstring(1, static_cast<wchar_t>(0xFFFD)));
}

TEST(LocalizedCompareTest, NumbersAsNumbersAndLetterCaseIgnored) {
  // Runs of digits compare by value: 2 comes before 10, where a comparison by character would put
  // 10 first.
  EXPECT_EQ(CalibCtrl::localizedStandardCompare("Printer 2", "Printer 10"), -1);
  EXPECT_EQ(CalibCtrl::localizedStandardCompare("printer", "PRINTER"), 0);
  EXPECT_EQ(CalibCtrl::localizedStandardCompare("b", "A"), 1);
  EXPECT_EQ(CalibCtrl::localizedStandardCompare("", "a"), -1);
}

// Separators and letter case drop out before the comparison. Two texts with nothing left do not
// match, so printers without a known address are not taken for the same one; the text of two
// colons also shrinks to nothing.
TEST(MacAddressTest, ComparedWithoutCaseOrSeparators) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"00:11:22:aa:bb:cc", "00:11:22:AA:BB:CC", true},
               {"00-11-22-AA-BB-CC", "001122aabbcc", true},
               {"00:11:22:aa:bb:cc", "00:11:22:aa:bb:cd", false},
               {"", "", false},
               {"::", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(velmora::calibctrl::sameMacAddress(c.a, c.b), c.same);
  }
}

TEST(ErrorTest, DefaultsCompositeCodeAndDescription) {
  CError::setDefaultModule(CError::kModuleMonitor);
  const CError byDefault("m");
  // Reset before the checks, so they prove that an error takes the default module when it is made
  // and keeps it. The default is shared by the process and would otherwise reach into later tests.
  CError::setDefaultModule(CError::kModuleNone);
  EXPECT_EQ(byDefault.getModule(), CError::kModuleMonitor);
  EXPECT_EQ(byDefault.getCategory(), CError::kCategoryDefault);
  EXPECT_EQ(CError().getModule(), CError::kModuleNone);

  const CError::UserInfo info{{"k", "v"}};
  const CError error(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, 14, "unknown job id", &info);
  // Module 30000, category 3000 and code 14 add up to 33014.
  EXPECT_EQ(error.compositeCode(), 33014u);
  EXPECT_EQ(error.getDescription(), "{code:33014;message:unknown job id;user info:{k:v}}");
  EXPECT_TRUE(CError(CError::kModuleRunner, "x", nullptr).getUserInfo().empty());
}

// The level belongs to the process-wide logger, so TearDown sets it to 5 whatever a test chose.
// The capture starts with the fixture, so records of earlier tests are not in it.
class LoggerTest : public ::testing::Test {
 protected:
  void TearDown() override { CLogger::sharedLogger().setLogLevel(CLogger::kLevel5); }
  std::string echoOf(CLogger::LogLevel level, const std::function<void()>& write) {
    CLogger::sharedLogger().setLogLevel(level);
    ::testing::internal::CaptureStdout();
    write();
    return ::testing::internal::GetCapturedStdout();
  }
  LogCapture log;
};

TEST_F(LoggerTest, LevelsEnableTheirLetters) {
  // Indexed by the level. Each step from 1 to 5 drops the first letter left, and the numbers on
  // either side, 0 and 6, enable none.
  const char* letters[] = {"", "tdiwe", "diwe", "iwe", "we", "e", ""};
  for (int level = 0; level <= 6; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(CLogger::logLevelToString(CLogger::intToLogLevel(level)), letters[level]);
  }
}

TEST_F(LoggerTest, EchoFollowsTheLevel) {
  CLogger& logger = CLogger::sharedLogger();
  const CError error(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, 1, "broken", nullptr);
  // The echo does not go by the letters of the level: debug is echoed at 3, whose letters are iwe,
  // and an error at 5 but not at 4. Each kind of call is tried at two neighbouring levels, one
  // that echoes it and one that does not.
  const struct {
    const char* name;
    CLogger::LogLevel level;
    std::function<void()> write;
    const char* echoed;  // null: nothing echoed
  } cases[] = {
      {"debug at 3", CLogger::kLevel3, [&] { logger.debug("f.cpp", 7, nullptr, "dbg"); },
       "f.cpp(7)info, options:, message:dbg\n"},
      {"debug at 4", CLogger::kLevel4, [&] { logger.debug("f.cpp", 7, nullptr, "dbg"); }, nullptr},
      {"error at 5", CLogger::kLevel5, [&] { logger.errorGeneral("f.cpp", 8, error); },
       "f.cpp(8)error, error_module:30000, error_category:3000, error_code:1, message:{}broken\n"},
      {"error at 4", CLogger::kLevel4, [&] { logger.errorGeneral("f.cpp", 8, error); }, nullptr},
      {"api at 2", CLogger::kLevel2, [&] { logger.infoAPICall("f.cpp", 9, "Api", nullptr, "t"); },
       "f.cpp(9)debug, api_name:Api, api_params:, message:t\n"},
      {"api at 3", CLogger::kLevel3, [&] { logger.infoAPICall("f.cpp", 9, "Api", nullptr, "t"); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string echo = echoOf(c.level, c.write);
    EXPECT_EQ(echo, c.echoed ? c.echoed : "");
  }
}

TEST_F(LoggerTest, TextsGivenToThePlugIn) {
  // No level is set here. After an earlier test of this fixture it is 5, and debug and information
  // records are still expected, so the capture is not bound to the level.
  CLogger& logger = CLogger::sharedLogger();
  const CLogger::Options options{{"b", "2"}, {"a", "1"}};
  // An empty text adds nothing after the number, not even a space, whereas a debug message without
  // options ends in one.
  logger.infoStatus("f", 1, "domain", 7, "");
  logger.infoStatus("f", 1, "domain", 8, "text");
  logger.debug("f", 1, nullptr, "plain");
  logger.infoGeneral("f", 1, &options, "with");
  logger.infoAPICall("f", 1, "Name", &options, "msg");
  logger.infoStartUI("f", 1, "monitor");
  logger.errorGeneral("f", 1,
                      CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, 14, "e", nullptr));
  const std::vector<CLogger::Record> records = log.records();
  // Stops the test on a wrong count, as the loop below uses the number of records to index
  // expected.
  ASSERT_EQ(records.size(), 7u);
  const struct {
    char letter;
    uint32_t code;
    const char* text;
  } expected[] = {{'i', 0, "domain:7"},       {'i', 0, "domain:8 text"},      {'d', 0, "plain "},
                  {'i', 0, "with {a:1;b:2}"}, {'d', 0, "Name msg {a:1;b:2}"}, {'i', 0, "boot-up. monitor"},
                  {'e', 33014, "e"}};
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].letter, expected[i].letter);
    EXPECT_EQ(records[i].code, expected[i].code);
    EXPECT_EQ(records[i].text, expected[i].text);
  }
}

// Whatever a record carries (a saved job's name of megabytes, line breaks), it is one line of at
// most a few kilobytes, in the log and in the echo, and a character is never cut in two.
TEST_F(LoggerTest, ARecordIsOneBoundedLine) {
  CLogger& logger = CLogger::sharedLogger();
  // The e-acute takes the bytes at offsets 4094 and 4095, so a cut after 4095 bytes would split
  // it.
  const std::string huge = std::string(4094, 'a') + "\xC3\xA9" + std::string(1 << 20, 'b');
  const CError::UserInfo info{{"name", huge}};
  const struct {
    const char* name;
    std::function<void()> write;
  } cases[] = {
      {"information", [&] { logger.infoGeneral("f.cpp", 1, nullptr, huge); }},
      {"status", [&] { logger.infoStatus("f.cpp", 2, "calibration status", 2, huge); }},
      {"error with user info",
       [&] { logger.errorGeneral("f.cpp", 3, CError(CError::kModuleCalibCtrl, "e " + huge, &info)); }},
      {"line breaks", [&] { logger.infoGeneral("f.cpp", 4, nullptr, "one\r\ntwo\nthree"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = log.records().size();
    const std::string echo = echoOf(CLogger::kLevel1, c.write);
    const std::vector<CLogger::Record> records = log.records();
    ASSERT_EQ(records.size(), before + 1);
    const std::string& text = records.back().text;
    EXPECT_LE(text.size(), CLogger::kMaxRecordBytes);
    EXPECT_TRUE(velmora::platform::isUtf8(text));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_LE(echo.size(), CLogger::kMaxRecordBytes + 1);
    EXPECT_TRUE(velmora::platform::isUtf8(echo));
    EXPECT_EQ(echo.find_first_of("\r\n"), echo.size() - 1) << "one line";
  }
  // Each break character becomes one space, so the CR LF pair leaves two and the single LF one.
  EXPECT_NE(log.records().back().text.find("one  two three"), std::string::npos);
  EXPECT_NE(log.records().front().text.find("bytes cut"), std::string::npos);
}

// The bound holds for the line the log file gets, with the fields the logger plug-in writes around
// the message and its record separator, whatever the source file's name and the code.
TEST_F(LoggerTest, ALineOfTheLogFileIsAtMostTheBound) {
  const std::string path = (velmora::test::currentTestRoot() / "bounded.log").string();
  CLogger& logger = CLogger::sharedLogger();
  logger.setAlreadyInitialized(false);  // as a new process: a repeated run starts afresh
  ASSERT_TRUE(logger.initOnce(path, "qelztkcm", "1.0.0", CLogger::kLevel1));
  const std::string huge = std::string(1 << 16, 'x');
  // A long name and line number take room in the line, so the message has to give up more for the
  // bound to hold.
  const std::string longFile = "src/" + std::string(200, 'f') + ".cpp";
  logger.infoGeneral(longFile.c_str(), 123456, nullptr, huge);
  // The code plus module and category is 4000033000, which still fits in 32 unsigned bits and has
  // ten digits, as many as such a number can have.
  logger.errorGeneral(
      "g.cpp", 7,
      CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, 4000000000u, huge, nullptr));
  logger.warning("h.cpp", 8, "short");
  const std::string text = velmora::test::readFile(path);
  size_t lines = 0;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2, ++lines) {
    EXPECT_LE(end + 2 - at, CLogger::kMaxRecordBytes) << "line " << lines;
    // The first two lines carry the huge messages and must nearly fill the bound; the third is
    // short.
    if (lines < 2) {
      EXPECT_GE(end + 2 - at, CLogger::kMaxRecordBytes - 40) << "cut no shorter than the cut note needs";
    }
  }
  EXPECT_EQ(lines, 3u) << text.substr(0, 300);
  EXPECT_NE(text.find("bytes cut)"), std::string::npos);
}

TEST_F(LoggerTest, FirstInitialisationHoldsAndTheLogRotates) {
  const std::string first = (velmora::test::currentTestRoot() / "calib.log").string();
  CLogger& logger = CLogger::sharedLogger();
  logger.setAlreadyInitialized(false);  // as a new process: a repeated run starts afresh
  EXPECT_TRUE(logger.initOnce(first, "qelztkcm", "1.0", CLogger::kLevel3));
  // A second call reports success and changes nothing: the path, id, version and level of the
  // first stay, as the checks below show.
  EXPECT_TRUE(logger.initOnce("/elsewhere.log", "other", "2", CLogger::kLevel1));
  const tagAPPLOGGER_INFO_t info = logger.getLoggerInfo();
  EXPECT_STREQ(info.logPath, first.c_str());
  EXPECT_STREQ(info.appId, "qelztkcm1.0");
  EXPECT_STREQ(info.defaultLevels, "iwe");
  EXPECT_STREQ(info.fieldSep, ",");
  const uint64_t maxSize = info.maxSize;  // packed fields: read by value
  const int32_t rotationMode = info.rotationMode;
  EXPECT_EQ(maxSize, 0u);
  EXPECT_EQ(rotationMode, 2);
  EXPECT_EQ(logger.getLogLevel(), CLogger::kLevel3);

  // The warning's letter is in iwe and the debug message's is not, so the file gets the first
  // alone.
  logger.warning("f.cpp", 3, "written through the plug-in");
  logger.debug("f.cpp", 4, nullptr, "filtered out by the plug-in");
  const std::string written = velmora::test::readFile(first);
  EXPECT_NE(written.find("written through the plug-in"), std::string::npos);
  EXPECT_EQ(written.find("filtered out"), std::string::npos);

  // A log that has reached the plug-in's default size (100 MiB; sparse here) is moved aside.
  std::filesystem::resize_file(first, 100ull * 1024 * 1024 + 1);
  // The file now ends one byte past the limit, so this write moves the old content to the .bak
  // file and starts a new one, which is why the size checked below is small.
  logger.warning("f.cpp", 5, "after the rotation");
  EXPECT_TRUE(std::filesystem::exists(first + ".bak"));
  EXPECT_LT(std::filesystem::file_size(first), 4096u);
  EXPECT_NE(velmora::test::readFile(first).find("after the rotation"), std::string::npos);
}

}  // namespace
}  // namespace velmora::calibctrl::test
