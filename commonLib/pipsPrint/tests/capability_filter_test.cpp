// The capability answer readers, the manual-feed paper sizes and the paper-capability readers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capability_info.h"
#include "filter_fixture.h"
#include "local_api.h"
#include "value_lists.h"

namespace velmora::pipsprint::test {

namespace {

std::vector<std::string> values(const VALUE_LIST& list) {
  std::vector<std::string> out;
  // A null entry is shown as a marker, because constructing std::string from a null pointer is
  // undefined and would hide the mismatch.
  for (uint32_t i = 0; i < list.num; ++i) out.push_back(list.ppValue[i] ? list.ppValue[i] : "<null>");
  return out;
}

using Strings = std::vector<std::string>;

// Reads flags from fragment into a fresh record; check sees it before the release.
template <class Check>
void readCapability(const std::string& fragment, unsigned int flags, unsigned expectedResult,
                    unsigned expectedFlags, Check check) {
  // The filter is linked to an answer built from the fragment, so the readers run without any
  // communication.
  Linked<CResponsePrintGetCapabilityFilter> filter(fragment);
  // Value-initialised, so that the release below can handle items that were not read.
  auto* info = new tagPPCapabilityInfo();
  unsigned int obtained = 0;
  EXPECT_EQ(readCapabilityItems(*filter, info, flags, obtained), expectedResult) << fragment;
  // The obtained flags are compared only on success. Where a failure is expected, the value passed
  // as expectedFlags has no effect.
  if (expectedResult == 0) {
    EXPECT_EQ(obtained, expectedFlags);
  }
  // A failing ASSERT inside check returns from the lambda only, so the release after it still
  // runs.
  check(*info);
  localPPReleaseCapabilityInfo(info);
}

// A4 can be fed from both bins, A3 only from the roll and Letter only from the manual bin. The
// logical names say which bin is which, and this spread is what lets the manual-feed test tell the
// three sizes apart.
const char* const kBins = R"(
<qolt:inputbin>roll1,manual1</qolt:inputbin>
<qolt:physicalinputbin>proll1,proll2</qolt:physicalinputbin>
<qolt:inputbin_logical_name inputbin="roll1">Roll_Upper</qolt:inputbin_logical_name>
<qolt:inputbin_logical_name inputbin="manual1">Manual_Sheet</qolt:inputbin_logical_name>
<qolt:inputbin_logical_name physicalinputbin="proll1">Upper roll</qolt:inputbin_logical_name>
<qolt:inputbin_logical_name inputbin="x" physicalinputbin="y">both</qolt:inputbin_logical_name>
<qolt:inputbinid inputbin="roll1">1</qolt:inputbinid>
<qolt:physicalinputbinid physicalinputbin="proll1">11</qolt:physicalinputbinid>
<qolt:physicalinputbinid physicalinputbin="proll2">12</qolt:physicalinputbinid>
<qolt:roll_media_width>254,432,610</qolt:roll_media_width>
<qolt:papersize>A4,A3,Letter</qolt:papersize>
<qolt:availableinputbin papersize="A4">roll1,manual1</qolt:availableinputbin>
<qolt:availableinputbin papersize="A3">roll1</qolt:availableinputbin>
<qolt:availableinputbin papersize="Letter">manual1</qolt:availableinputbin>
)";

}  // namespace

TEST(CapabilityItems, EveryItemOfABinAnswer) {
  // The mask holds eight flags, six in 0x3F and two in 0x30000, one for each list or pair array
  // checked below. All eight must come back as obtained.
  readCapability(kBins, 0x3F | 0x30000, 0, 0x3F | 0x30000, [](const tagPPCapabilityInfo& info) {
    EXPECT_EQ(values(info.inputbinList), (Strings{"roll1", "manual1"}));
    EXPECT_EQ(values(info.physicalInputbinList), (Strings{"proll1", "proll2"}));
    // The element with both attributes feeds neither list.
    ASSERT_EQ(+info.inputbinLogicalNameNum, 2u);
    // The logical name is the element text and the bin is its attribute: "Manual_Sheet" belongs to
    // "manual1". The order is that of the fragment.
    EXPECT_STREQ(info.pInputbinLogicalName[1].pElement, "Manual_Sheet");
    EXPECT_STREQ(info.pInputbinLogicalName[1].pAttribute, "manual1");
    ASSERT_EQ(+info.physicalInputbinLogicalNameNum, 1u);
    EXPECT_STREQ(info.pPhysicalInputbinLogicalName[0].pElement, "Upper roll");
    ASSERT_EQ(+info.inputbinIdNum, 1u);
    ASSERT_EQ(+info.physicalInputbinIdNum, 2u);
    EXPECT_STREQ(info.pPhysicalInputbinId[1].pElement, "12");
    EXPECT_EQ(values(info.rollMediaWidthList), (Strings{"254", "432", "610"}));
    EXPECT_EQ(values(info.papersizeList), (Strings{"A4", "A3", "Letter"}));
    for (uint8_t byte : info.reserved) EXPECT_EQ(byte, 0);
  });
}

TEST(CapabilityItems, EmptyAndAbsentItemsAreMissingFlags) {
  // The first item is present but empty and the second is absent. Both leave the result at 0 and
  // only their flags are missing, so a caller has to look at the flags and not just at the result.
  readCapability("<qolt:inputbin></qolt:inputbin>", 0x1 | 0x10000, 0, 0, [](const tagPPCapabilityInfo& info) {
    EXPECT_EQ(values(info.inputbinList), (Strings{""}));  // still allocated, freed by the release
    EXPECT_EQ(+info.rollMediaWidthList.ppValue, nullptr);
  });
}

TEST(CapabilityItems, ManualFeedPaperSizes) {
  // 0x20000 asks for the paper sizes, and 0x10000000 is an option that narrows them to manual
  // feed. The option alone names no item, which is why only 0x20000 is expected back.
  constexpr unsigned manual = 0x20000 | 0x10000000;
  // Roll and manual bins: only the sizes that a manual bin takes; the option never comes back.
  readCapability(kBins, manual, 0, 0x20000, [](const tagPPCapabilityInfo& info) {
    // A4 lists roll1 and manual1 and is kept, A3 lists only roll1 and is dropped, and Letter lists
    // only manual1 and is kept. The order of the answer is preserved.
    EXPECT_EQ(values(info.papersizeList), (Strings{"A4", "Letter"}));
  });

  // Without a roll bin every size is listed.
  const std::string noRoll =
      "<qolt:inputbin>m1,s1</qolt:inputbin><qolt:papersize>A4,A3</qolt:papersize>"
      "<qolt:inputbin_logical_name inputbin='m1'>MANUAL_front</qolt:inputbin_logical_name>"
      "<qolt:inputbin_logical_name inputbin='s1'>sheet</qolt:inputbin_logical_name>";
  // The logical names are "MANUAL_front" and "sheet", neither of them a roll, so no filtering
  // takes place. The fragment has no available-bin elements at all, and the read still succeeds
  // with both sizes.
  readCapability(noRoll, manual, 0, 0x20000, [](const tagPPCapabilityInfo& info) {
    EXPECT_EQ(values(info.papersizeList), (Strings{"A4", "A3"}));
  });

  // A size without "qolt:availableinputbin" makes the item absent.
  const std::string oneMissing =
      "<qolt:inputbin>r,m</qolt:inputbin><qolt:papersize>A4,A3</qolt:papersize>"
      "<qolt:inputbin_logical_name inputbin='r'>roll_1</qolt:inputbin_logical_name>"
      "<qolt:inputbin_logical_name inputbin='m'>manual_1</qolt:inputbin_logical_name>"
      "<qolt:availableinputbin papersize='A4'>m</qolt:availableinputbin>";
  // A4 alone would pass through bin m, but A3 has no list of bins, and that drops the flag for the
  // whole item instead of giving a partial list. The result stays 0.
  readCapability(oneMissing, manual, 0, 0, [](const tagPPCapabilityInfo&) {});

  // Roll bins but no size that a manual bin takes: the whole read fails with 8.
  const std::string noManualSize =
      "<qolt:inputbin>r,m</qolt:inputbin><qolt:papersize>A4</qolt:papersize>"
      "<qolt:inputbin_logical_name inputbin='r'>roll_1</qolt:inputbin_logical_name>"
      "<qolt:inputbin_logical_name inputbin='m'>manual_1</qolt:inputbin_logical_name>"
      "<qolt:availableinputbin papersize='A4'>r</qolt:availableinputbin>";
  // Here A4 does have its list of bins, but the list names only the roll. Nothing is left after
  // filtering, which counts as a failure and not as an absent item.
  readCapability(noManualSize, manual, 8, 0, [](const tagPPCapabilityInfo&) {});

  // Without input bins the item is absent.
  readCapability("<qolt:papersize>A4</qolt:papersize>", manual, 0, 0, [](const tagPPCapabilityInfo&) {});
}

TEST(CapabilityItems, StrictPairsFailOnNothingButShortage) {
  // Strict reading: empty texts are still listed pairs (no-value kind counts them obtained).
  readCapability("<qolt:inputbinid inputbin=''></qolt:inputbinid>", 0x10, 0, 0x10,
                 [](const tagPPCapabilityInfo& info) { EXPECT_EQ(+info.inputbinIdNum, 1u); });
}

namespace {

// Well-formed entries sit beside broken ones under other sizes and bins, so each reader can be
// tested for success and failure on the same answer.
const char* const kPaperCaps = R"(
<qolt:papersize_size papersize="A4">2100,2970</qolt:papersize_size>
<qolt:papersize_size papersize="A3">2970,4200</qolt:papersize_size>
<qolt:printarea_border papersize="A4">2000,2870</qolt:printarea_border>
<qolt:printarea_borderless papersize="A4">2100,2970</qolt:printarea_borderless>
<qolt:margin_border papersize="A4">1,2,3,4</qolt:margin_border>
<qolt:margin_borderless papersize="A4">-1,-2,-3,-4</qolt:margin_borderless>
<qolt:margin_border papersize="A3">1,2,3</qolt:margin_border>
<qolt:papersize_custom_width inputbin="roll1">100:900</qolt:papersize_custom_width>
<qolt:papersize_custom_height inputbin="roll2">x:900</qolt:papersize_custom_height>
<qolt:availableinputbin papersize="A4">roll1,manual1</qolt:availableinputbin>
<qolt:printarea_duplex papersize="B5">12</qolt:printarea_duplex>
)";

}  // namespace

TEST(PapercapReaders, ValuesMarginsAndRanges) {
  // One filter serves all the readers below. Each call gets a record of its own, so a value left
  // by an earlier reader cannot make a check pass.
  Linked<CResponsePrintGetCapabilityFilter> filter(kPaperCaps);
  _t_papercap size;
  ASSERT_EQ(filter->get_papersize_size("A4", size), 0u);
  // The unary plus hands the macro a copy of the field, so no reference is bound to the field
  // itself.
  EXPECT_EQ(+size.values[0], 2100u);
  EXPECT_EQ(+size.values[1], 2970u);
  _t_papercap margins;
  ASSERT_EQ(filter->get_margin_borderless("A4", margins), 0u);
  // Margins are read as signed numbers. The borderless text "-1,-2,-3,-4" has to keep its signs,
  // with the first and last pieces checked here.
  EXPECT_EQ(+margins.margins[0], -1);
  EXPECT_EQ(+margins.margins[3], -4);
  _t_papercap range;
  ASSERT_EQ(filter->get_papersize_custom_width("roll1", range), 0u);
  // The custom range is split at a colon, not a comma: "100:900" gives the minimum 100 and the
  // maximum 900.
  EXPECT_EQ(+range.customWidthMin, 100u);
  EXPECT_EQ(+range.customWidthMax, 900u);

  // The readers share one signature, so a pointer to member lets a table drive them all.
  struct Case {
    unsigned (CResponsePrintGetCapabilityFilter::*reader)(const char*, _t_papercap&);
    const char* name;
    unsigned result;
  };
  using F = CResponsePrintGetCapabilityFilter;
  // Code 8 stands for a value that is present but cannot be used, and 10 for no element matching
  // the name. The same height reader gives 8 for "roll2" and 10 for "roll1".
  const Case cases[] = {
      {&F::get_margin_border, "A3", 8},                // three values
      {&F::get_printarea_duplex, "B5", 8},             // one value
      {&F::get_papersize_custom_height, "roll2", 8},   // not a number
      {&F::get_papersize_custom_height, "roll1", 10},  // none for the bin
      {&F::get_printarea_border, "a4", 10},            // the size compares exactly
      {&F::get_printarea_duplex, "A4", 10},
  };
  for (const Case& c : cases) {
    _t_papercap papercap;
    // The wrapper's operator-> is called by name to get the pointer that ->* is applied to.
    EXPECT_EQ((filter.operator->()->*c.reader)(c.name, papercap), c.result) << c.name;
  }
  _t_papercap papercap;
  // A null name to compare with is refused with 1, although the fragment does hold elements of
  // that kind.
  EXPECT_EQ(filter->get_papercap(nullptr, "qolt:papersize_size", "papersize", papercap), 1u);
}

TEST(SeparatedValues, PiecesAndNumbers) {
  unsigned int u = 0;
  int s = 0;
  // The index counts from 0, so piece 1 of "10,20" is 20 and piece 2 does not exist, which answers
  // 8.
  EXPECT_EQ(getSeparatedValue("10,20", 1, ',', u), 0u);
  EXPECT_EQ(u, 20u);
  EXPECT_EQ(getSeparatedValue("10,20", 2, ',', u), 8u);
  // The unsigned reader refuses a minus sign instead of wrapping it to a large number. The signed
  // reader accepts the same text below.
  EXPECT_EQ(getSeparatedValue("10,-2", 1, ',', u), 8u);
  EXPECT_EQ(getSeparatedValue(nullptr, 0, ',', u), 6u);
  EXPECT_EQ(getSeparatedSignedValue("10,-2", 1, ',', s), 0u);
  EXPECT_EQ(s, -2);
  // 99999999999 does not fit a 32-bit int, and it must be reported as 8, not cut off.
  EXPECT_EQ(getSeparatedSignedValue("99999999999", 0, ',', s), 8u);
}

TEST(ValueLists, BuildJoinAndRelease) {
  VALUE_LIST list{};
  // No values at all is answered before the list is touched, so nothing has to be released after
  // this call.
  EXPECT_EQ(generate_VALUE_LIST({}, &list), 8u);
  EXPECT_EQ(generate_VALUE_LIST({"a"}, nullptr), 6u);
  // Code 11 still leaves a complete list of two entries, so the caller must release it just as
  // after 0.
  EXPECT_EQ(generate_VALUE_LIST({"", "b"}, &list), 11u);
  EXPECT_EQ(+list.num, 2u);
  releaseValueList(&list);
  EXPECT_EQ(+list.ppValue, nullptr);
  EXPECT_EQ(+list.num, 0u);

  char* joined = nullptr;
  // Two empty texts still take 0 + 0 + 3 = 3 bytes, all of them zero.
  ASSERT_EQ(join_strings("", "", &joined), 0u);
  EXPECT_EQ(std::memcmp(joined, "\0\0\0", 3), 0);
  std::free(joined);
  EXPECT_EQ(join_strings("a", "b", nullptr), 1u);
  // The pointer is tested before the count, so a null array with a count of 3 is not walked.
  releaseElementAttributePair(nullptr, 3);
  EXPECT_EQ(localPPReleaseCapabilityInfo(nullptr), 0u);
}

}  // namespace velmora::pipsprint::test
