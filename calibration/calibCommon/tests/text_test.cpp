// Text helpers, localized texts, the logging front, gPutLog and the request record.
#include <Logger/LogEntry.h>
#include <gtest/gtest.h>

#include "calibCommon/communication_cancel.h"
#include "calibCommon/localize.h"
#include "calibCommon/logger_proxy.h"
#include "calibCommon/process_info.h"
#include "calibCommon/string_categories.h"
#include "calibCtrl/log_capture.h"

namespace velmora::calibcommon::test {

using velmora::calibctrl::CLogger;
using velmora::calibctrl::testing::LogCapture;
namespace {

// isNumeric needs the whole text to be one decimal number, with blanks allowed around it. This is
// stricter than reading a request's number, which takes "12a" as 12. Hexadecimal and "inf" are
// refused, though strtod would accept them.
TEST(StringCategories, NumbersAddressesAndRanges) {
  const struct {
    const char* text;
    bool numeric;
  } numbers[] = {{"12", true},   {" -3.5 ", true}, {"1e3", true},  {".5", true},
                 {"4.", true},   {"", false},      {"12a", false}, {"0x10", false},
                 {"inf", false}, {"-", false},     {"1 2", false}, {"\t7\n", true}};
  // The quotes make blanks and the empty text visible in a failure message.
  for (const auto& n : numbers) EXPECT_EQ(isNumeric(n.text), n.numeric) << '"' << n.text << '"';

  EXPECT_TRUE(isIPv4("192.168.0.10"));
  EXPECT_FALSE(isIPv4("fe80::1"));
  EXPECT_TRUE(isIPv6("fe80::1"));
  EXPECT_FALSE(isIPv6("192.168.0.10"));
  EXPECT_FALSE(isIPAddress("printer.local"));
  // The length of 10 covers the eight characters of the address, a zero byte and the "x". Code
  // that stops at the zero byte would see a valid address, so the full length has to be checked.
  EXPECT_FALSE(isIPv4(std::string("10.0.0.1\0x", 10)));

  // The first number counts characters skipped from the end, the second the characters taken
  // before them: skipping "f" and taking two gives "de".
  EXPECT_EQ(substringWithReverseRange("abcdef", 1, 2), "de");
  // Skipping five leaves just "a". A range that does not fit gives empty text, not a shorter
  // piece.
  EXPECT_EQ(substringWithReverseRange("abcdef", 5, 2), "");
  EXPECT_EQ(substringWithReverseRange("abcdef", 0, 6), "abcdef");
  // The text is 7 bytes but 4 characters: one byte for "a", two and three for the middle ones, one
  // for "z". Counting bytes would cut through the three-byte character.
  EXPECT_EQ(substringWithReverseRange("a\xC3\xA4\xE3\x81\x82z", 1, 2),
            "\xC3\xA4\xE3\x81\x82");  // characters, not bytes

  EXPECT_EQ(stringByStringT("caf\xC3\xA9"), "caf\xC3\xA9");
  // A lone 0xE9 starts a UTF-8 sequence that is not finished. stringByStringT reports this by
  // giving no value, while stringTValue falls back to empty text, so its callers cannot tell bad
  // text from empty text.
  EXPECT_FALSE(stringByStringT("caf\xE9"));
  EXPECT_EQ(stringTValue("caf\xE9"), "");
  // A value that is not valid text becomes empty and its key stays, so the dictionary keeps its
  // size.
  EXPECT_EQ(mapValue({{"k", "v"}, {"bad", "\xFF"}}), (TextDictionary{{"k", "v"}, {"bad", ""}}));
}

// Input bin ids are matched exactly, letter case included: "ROLL_1" and the empty id both fall
// back to "Other".
TEST(Localize, InputBinsLanguageAndFormats) {
  const struct {
    const char* id;
    const char* name;
  } bins[] = {{"roll_1", "Roll 1"},           {"roll_2", "Roll 2"},     {"cassette_1", "Cassette 1"},
              {"cassette_2", "Cassette 2"},   {"manual_1", "Manual 1"}, {"manual_2", "Manual 2"},
              {"asf_1", "Auto sheet feeder"}, {"ROLL_1", "Other"},      {"", "Other"}};
  for (const auto& bin : bins) EXPECT_EQ(CLocalize::inputBinNameByID(bin.id), bin.name) << bin.id;
  EXPECT_EQ(CLocalize::getCurrentLangurage(), "en");
  EXPECT_EQ(CLocalize::localizedString("IDS_NOT_THERE"), "") << "a missing key shows nothing, never the key";
  // A printer's name with a format's characters stays an argument.
  EXPECT_EQ(CLocalize::stringWithFormat(CLocalize::localizedString("IDS_APPTITLE_CSET"), {"SC-%s %@ 100%"}),
            "Calibration - SC-%s %@ 100%");
}

// The record's text is the error's message followed by the formatted text in parentheses. Either
// part may be empty: without formatted text the parentheses are left out, and without a message
// they stand alone.
TEST(LoggerProxy, ErrorTextIsAppendedInParentheses) {
  LogCapture log;
  const CError error(CError::kModuleMonitor, CError::kCategoryOperationFailed, "send failed");
  CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, error, "%s %d", "port", 3);
  CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, error, "%s", "");
  CLP_ERROR_LINE("root node not found.");
  const std::vector<CLogger::Record> records = log.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "send failed(port 3)");
  // The code is the module plus the category: 20000 for the monitor and 3000 for a failed
  // operation.
  EXPECT_EQ(records[0].code, 23000u);
  EXPECT_EQ(records[1].text, "send failed");
  EXPECT_EQ(records[2].text, "(root node not found.)");
  EXPECT_EQ(error.getMessage(), "send failed") << "the caller's error is not changed";
}

// The level letter picks the kind of record. An unknown letter is not dropped: it is written as an
// error with a note added to its text, as 'q' shows.
TEST(PutLog, LevelLettersReachTheCalibrationLogger) {
  // Set first, because the code of the 'e' record below is built from the application's module.
  CError::setApplicationModule(CError::kModuleMonitor);
  LogCapture log;
  gPutLog('w', __FILE__, __LINE__, 7, nullptr, "app", "", nullptr, 0, 0, nullptr, "warned %d", 1);
  gPutLog('e', __FILE__, __LINE__, 7, nullptr, "app", "", nullptr, 0, 0, nullptr, "failed %s", "x");
  gPutLog('q', __FILE__, __LINE__, 7, nullptr, "app", "", nullptr, 0, 0, nullptr, "odd");
  // Longer than the limit on one line: of the 3000 characters, 1023 are kept.
  const std::string longText(3000, 'a');
  gPutLog('t', __FILE__, __LINE__, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, "%s",
          longText.c_str());
  const std::vector<CLogger::Record> records = log.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].letter, 'w');
  EXPECT_EQ(records[0].text, "warned 1");
  EXPECT_EQ(records[1].letter, 'e');
  EXPECT_EQ(records[1].code, 21000u);  // module 20000, category 1000
  EXPECT_EQ(records[1].text, "failed x");
  EXPECT_EQ(records[2].letter, 'e');
  EXPECT_EQ(records[2].text, "odd and illegal lv received");
  EXPECT_EQ(records[3].text, std::string(1023, 'a'));
  // A cut inside a character keeps the characters before it.
  LogCapture cut;
  // 1022 + 3 = 1025 bytes, so a cut at 1023 would keep just the first byte of the last character.
  // That broken byte has to go too, which leaves 1022.
  const std::string wide = std::string(1022, 'b') + "\xE3\x81\x82";
  gPutLog('t', __FILE__, __LINE__, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, "%s", wide.c_str());
  ASSERT_EQ(cut.records().size(), 1u);
  EXPECT_EQ(cut.records()[0].text, std::string(1022, 'b'));
}

// Two module settings exist side by side: lines from gPutLog take the application's module, and an
// error made without arguments takes the default module. Setting the default after the
// application's must not change the logged codes.
TEST(PutLog, ErrorsCarryTheRunningApplicationsModule) {
  const struct {
    CError::Module application;
    uint32_t code;  // module + category 1000
  } applications[] = {{CError::kModuleRunner, 11000u}, {CError::kModuleMonitor, 21000u}};
  for (const auto& a : applications) {
    SCOPED_TRACE(a.application);
    CError::setApplicationModule(a.application);
    // The media selection's own errors are the library's; the lines of the console modules stay
    // the application's.
    CError::setDefaultModule(CError::kModuleCalibCtrl);
    LogCapture log;
    gPutLog('e', __FILE__, __LINE__, 5, nullptr, "app", "", nullptr, 0, 0, nullptr, "failed");
    // 'x' is not a known level either, and the error record made for it carries the same code as a
    // real 'e' line.
    gPutLog('x', __FILE__, __LINE__, 5, nullptr, "app", "", nullptr, 0, 0, nullptr, "odd");
    const std::vector<CLogger::Record> records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].code, a.code);
    EXPECT_EQ(records[1].code, a.code);
    // Checked after logging, so it also shows that gPutLog leaves the default module alone.
    EXPECT_EQ(CError().getModule(), CError::kModuleCalibCtrl);
  }
}

// The callback gets the closing flag through a plain pointer and reads it at each call. Zero means
// go on and anything else means stop; a null pointer means there is no flag to watch, so
// communication goes on.
TEST(CommunicationCancel, AsksToStopOnceTheMonitorQuits) {
  std::atomic<bool> appClosing{false};
  EXPECT_EQ(CommunicationCancelRequired(&appClosing), 0);
  appClosing.store(true);
  // Compared with "not zero", since the contract does not depend on a particular value.
  EXPECT_NE(CommunicationCancelRequired(&appClosing), 0);
  EXPECT_EQ(CommunicationCancelRequired(nullptr), 0);
}

CProcessInfo infoOf(const CProcessInfo::Dictionary& request) {
  return CProcessInfo::processInfoWithDictionary(request);
}

// The fields keep the request's text as it was sent: portType stays "IPv4" with its capitals, and
// getPortType does the matching. Numbers stay text as well until the connection is read.
TEST(ProcessInfo, RequestKeysFillTheirFields) {
  const CProcessInfo info = infoOf({{"displayname", "P1"},
                                    {"ipaddress", "10.0.0.2"},
                                    {"locationid", "5"},
                                    {"m", "M1"},
                                    {"b", "roll_1"},
                                    {"porttype", "IPv4"},
                                    {"portoption", "o"},
                                    {"nicindex", "2"},
                                    {"printerid", "00:11"},
                                    {"n", "Glossy"},
                                    {"targetapp", "qelztkcm"},
                                    {"launchapp", "OVC"}});
  EXPECT_EQ(info.printerName, "P1");
  EXPECT_EQ(info.ipAddress, "10.0.0.2");
  EXPECT_EQ(info.locationID, "5");
  EXPECT_EQ(info.mediaID, "M1");
  EXPECT_EQ(info.inputBin, "roll_1");
  EXPECT_EQ(info.portType, "IPv4");
  EXPECT_EQ(info.portOption, "o");
  EXPECT_EQ(info.nicIndex, "2");
  EXPECT_EQ(info.printerId, "00:11");
  EXPECT_EQ(info.mediaName, "Glossy");
  // Neither "targetapp" nor "launchapp" fills this field.
  EXPECT_EQ(info.processName, "");
  EXPECT_EQ(info.getPortType(), CConnectInfo::kPortTypeIPv4);
  EXPECT_TRUE(info.hasPort());
  EXPECT_FALSE(CProcessInfo::processInfo().hasPort());
}

// The checks stop at the first problem, with the address before the interface index, so a request
// yields one message at most. A USB location of "12.5" passes because the check is for a number,
// not a whole one. The index must also fit in 32 bits: 4294967300 is refused here, since it would
// wrap to 4. An unknown port type and a missing one both read as 0.
TEST(ProcessInfo, ValidityByPortType) {
  const struct {
    CProcessInfo::Dictionary request;
    const char* message;  // none: valid
  } cases[] = {
      {{{"porttype", "usb"}, {"locationid", "336592896"}}, nullptr},
      {{{"porttype", "usb"}, {"locationid", "12.5"}}, nullptr},
      {{{"porttype", "usb"}}, "location id is empty."},
      {{{"porttype", "usb"}, {"locationid", "12a"}}, "location id is not a number."},
      {{{"porttype", "ipv6"}, {"ipaddress", "fe80::1"}, {"nicindex", "4"}}, nullptr},
      {{{"porttype", "ipv6"}, {"nicindex", "4"}}, "ip address is empty."},
      {{{"porttype", "ipv6"}, {"ipaddress", "10.0.0.2"}, {"nicindex", "4"}}, "invalid ip address:10.0.0.2"},
      {{{"porttype", "ipv6"}, {"ipaddress", "fe80::1"}}, "nicindex is empty."},
      {{{"porttype", "ipv6"}, {"ipaddress", "fe80::1"}, {"nicindex", "en0"}}, "nicindex is not a number."},
      {{{"porttype", "ipv6"}, {"ipaddress", "fe80::1"}, {"nicindex", "2147483647"}}, nullptr},
      {{{"porttype", "ipv6"}, {"ipaddress", "fe80::1"}, {"nicindex", "4294967300"}},
       "nicindex is out of range."},
      {{{"porttype", "ipv6"}, {"ipaddress", "fe80::1"}, {"nicindex", "-2147483649"}},
       "nicindex is out of range."},
      {{{"porttype", "ipv4"}, {"ipaddress", "10.0.0.2"}}, nullptr},
      {{{"porttype", "ipv4"}}, "ip address is empty."},
      {{{"porttype", "ipv4"}, {"ipaddress", "printer.local"}}, "invalid ip address:printer.local"},
      {{{"porttype", "bonjour"}, {"ipaddress", "10.0.0.2"}}, "invalid port type:0"},
      {{{"ipaddress", "10.0.0.2"}}, "invalid port type:0"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    // Starts with a message and a category of its own, so the checks below can tell what isValid
    // changes and what it leaves alone.
    CError error(CError::kModuleMonitor, CError::kCategoryDefault, "before");
    const bool valid = infoOf(c.request).isValid(&error);
    // The category is set even when the request is valid, so callers must go by the returned value
    // and not by the error's category. The module stays the caller's.
    EXPECT_EQ(error.getCategory(), CError::kCategoryNullArgument);
    EXPECT_EQ(error.getModule(), CError::kModuleMonitor);
    if (!c.message) {
      EXPECT_TRUE(valid) << error.getMessage();
      EXPECT_EQ(error.getMessage(), "before");
      EXPECT_TRUE(log.records().empty());
    } else {
      EXPECT_FALSE(valid) << c.message;
      EXPECT_EQ(error.getMessage(), c.message);
      // A refusal is logged once by isValid itself, with the same text as the error, so a caller
      // that logs the error again would repeat the line.
      ASSERT_EQ(log.records().size(), 1u) << c.message;
      EXPECT_EQ(log.records()[0].text, c.message);
    }
  }
}

}  // namespace
}  // namespace velmora::calibcommon::test
