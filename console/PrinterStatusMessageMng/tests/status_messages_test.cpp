// The status texts over a table whose texts name their keys, and once over the shipped tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommonUtil/Localizer.h"
#include "Logger/test_logger.h"
#include "PrinterStatusMessageMng/PrinterStatusMessageMng.h"
#include "platform/bundle.h"

namespace velmora::printerstatusmessagemng::test {
namespace {

using velmora::commonutil::LocalizedStrings;

// Every text is its key; formats put their arguments after it.
LocalizedStrings namedTable() {
  std::string text;
  for (const char* key :
       {"IDS_MSG_OV037", "IDS_MSG_OV060", "IDS_MSG_OV097",           "IDS_MSG_OV116",
        "IDS_MSG_OV076", "IDS_MSG_OV058", "IDS_MSG_OV059",           "IDS_MSG_OV061",
        "IDS_MSG_OV089", "IDS_MSG_OV054", "IDS_MSG_OV055",           "IDS_MSG_OV178",
        "IDS_MSG_OV198", "IDS_MSG_OV179", "IDS_MSG_OV191",           "IDS_MSG_OV190",
        "IDS_MSG_OV214", "IDS_MSG_OV199", "IDS_MAIL_STATUS_UNKNOWN", "IDS_MAIL_STATUS_NOERR",
        "IDS_OV014",     "IDS_OV013",     "IDS_MSG_OV049",           "IDS_OV004",
        "IDS_OV052",     "IDS_OV053",     "IDS_OV_STATUS_UNREAD"})
    text += std::string("\"") + key + "\" = \"" + key + "\";\n";
  // These texts take one argument, so an expected value such as "IDS_MSG_OV052 Cyan/Light Magenta"
  // shows both the key that was chosen and what was filled in.
  for (const char* key :
       {"IDS_MSG_OV051", "IDS_MSG_OV052", "IDS_MSG_OV053", "IDS_MSG_OV056", "IDS_MSG_OV057", "IDS_MSG_OV050"})
    text += std::string("\"") + key + "\" = \"" + key + " %@\";\n";
  // The one text that does not hold its own key: both parts are arguments, which gives summary
  // lines such as "2 IDS_OV014".
  text += "\"IDS_MSG_OV048\" = \"%1$@ %2$@\";\n";
  LocalizedStrings table;
  std::string error;
  // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand in
  // a function that returns a table.
  EXPECT_TRUE(table.Parse(text, &error)) << error;
  return table;
}

// Builds a bin from the fields these tests vary. An empty mediaId stands for a bin without media,
// and names pairs a language id with the media's name in that language.
INPUTBIN_CURRENT_MEDIA_INFO bin(const char* logical, const char* mediaId, uint32_t linger = 0,
                                std::vector<std::pair<uint16_t, std::string>> names = {}) {
  INPUTBIN_CURRENT_MEDIA_INFO media;
  media.logicalName = logical;
  media.mediaId = mediaId;
  media.lingerLength = linger;
  media.mediaNames = std::move(names);
  return media;
}

class StatusMessages : public ::testing::Test {
 protected:
  // Returns the composed text and, if result is given, whether the call succeeded, since an empty
  // text can also be a success. Language 1041 is fixed here, so bins need a name under 1041 for it
  // to appear in the text.
  std::string Row(uint32_t status, const std::string& summary = "", const std::vector<std::string>& ink = {},
                  bool mail = false, const InputbinMediaList& media = {}, bool* result = nullptr) {
    std::string text;
    const bool ok = messages.GetPrinterStatusMessage(status, 0, summary, ink, text, media, 1041, mail);
    if (result) *result = ok;
    return text;
  }

  velmora::logger::test::ScopedTestLogger log;
  // Must stay above messages, which is built from this table's address: members are constructed in
  // the order of declaration and destroyed in reverse.
  LocalizedStrings table = namedTable();
  CPrinterStatusMessageMng messages{&table};
};

// Runs each listed status through the row form and the mail form. The summary matches no keyword,
// so the general text of the status is expected. The forms differ for 1, 2, 14 and 15; for 2, 14
// and 15 the row is empty and still a success.
TEST_F(StatusMessages, RowAndMailFormsOfEveryStatus) {
  struct Case {
    uint32_t status;
    const char* row;
    const char* mail;
  };
  const Case cases[] = {
      {0, "IDS_MSG_OV097", "IDS_MSG_OV097"},  {1, "IDS_MSG_OV037", "IDS_MAIL_STATUS_UNKNOWN"},
      {2, "", "IDS_MAIL_STATUS_NOERR"},       {3, "IDS_MSG_OV060", "IDS_MSG_OV060"},
      {4, "IDS_MSG_OV097", "IDS_MSG_OV097"},  {6, "IDS_MSG_OV097", "IDS_MSG_OV097"},
      {7, "IDS_MSG_OV116", "IDS_MSG_OV116"},  {8, "IDS_MSG_OV059", "IDS_MSG_OV059"},
      {9, "IDS_MSG_OV061", "IDS_MSG_OV061"},  {10, "IDS_MSG_OV089", "IDS_MSG_OV089"},
      {11, "IDS_MSG_OV076", "IDS_MSG_OV076"}, {12, "IDS_MSG_OV058", "IDS_MSG_OV058"},
      {13, "IDS_MSG_OV116", "IDS_MSG_OV116"}, {14, "", "IDS_MAIL_STATUS_UNKNOWN"},
      {15, "", "IDS_MAIL_STATUS_UNKNOWN"}};
  for (const Case& c : cases) {
    // Starts as false so that the true expected below can only come from the call.
    bool ok = false;
    EXPECT_EQ(Row(c.status, "Unrecognised", {}, false, {}, &ok), c.row) << c.status;
    EXPECT_TRUE(ok) << c.status;
    EXPECT_EQ(Row(c.status, "Unrecognised", {}, true, {}, &ok), c.mail) << c.status;
  }
  // Starts as true for the opposite reason: the unknown status 16 has to turn it to false, leave
  // the text empty and log its number.
  bool ok = true;
  EXPECT_EQ(Row(16, "", {}, false, {}, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.logged("unknown status (16)"));
}

TEST_F(StatusMessages, SummaryKeywordsInkAndPaper) {
  // Keywords match in any case, and the ink names are joined with "/" into one argument. With no
  // names, as in the next check, the argument is empty and only the format's trailing space
  // remains.
  EXPECT_EQ(Row(10, "inkout", {"Cyan", "Light Magenta"}), "IDS_MSG_OV052 Cyan/Light Magenta");
  EXPECT_EQ(Row(8, "INKLOW", {}), "IDS_MSG_OV051 ");
  EXPECT_EQ(Row(9, "MaintenanceCartridgeFull"), "IDS_MSG_OV055");
  // A printer's ink name is an argument, never a format.
  EXPECT_EQ(Row(10, "InkEmpty", {"%@%1$@"}), "IDS_MSG_OV056 %@%1$@");

  // Three kinds of bin: roll_1 has a display name and no media, ROLL_2 has media, and roll_3 has
  // no media but also no display name. Only roll_1 may therefore give a line in the mail text
  // below.
  const InputbinMediaList media = {bin("roll_1", ""), bin("ROLL_2", "plain"), bin("roll_3", "")};
  EXPECT_EQ(Row(9, "PaperEmpty", {}, false, media), "IDS_MSG_OV061") << "the row form composes no paper text";
  EXPECT_EQ(Row(9, "PaperEmpty", {}, true, media), "IDS_MSG_OV178\nIDS_MSG_OV198(IDS_OV052)")
      << "one line per named bin without media";
  // Paper running low: the bin's media name in the language, unless plenty is left.
  const InputbinMediaList low = {bin("roll_1", "m1", 1000, {{1033, "Bond"}, {1041, "ボンド"}}),
                                 bin("roll_2", "m2", 500000, {{1041, "Film"}})};
  // With status 10 the keyword lists bins by their remaining length instead: roll_1 with 1000 gets
  // a line with its 1041 name, not the 1033 one, and roll_2 with 500000 gets none.
  EXPECT_EQ(Row(10, "PaperEmpty", {}, true, low), "IDS_MSG_OV178\nボンド(IDS_OV052)");

  std::string name;
  // The lookup ignores case and answers with a code: 0 for a bin it knows, 1 for a name it does
  // not know, 2 for a null output pointer.
  EXPECT_EQ(messages.GetInputbinName("ROLL_2", &name), 0);
  EXPECT_EQ(name, "IDS_OV053");
  EXPECT_EQ(messages.GetInputbinName("roll_3", &name), 1);
  EXPECT_EQ(messages.GetInputbinName("roll_1", nullptr), 2);
}

TEST_F(StatusMessages, SummaryLinesOfTheTab) {
  std::vector<std::string> lines;
  // A printer counts once under each kind of fault it has. Printers 1 (status 9) and 3 (status 8)
  // make the 2 of IDS_OV014; printers 2 and 3, both with a 10, make the 2 of IDS_OV013.
  ASSERT_TRUE(messages.GetSummaryMessage({{1, {9}}, {2, {10, 2}}, {3, {8, 10}}}, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"2 IDS_OV014", "2 IDS_OV013"}));
  // The same vector goes into every call, so these checks also show that old lines are replaced
  // and not appended to.
  ASSERT_TRUE(messages.GetSummaryMessage({{1, {2}}, {2, {2}}, {3, {14}}}, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"IDS_MSG_OV049"}));
  // Without printers there is nothing to count, and a text of its own is expected instead of the
  // one for printers without fault.
  ASSERT_TRUE(messages.GetSummaryMessage({}, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"IDS_MSG_OV050 IDS_OV004"}));
  ASSERT_TRUE(messages.GetSummaryMessage({{1, {10}}}, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"1 IDS_OV013"}));

  // A printer whose status could not be read is no printer without fault: the summary counts it.
  const struct {
    // Each case pairs printers, as id and statuses, with the expected lines. Statuses 0, 1, 3, 4,
    // 5 and 6 count as unread; errors come first, then warnings, then unread printers.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> printers;
    std::vector<std::string> lines;
  } unread[] = {
      {{{1, {3}}, {2, {3}}, {3, {3}}}, {"3 IDS_OV_STATUS_UNREAD"}},
      {{{1, {4}}, {2, {6}}, {3, {2}}}, {"2 IDS_OV_STATUS_UNREAD"}},
      {{{1, {9}}, {2, {3}}, {3, {10}}}, {"1 IDS_OV014", "1 IDS_OV013", "1 IDS_OV_STATUS_UNREAD"}},
      // asleep, not answered by the refresh's end, not asked: none of them said how it is
      {{{1, {5}}, {2, {1}}, {3, {0}}}, {"3 IDS_OV_STATUS_UNREAD"}},
      {{{1, {2}}, {2, {14}}, {3, {15}}}, {"IDS_MSG_OV049"}},  // idle, processing, another state
  };
  for (const auto& c : unread) {
    ASSERT_TRUE(messages.GetSummaryMessage(c.printers, lines));
    EXPECT_EQ(lines, c.lines);
  }

  // A table that was never filled has no text for any key, so the summary has to fail and log the
  // key it looked for.
  LocalizedStrings empty;
  CPrinterStatusMessageMng without(&empty);
  EXPECT_FALSE(without.GetSummaryMessage({}, lines));
  EXPECT_TRUE(log.logged("fail LoadStringFromResourceToCharArray(IDS_MSG_OV050)"));
}

TEST_F(StatusMessages, NotificationsAndSuppliers) {
  // The link depends on keyword and status together: PaperEmpty leads to the paper link with
  // status 10 but to the generic one with 9.
  EXPECT_EQ(messages.JudgeNotifMsgLinkType("PaperEmpty", 10), uint32_t{NOTIF_LINK_PAPER});
  EXPECT_EQ(messages.JudgeNotifMsgLinkType("PaperEmpty", 9), uint32_t{NOTIF_LINK_GENERIC});
  EXPECT_EQ(messages.JudgeNotifMsgLinkType("inkunknown", 8), uint32_t{NOTIF_LINK_INK});
  std::string text, button;
  uint32_t link = 0;
  ASSERT_TRUE(messages.GetNotifyMsgAndBtnInfo(9, "PaperJam", {}, &text, &button, &link, {}, 0));
  EXPECT_EQ(text, "IDS_MSG_OV179");
  EXPECT_EQ(button, "IDS_MSG_OV191");
  ASSERT_TRUE(messages.GetNotifyMsgAndBtnInfo(10, "InkLow", {"K"}, &text, &button, &link, {}, 0));
  EXPECT_EQ(text, "IDS_MSG_OV051 K");
  EXPECT_EQ(button, "IDS_MSG_OV190");
  // Status 11 gives no notification, even with a keyword that gave one with status 10 just above.
  EXPECT_FALSE(messages.GetNotifyMsgAndBtnInfo(11, "InkLow", {}, &text, &button, &link, {}, 0));
  EXPECT_EQ(messages.GetMessageForStatusNotifBtnName(7), "IDS_MSG_OV191");

  std::string list;
  // Supplier, then group, then items of kind, name and count. The item of kind 1 is expected to be
  // left out, so only "Film:2" appears under G1.
  const SupplierMap suppliers = {{"Shop", {{"G1", {{kSupplyKindMedia, "Film", 2}, {1, "other", 9}}}}}};
  ASSERT_TRUE(messages.GetSupplierMsg(suppliers, &list));
  EXPECT_EQ(list, "IDS_MSG_OV199:Shop\n  IDS_MSG_OV214\n   -G1\n    Film:2\n");
  // list still holds the text from the call above, so this also shows that an empty map clears it.
  ASSERT_TRUE(messages.GetSupplierMsg({}, &list));
  EXPECT_EQ(list, "");
}

// Uses the real English table from the bundle, so rewording one of these texts there means
// changing the expected value here too.
TEST(ShippedStatusTexts, EnglishTableFillsItsFormats) {
  velmora::logger::test::ScopedTestLogger log;
  LocalizedStrings english;
  ASSERT_TRUE(english.LoadFile(
      velmora::commonutil::stringsTablePath(velmora::platform::mainBundle().resourcesPath, "en")));
  CPrinterStatusMessageMng messages(&english);
  std::vector<std::string> lines;
  ASSERT_TRUE(messages.GetSummaryMessage({{1, {9}}, {2, {10}}}, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"1 printer(s) with an error", "1 printer(s) with a warning"}));
  ASSERT_TRUE(messages.GetSummaryMessage({{1, {3}}, {2, {3}}}, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"2 printer(s) whose status could not be read"}));
  std::string text;
  // The refused status's text also tells of failed media and launch checks: it names no request.
  ASSERT_TRUE(messages.GetPrinterStatusMessage(4, 0, "", {}, text, {}, 1041, false));
  EXPECT_EQ(text, "The information could not be read from the printer.");
  ASSERT_TRUE(messages.GetMessageForInkLow(text, {"Cyan", "Black"}));
  EXPECT_EQ(text, "Ink is low: Cyan/Black");
}

}  // namespace
}  // namespace velmora::printerstatusmessagemng::test
