// The status answer readers and the flag rule of PPGetStatusInfo, on answer trees built here.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "answer_tree.h"
#include "filter_fixture.h"
#include "local_api.h"
#include "output_info.h"
#include "status_info.h"

namespace velmora::pipsprint::test {

namespace {

// Beside ordinary values this holds cases that must be told apart: a second additional_info, an
// item with an empty summary and no error code, an ink with only a color, and paper types with an
// extra or a different attribute.
const char* const kFullStatus = R"(
<qolt:response>OK</qolt:response>
<qolt:status>error</qolt:status>
<qolt:status_detail_list>
  <qolt:item id="1">
    <qolt:severity>1F</qolt:severity>
    <qolt:summary>InkEmpty</qolt:summary>
    <qolt:error_code>A0b1</qolt:error_code>
    <qolt:suffix_code>42</qolt:suffix_code>
    <qolt:additional_info><qolt:color>cyan</qolt:color><qolt:color>magenta</qolt:color></qolt:additional_info>
    <qolt:additional_info><qolt:color>yellow</qolt:color></qolt:additional_info>
  </qolt:item>
  <qolt:item id="7"><qolt:severity>2</qolt:severity><qolt:summary></qolt:summary></qolt:item>
</qolt:status_detail_list>
<qolt:marker_info>
  <qolt:ink><qolt:model>T41</qolt:model><qolt:color>cyan</qolt:color><qolt:icon>c.png</qolt:icon>
    <qolt:capacity>700</qolt:capacity><qolt:level>-1</qolt:level><vzq:tca>x1</vzq:tca><qolt:order>3</qolt:order></qolt:ink>
  <qolt:ink><qolt:color>black</qolt:color></qolt:ink>
</qolt:marker_info>
<qolt:currentpapertype physicalinputbin="roll1">plain</qolt:currentpapertype>
<qolt:currentpapertype physicalinputbin="roll2"></qolt:currentpapertype>
<qolt:currentpapertype physicalinputbin="roll3" extra="x">glossy</qolt:currentpapertype>
<qolt:currentpapertype inputbin="sheet">matte</qolt:currentpapertype>
<qolt:inputbin_status>
  <qolt:item physicalinputbin="roll1"><qolt:detection>auto</qolt:detection>
    <qolt:detected_orientation>portrait</qolt:detected_orientation>
    <qolt:linger_percent>35</qolt:linger_percent><qolt:linger_length>-12</qolt:linger_length></qolt:item>
  <qolt:item physicalinputbin="roll2"><qolt:detection>manual</qolt:detection><qolt:position>left</qolt:position></qolt:item>
</qolt:inputbin_status>
<qolt:current_custom_papertype physicalinputbin="roll1">Custom A</qolt:current_custom_papertype>
)";

// The six item bits 0x1 to 0x20 together.
constexpr unsigned kAllFlags = 0x3F;

// Reads the items of flags from fragment into a fresh record; the record is released after check.
template <class Check>
void readStatus(const std::string& fragment, unsigned int flags, unsigned expectedResult,
                unsigned expectedFlags, Check check, bool nullTexts = false) {
  Linked<CResponsePrintGetStatusFilter> filter(fragment, nullTexts);
  // The parentheses zero the record. Tests rely on this to see that items not asked for stay null,
  // and the release relies on it after a read that stopped early.
  tagPPStatusInfo* info = new tagPPStatusInfo();
  unsigned int obtained = 0;
  EXPECT_EQ(readStatusItems(*filter, info, flags, obtained), expectedResult) << fragment;
  // The obtained flags are compared only after a success; for failing reads the expected value is
  // not used.
  if (expectedResult == 0) {
    EXPECT_EQ(obtained, expectedFlags) << fragment;
  }
  // The check also runs after a failed read, so it must not assume filled arrays unless success
  // was expected.
  check(*info);
  localPPReleaseStatusInfo(info);
}

void noCheck(const tagPPStatusInfo&) {}

}  // namespace

TEST(StatusItems, FullAnswerFillsEveryItem) {
  // The ASSERT macros return from the lambda alone, so readStatus still releases the record when
  // one of them fails.
  readStatus(kFullStatus, kAllFlags, 0, kAllFlags, [](const tagPPStatusInfo& info) {
    EXPECT_STREQ(info.pStatus, "error");

    ASSERT_EQ(+info.statusDetailListNum, 2u);
    const tagPPStatusDetailListItem& first = info.pStatusDetailListItem[0];
    EXPECT_EQ(+first.itemId, 1u);
    // Severity and error code are read as hexadecimal, so "1F" becomes 31. The item id and the
    // suffix code are decimal: "42" stays 42.
    EXPECT_EQ(+first.severity, 31u);
    EXPECT_STREQ(first.pSummary, "InkEmpty");
    EXPECT_EQ(+first.errorCode, 0xA0B1u);
    EXPECT_EQ(+first.suffixCode, 42u);
    ASSERT_EQ(+first.additionalInkNum, 2u);  // only the first additional_info counts
    EXPECT_STREQ(first.ppAdditionalInk[0], "cyan");
    EXPECT_STREQ(first.ppAdditionalInk[1], "magenta");
    const tagPPStatusDetailListItem& second = info.pStatusDetailListItem[1];
    EXPECT_EQ(+second.itemId, 7u);
    // An element that is present but empty gives an empty string, while an absent one leaves zero
    // or null, as the next two checks show.
    EXPECT_STREQ(second.pSummary, "");
    EXPECT_EQ(+second.errorCode, 0u);
    EXPECT_EQ(+second.ppAdditionalInk, nullptr);

    ASSERT_EQ(+info.markerInfoNum, 2u);
    const tagPPMarkerInfoItem& ink = info.pMarkerInfoItem[0];
    EXPECT_STREQ(ink.pModel, "T41");
    EXPECT_STREQ(ink.pColor, "cyan");
    EXPECT_STREQ(ink.pIcon, "c.png");
    EXPECT_EQ(+ink.capacity, 700u);
    // The level is signed and accepts -1, unlike the capacity, for which a negative number fails
    // the read.
    EXPECT_EQ(+ink.level, -1);
    EXPECT_STREQ(ink.pTca, "x1");
    EXPECT_EQ(+ink.order, 3u);
    EXPECT_EQ(+info.pMarkerInfoItem[1].pModel, nullptr);
    EXPECT_STREQ(info.pMarkerInfoItem[1].pColor, "black");

    // Two attributes or another attribute than "physicalinputbin": not listed; empty text: listed.
    ASSERT_EQ(+info.currentPaperTypeNum, 2u);
    EXPECT_STREQ(info.pCurrentPaperType[0].pElement, "plain");
    EXPECT_STREQ(info.pCurrentPaperType[0].pAttribute, "roll1");
    EXPECT_STREQ(info.pCurrentPaperType[1].pElement, "");
    EXPECT_STREQ(info.pCurrentPaperType[1].pAttribute, "roll2");

    ASSERT_EQ(+info.inputbinStatusNum, 2u);
    const tagPPInputbinStatusItem& bin = info.pInputbinStatusItem[0];
    EXPECT_STREQ(bin.pPhysicalInputbin, "roll1");
    // Detection and position share one buffer: each text has its own terminator and one more ends
    // the list. With no position, "auto" takes 5 bytes, the empty text 1 and the end 1, which
    // makes 7. A string comparison would stop at the first terminator, hence memcmp.
    EXPECT_EQ(std::memcmp(bin.pDetectionPosition, "auto\0\0\0", 7), 0);
    EXPECT_STREQ(bin.pDetectedOrientation, "portrait");
    EXPECT_EQ(+bin.lingerPercent, 35);
    EXPECT_EQ(+bin.lingerLength, -12);
    // Here "manual" takes 7 bytes, "left" 5 and the end 1, which makes 13.
    EXPECT_EQ(std::memcmp(info.pInputbinStatusItem[1].pDetectionPosition, "manual\0left\0\0", 13), 0);

    ASSERT_EQ(+info.currentCustomPaperTypeNum, 1u);
    EXPECT_STREQ(info.pCurrentCustomPaperType[0].pElement, "Custom A");
  });
}

TEST(StatusItems, OnlyAskedItemsAreRead) {
  // The bit 0x40 belongs to none of the status items. It is ignored without an error and does not
  // appear among the obtained flags.
  readStatus(kFullStatus, PP_GET_STATUS_MARKERINFO | 0x40, 0, PP_GET_STATUS_MARKERINFO,
             [](const tagPPStatusInfo& info) {
               EXPECT_EQ(+info.pStatus, nullptr);
               EXPECT_EQ(+info.pStatusDetailListItem, nullptr);
               EXPECT_EQ(+info.markerInfoNum, 2u);
             });
  // With only the unknown bit set nothing is read, yet the result is still success.
  readStatus(kFullStatus, 0x40, 0, 0, [](const tagPPStatusInfo& info) { EXPECT_EQ(+info.pStatus, nullptr); });
}

// Absent or empty items are missing flags, never failures; a few things fail the whole read.
struct ItemCase {
  // Becomes the suffix of the test name, so it has to be unique in the table and made of letters
  // and digits.
  const char* name;
  const char* fragment;
  unsigned int flags;
  unsigned result;
  // Compared only when result is 0; failing rows put 0 here as a filler.
  unsigned int obtained;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

class StatusItemCases : public ::testing::TestWithParam<ItemCase> {};

TEST_P(StatusItemCases, GiveTheirResultAndFlags) {
  const ItemCase& c = GetParam();
  readStatus(c.fragment, c.flags, c.result, c.obtained, noCheck);
}

// The rows separate three outcomes. A required status that is absent fails with 8, even if the
// marker list asked for with it is there. A list that is absent or has no usable entry succeeds
// without its flag, but one with a single blank item still counts as obtained. A malformed number
// fails the whole read: "0x" has no digits, "1F" is no decimal id, and 4294967296 is one past the
// unsigned 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusItemCases,
    ::testing::Values(
        ItemCase{"StatusMissing",
                 "<qolt:marker_info><qolt:ink><qolt:color>c</qolt:color></qolt:ink></qolt:marker_info>", 0x5,
                 8, 0},
        ItemCase{"StatusEmpty", "<qolt:status></qolt:status>", 0x1, 0, 0},
        ItemCase{"DetailListAbsent", "<qolt:status>idle</qolt:status>", 0x3, 0, 0x1},
        ItemCase{"DetailListBlank", "<qolt:status>idle</qolt:status><qolt:status_detail_list/>", 0x3, 0, 0x1},
        ItemCase{"DetailListWithoutItem",
                 "<qolt:status>idle</qolt:status><qolt:status_detail_list><qolt:x>1</qolt:x></"
                 "qolt:status_detail_list>",
                 0x3, 0, 0x1},
        ItemCase{
            "ErrorCodeNotHex",
            "<qolt:status_detail_list><qolt:item id='1'><qolt:error_code>XYZ</qolt:error_code></qolt:item>"
            "</qolt:status_detail_list>",
            0x2, 8, 0},
        ItemCase{"SeverityNotHex",
                 "<qolt:status_detail_list><qolt:item><qolt:severity>0x</qolt:severity></qolt:item>"
                 "</qolt:status_detail_list>",
                 0x2, 8, 0},
        ItemCase{"ItemIdNotDecimal",
                 "<qolt:status_detail_list><qolt:item id='1F'/></qolt:status_detail_list>", 0x2, 8, 0},
        ItemCase{"ItemWithoutAnything", "<qolt:status_detail_list><qolt:item/></qolt:status_detail_list>",
                 0x2, 0, 0x2},
        ItemCase{"LevelNotNumber",
                 "<qolt:marker_info><qolt:ink><qolt:level>full</qolt:level></qolt:ink></qolt:marker_info>",
                 0x4, 8, 0},
        ItemCase{
            "CapacityNegative",
            "<qolt:marker_info><qolt:ink><qolt:capacity>-5</qolt:capacity></qolt:ink></qolt:marker_info>",
            0x4, 8, 0},
        ItemCase{"MarkerWithoutInk", "<qolt:marker_info><qolt:other/></qolt:marker_info>", 0x4, 0, 0},
        ItemCase{"PaperTypesEmptyStillObtained",
                 "<qolt:currentpapertype physicalinputbin=''></qolt:currentpapertype>", 0x8, 0, 0x8},
        ItemCase{"PaperTypesWrongAttributeOnly", "<qolt:currentpapertype bin='a'>x</qolt:currentpapertype>",
                 0x8, 0, 0},
        ItemCase{"InputbinStatusLingerNotNumber",
                 "<qolt:inputbin_status><qolt:item "
                 "physicalinputbin='a'><qolt:linger_length>1.5</qolt:linger_length>"
                 "</qolt:item></qolt:inputbin_status>",
                 0x10, 8, 0},
        ItemCase{"InputbinItemWithoutAttribute",
                 "<qolt:inputbin_status><qolt:item><qolt:position>x</qolt:position></qolt:item></"
                 "qolt:inputbin_status>",
                 0x10, 0, 0x10},
        ItemCase{"NumberOutOfRange",
                 "<qolt:status_detail_list><qolt:item id='4294967296'/></qolt:status_detail_list>", 0x2, 8,
                 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The final argument true of readStatus selects null values for elements without text. The mask
// 0xB is 0x1 | 0x2 | 0x8, and all three are obtained although several texts are null.
TEST(StatusItems, ElementsWithoutTextReadAsEmpty) {
  // Some transports give elements without text a null value.
  readStatus(
      "<qolt:status>idle</qolt:status><qolt:currentpapertype physicalinputbin='r'/>"
      "<qolt:status_detail_list><qolt:item id='3'><qolt:summary/><qolt:additional_info><qolt:color/>"
      "</qolt:additional_info></qolt:item></qolt:status_detail_list>",
      0xB, 0, 0xB,
      [](const tagPPStatusInfo& info) {
        ASSERT_EQ(+info.currentPaperTypeNum, 1u);
        EXPECT_STREQ(info.pCurrentPaperType[0].pElement, "");
        ASSERT_EQ(+info.statusDetailListNum, 1u);
        EXPECT_STREQ(info.pStatusDetailListItem[0].pSummary, "");
        // A color without text still takes a place in the list, as an empty string and not as a
        // null entry that a caller might follow.
        ASSERT_EQ(+info.pStatusDetailListItem[0].additionalInkNum, 1u);
        EXPECT_STREQ(info.pStatusDetailListItem[0].ppAdditionalInk[0], "");
      },
      true);
  // A null status reads like an empty one: the element exists, so there is no failure, but the
  // flag is not set.
  readStatus("<qolt:status/>", 0x1, 0, 0, noCheck, true);
}

// Of several answers, the lists and the status are the first found in any, depth first; the paper
// types those of the first answer alone. Without an answer nothing is found.
TEST(StatusItems, ListsComeFromAnyAnswerPaperTypesFromTheFirst) {
  // The nested marker list stands before the top-level one, so a depth-first search meets it
  // first. A search of the top level alone would return "top".
  AnswerTree first(
      "<qolt:a><qolt:marker_info><qolt:ink><qolt:color>nested</qolt:color></qolt:ink></qolt:marker_info></"
      "qolt:a>"
      "<qolt:marker_info><qolt:ink><qolt:color>top</qolt:color></qolt:ink></qolt:marker_info>"
      "<qolt:currentpapertype physicalinputbin='r1'>plain</qolt:currentpapertype>");
  AnswerTree second(
      "<qolt:status>idle</qolt:status><qolt:currentpapertype "
      "physicalinputbin='r2'>matte</qolt:currentpapertype>"
      "<qolt:current_custom_papertype physicalinputbin='r2'>C</qolt:current_custom_papertype>");
  // The filter takes the answers as one contiguous array, so both records are copied into it. The
  // trees stay alive until after unlinkResponse.
  tagCmdSpec answers[] = {*first.record(), *second.record()};
  CResponsePrintGetStatusFilter filter;
  filter.linkResponse(answers, 2, nullptr);
  tagPPStatusInfo* info = new tagPPStatusInfo();
  unsigned int obtained = 0;
  // The mask 0xD is 0x1 | 0x4 | 0x8. The status comes from the second answer, while the paper type
  // r2 there must not join the list.
  EXPECT_EQ(readStatusItems(filter, info, 0xD, obtained), 0u);
  EXPECT_EQ(obtained, 0xDu);
  EXPECT_STREQ(info->pStatus, "idle");
  ASSERT_EQ(+info->markerInfoNum, 1u);
  EXPECT_STREQ(info->pMarkerInfoItem[0].pColor, "nested");
  ASSERT_EQ(+info->currentPaperTypeNum, 1u);
  EXPECT_STREQ(info->pCurrentPaperType[0].pAttribute, "r1");
  localPPReleaseStatusInfo(info);
  // A fresh record is needed, since the one before has just been released.
  info = new tagPPStatusInfo();
  // The variable still holds 0xD from the earlier read, so the 0 checked next shows that
  // readStatusItems sets it anew.
  EXPECT_EQ(readStatusItems(filter, info, 0x20, obtained), 0u);
  EXPECT_EQ(obtained, 0u);  // the custom paper type is in the second answer only
  localPPReleaseStatusInfo(info);
  filter.unlinkResponse();

  const CResponsePrintGetStatusFilter unlinked;
  info = new tagPPStatusInfo();
  // Without an answer the status fails with 8, as when it is missing, but a list fails with 1,
  // where an answer lacking the list would give success without the flag.
  EXPECT_EQ(readStatusItems(unlinked, info, 0x1, obtained), 8u);
  EXPECT_EQ(readStatusItems(unlinked, info, 0x2, obtained), 1u);
  localPPReleaseStatusInfo(info);
}

TEST(StatusItems, HostileAnswersEndInCodes) {
  // A long list, long texts and deep nesting are read or refused cleanly; the release frees all.
  std::string many = "<qolt:status>" + std::string(100000, 'x') + "</qolt:status><qolt:status_detail_list>";
  // Each item owns a summary and three colors, so the release has to free memory at several levels
  // for a thousand items.
  for (int i = 0; i < 1000; ++i) {
    many += "<qolt:item id='" + std::to_string(i) + "'><qolt:summary>" + std::string(200, 's') +
            "</qolt:summary><qolt:additional_info>";
    for (int k = 0; k < 3; ++k) many += "<qolt:color>c</qolt:color>";
    many += "</qolt:additional_info></qolt:item>";
  }
  many += "</qolt:status_detail_list>";
  readStatus(many, 0x3, 0, 0x3, [](const tagPPStatusInfo& info) {
    EXPECT_EQ(std::strlen(info.pStatus), 100000u);
    EXPECT_EQ(+info.statusDetailListNum, 1000u);
    // The last entry having the last id shows that the items keep the order of the answer.
    EXPECT_EQ(+info.pStatusDetailListItem[999].itemId, 999u);
    EXPECT_EQ(+info.pStatusDetailListItem[999].additionalInkNum, 3u);
  });

  // A failure halfway leaves a partly filled list that the release still frees.
  std::string broken = "<qolt:marker_info>";
  // Fifty complete inks come before the one whose order "one" is no number, so the read fails with
  // 8 when much is already allocated.
  for (int i = 0; i < 50; ++i)
    broken += "<qolt:ink><qolt:model>m</qolt:model><qolt:order>1</qolt:order></qolt:ink>";
  broken += "<qolt:ink><qolt:model>m</qolt:model><qolt:order>one</qolt:order></qolt:ink></qolt:marker_info>";
  readStatus(broken, 0x4, 8, 0, noCheck);
}

// The function get_error turns a reader's result into the result of the whole call and adjusts the
// flags. Results 0, 10 and 11 let the call go on and return 0; 7 and 8 are passed through. On
// those the value kind clears its own flag, so 0x101 becomes 0x100, while the no-value kind leaves
// the flags as they are.
TEST(OutputInfoRule, ValueAndNoValueKinds) {
  struct Row {
    unsigned result;
    unsigned valueReturn, valueFlags, noValueReturn, noValueFlags;
  };
  // Flags start as 0x100 | 0x1 so that clearing the item's flag shows.
  const Row rows[] = {
      {0, 0, 0x101, 0, 0x101}, {10, 0, 0x101, 0, 0x101}, {11, 0, 0x101, 0, 0x101},
      {7, 7, 0x100, 7, 0x101}, {8, 8, 0x100, 8, 0x101},
  };
  for (const Row& row : rows) {
    // Both variables are set again for each row, so a flag cleared by one result cannot hide what
    // the next one does.
    unsigned int flags = 0x101;
    unsigned int noValueFlags = 0x101;
    EXPECT_EQ(CStatusOutputInfo().get_error(row.result, flags), row.valueReturn) << row.result;
    EXPECT_EQ(flags, row.valueFlags) << row.result;
    // A no-value class with flag 0x1 (CInputbinLogicalNameOutputInfo has 0x4; use a local one).
    struct NoValue : COutputInfoFilterNoValue {
      unsigned int get_flag() const override { return 0x1; }
    };
    EXPECT_EQ(NoValue().get_error(row.result, noValueFlags), row.noValueReturn) << row.result;
    EXPECT_EQ(noValueFlags, row.noValueFlags) << row.result;
  }
  // Starting from 0 shows whether a flag is set, which the rows above cannot show because the
  // item's flag is already there.
  unsigned int fresh = 0;
  EXPECT_EQ(CStatusOutputInfo().get_error(11, fresh), 0u);
  EXPECT_EQ(fresh, 0u);  // an empty single value is not obtained
  EXPECT_EQ(CCurrentPaperTypeOutputInfo().get_error(11, fresh), 0u);
  EXPECT_EQ(fresh, 0x8u);  // an empty text among pairs is

  // The status classes and the input bin and paper size classes both start at 0x1, so a bit has
  // meaning only together with the kind of read it belongs to. The values are fixed here because
  // changing one would alter the masks that callers pass.
  const std::pair<unsigned int, unsigned int> classFlags[] = {
      {CStatusOutputInfo().get_flag(), 0x1},
      {CStatusDetailListOutputInfo().get_flag(), 0x2},
      {CMarkerInfoOutputInfo().get_flag(), 0x4},
      {CCurrentPaperTypeOutputInfo().get_flag(), 0x8},
      {CInputBinStatusOutputInfo().get_flag(), 0x10},
      {CCurrentCustomPaperTypeOutputInfo().get_flag(), 0x20},
      {CInputbinOutputInfo().get_flag(), 0x1},
      {CPhysicalInputbinOutputInfo().get_flag(), 0x2},
      {CInputbinLogicalNameOutputInfo().get_flag(), 0x4},
      {CPhysicalInputbinLogicalNameOutputInfo().get_flag(), 0x8},
      {CInputbinIdOutputInfo().get_flag(), 0x10},
      {CPhysicalInputbinIdOutputInfo().get_flag(), 0x20},
      {CRollMediaWidthOutputInfo().get_flag(), 0x10000},
      {CPaperSizeOutputInfo().get_flag(), 0x20000},
  };
  for (const auto& [actual, expected] : classFlags) EXPECT_EQ(actual, expected);
}

TEST(StatusRelease, AcceptsNullAndPartialRecords) {
  EXPECT_EQ(localPPReleaseStatusInfo(nullptr), 0u);
  // A count without its array (an allocation that failed) is not walked.
  auto* info = new tagPPStatusInfo();
  // The arrays are null from the zeroed record while the counts are not, so a release that looped
  // on the count alone would read through a null pointer. The release also disposes of the record
  // itself, which is why the test does not delete it.
  info->statusDetailListNum = 5;
  info->markerInfoNum = 3;
  info->currentPaperTypeNum = 2;
  EXPECT_EQ(localPPReleaseStatusInfo(info), 0u);
}

}  // namespace velmora::pipsprint::test
