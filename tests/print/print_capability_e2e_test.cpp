// Capabilities, flag-selected texts, paper sizes and the export list of the print-status plug-in
// through the real transport to the simulated sample fleet.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "print_plugin.h"
#include "test_env.h"

namespace velmora::print::test {

namespace {

// Compares what the plug-in's capability, text and paper size calls return with the values
// expected of simulated printers, and checks which symbols it exports. The printer tests take a
// config by name, make a call and check its result code before they read what came back. The flag
// word works both ways: on entry it asks for items, on return it tells which were delivered.
// Results handed out by pointer go back through the matching release call, so values() copies list
// texts into strings of its own before they are compared.
std::vector<std::string> values(const VALUE_LIST& list) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.num; ++i) out.emplace_back(list.ppValue[i]);
  return out;
}

}  // namespace

TEST_F(PrintExports, CapabilitiesOfTheIdlePrinter) {
  const tagPipsConfig c = config("sim-lab-1");
  tagPPCapabilityInfo* info = nullptr;
  unsigned int flags = 0x3F | 0x30000;
  ASSERT_EQ(plugin.PPGetCapabilityInfo(&c, &info, &flags), 0u);
  // The same bits come back, 0x3003F in and out, so this printer delivers each item asked for.
  EXPECT_EQ(flags, 0x3Fu | 0x30000u);
  EXPECT_EQ(values(info->inputbinList), (Strings{"roll1", "manual1"}));
  EXPECT_EQ(values(info->physicalInputbinList), (Strings{"proll1", "psheet1"}));
  // ASSERT ends the test when the count is off, so the indexing below cannot run past a shorter
  // array.
  ASSERT_EQ(+info->inputbinLogicalNameNum, 2u);
  EXPECT_STREQ(info->pInputbinLogicalName[1].pElement, "manual_1");
  EXPECT_STREQ(info->pInputbinLogicalName[1].pAttribute, "manual1");
  ASSERT_EQ(+info->physicalInputbinLogicalNameNum, 2u);
  EXPECT_STREQ(info->pPhysicalInputbinLogicalName[0].pElement, "roll_1");
  ASSERT_EQ(+info->inputbinIdNum, 2u);
  EXPECT_STREQ(info->pInputbinId[0].pElement, "1");
  ASSERT_EQ(+info->physicalInputbinIdNum, 2u);
  EXPECT_STREQ(info->pPhysicalInputbinId[1].pAttribute, "psheet1");
  EXPECT_EQ(values(info->rollMediaWidthList), (Strings{"2540", "4320", "6100", "9140", "11180"}));
  EXPECT_EQ(values(info->papersizeList), (Strings{"A4", "A1", "B0"}));
  EXPECT_EQ(plugin.PPReleaseCapabilityInfo(info), 0u);

  // Manual-feed sizes only: the printer has a roll bin, and only A4 is taken by the manual bin.
  flags = 0x20000 | 0x10000000;
  ASSERT_EQ(plugin.PPGetCapabilityInfo(&c, &info, &flags), 0u);
  // 0x10000000 narrows the size list and is no item itself, so it is gone on return: 0x10020000
  // in, 0x20000 out.
  EXPECT_EQ(flags, 0x20000u);
  EXPECT_EQ(values(info->papersizeList), (Strings{"A4"}));
  plugin.PPReleaseCapabilityInfo(info);

  // A printer without roll widths: the flag is missing, the call succeeds.
  const tagPipsConfig e = config("sim-lab-4");
  flags = 0x10000 | 0x1;
  ASSERT_EQ(plugin.PPGetCapabilityInfo(&e, &info, &flags), 0u);
  EXPECT_EQ(flags, 0x1u);
  plugin.PPReleaseCapabilityInfo(info);

  flags = 0;
  EXPECT_EQ(plugin.PPGetCapabilityInfo(&c, &info, &flags), 6u);
  EXPECT_EQ(plugin.PPReleaseCapabilityInfo(nullptr), 0u);
}

TEST_F(PrintExports, FlagSelectedTexts) {
  const tagPipsConfig c = config("sim-lab-1");
  unsigned long long flags = 0x1 | 0x80 | 0x2;
  tagPipsIString* list = nullptr;
  unsigned int count = 0;
  ASSERT_EQ(plugin.PPGetStatuses(&c, &flags, &list, &count), 0u);
  // Of 0x83 asked, 0x2 is not delivered; the two bits left match the two entries, which stand in
  // ascending flag order.
  EXPECT_EQ(flags, 0x81ull);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(list[0].pText, "idle");
  EXPECT_STREQ(list[1].pText, "P-0000");
  EXPECT_EQ(+list[1].flag, 0x80ull);
  plugin.PPReleaseIString(list, count);

  flags = 0x200000000ull | 0x800000000ull | 0x1000000000ull;
  ASSERT_EQ(plugin.PPGetCapabilities(&c, &flags, &list, &count), 0u);
  EXPECT_EQ(flags, 0x200000000ull | 0x800000000ull);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(list[0].pText, "page_percent");
  EXPECT_STREQ(list[1].pText, "0");
  plugin.PPReleaseIString(list, count);

  flags = 0;
  EXPECT_EQ(plugin.PPGetStatuses(&c, &flags, &list, &count), 10u);  // still asks the printer
  // One request from the first PPGetStatuses call and one from the call without flags;
  // PPGetCapabilities in between does not count as GetStatus.
  EXPECT_EQ(printer("sim-lab-1").receivedCount("print", "GetStatus"), 2u);
  // The variable still held the released array before the failed call, so null shows that the call
  // clears it.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(plugin.PPGetStatuses(&c, &flags, nullptr, &count), 6u);
  plugin.PPReleaseIString(nullptr, 0);
}

TEST_F(PrintExports, CurrentPaperSizeAndPaperCapabilities) {
  const tagPipsConfig c = config("sim-lab-1");
  tagPP_PAPERSIZE_INFO info{};
  ASSERT_EQ(plugin.PPGetCurrentPapersizeInfo(&c, "proll1", &info), 0u);
  EXPECT_STREQ(info.papersize, "A1");
  // Sizes are in tenths of a millimetre: A1 is 594 x 841 mm.
  EXPECT_EQ(+info.width, 5940u);
  EXPECT_EQ(+info.height, 8410u);
  EXPECT_EQ(plugin.PPGetCurrentPapersizeInfo(&c, "nobin", &info), 10u);
  const tagPipsConfig e = config("sim-lab-4");  // only a name for its bin
  ASSERT_EQ(plugin.PPGetCurrentPapersizeInfo(&e, "proll1", &info), 0u);
  EXPECT_STREQ(info.papersize, "A0");
  EXPECT_EQ(+info.width, 0u);
  EXPECT_EQ(plugin.PPGetCurrentPapersizeInfo(&c, nullptr, &info), 6u);

  tagPP_PAPERSIZE_CAP cap;
  // Filled with 0xFF so that a field the call leaves alone cannot pass for a zero.
  std::memset(&cap, 0xFF, sizeof cap);
  ASSERT_EQ(plugin.PPGetPapersizeCap(&c, "A4", &cap), 0u);
  EXPECT_EQ(+cap.papersizeSize[0], 2100u);
  EXPECT_EQ(+cap.papersizeSize[1], 2970u);
  // The sheet less the margin on both sides: 2100 - 2 * 30 = 2040, and for the duplex height 2970
  // - 2 * 30 = 2910.
  EXPECT_EQ(+cap.printareaBorder[0], 2040u);
  EXPECT_EQ(+cap.printareaDuplex[1], 2910u);
  EXPECT_EQ(+cap.marginBorder[0], 30);
  EXPECT_STREQ(cap.availableInputbin, "roll1,manual1");
  ASSERT_EQ(plugin.PPGetPapersizeCap(&c, "B0", &cap), 0u);
  EXPECT_EQ(+cap.printareaBorder[0], 0u);  // zeroed, not known for this size
  EXPECT_EQ(plugin.PPGetPapersizeCap(&c, "C9", &cap), 10u);
  EXPECT_EQ(plugin.PPGetPapersizeCap(&c, "", &cap), 6u);

  // 7 is none of the expected limits, so a field left unwritten fails its check.
  tagpipsSize minimum{7, 7}, maximum{7, 7};
  ASSERT_EQ(plugin.PPGetCustomPapersizeRange(&c, "roll1", &minimum, &maximum), 0u);
  EXPECT_EQ(+minimum.width, 2540u);
  EXPECT_EQ(+maximum.width, 11180u);
  EXPECT_EQ(+minimum.height, 1000u);
  EXPECT_EQ(+maximum.height, 180000u);
  EXPECT_EQ(plugin.PPGetCustomPapersizeRange(&c, "roll9", &minimum, &maximum), 10u);
}

TEST_F(PrintExports, ExportsExactlyItsNames) {
  for (const char* name :
       {"KNOWN_TAGS_ORDER", "RESERVED_JOBIDS", "STATUS_FLAGS_AND_NAMES", "CAPABILITY_FLAGS_AND_NAMES"})
    EXPECT_NE(plugin.symbol(name), nullptr) << name;
  // The last name is the mangled C++ form of doCommunication, which a lookup by the plain name
  // would miss.
  for (const char* name : {"localPPGetStatusInfo", "doCommunication", "logging",
                           "_Z15doCommunicationPK14_tagPipsConfig13E_QOLTOP_TYPEP15CResponseFilter"})
    EXPECT_EQ(plugin.symbol(name), nullptr) << name;
  const auto* rows = static_cast<const SFlagsAndNames*>(plugin.symbol("STATUS_FLAGS_AND_NAMES"));
  EXPECT_EQ(+rows[1].flag, 0x40ull);
  EXPECT_STREQ(rows[1].name, "vzq:eid_attribute");
  const auto* reserved = static_cast<const uint32_t*>(plugin.symbol("RESERVED_JOBIDS"));
  EXPECT_EQ(reserved[0], 12345678u);
}

}  // namespace velmora::print::test
