// The HMI exports: the basic reader and writer, the extended reader and the default print quality.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pipsMedia/media_test_support.h"

namespace velmora::pipsmedia::test {
namespace {

// GoogleTest builds a new fixture object for each test, so hmi is set again by SetUp every time.
// That matters because the writing tests change the file behind it. The plug-in reference comes
// from plugin() and is what the tests call the exports through.
class HmiFile : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls an export
    // through an incomplete plug-in.
    ASSERT_TRUE(media.complete) << media.missing;
    hmi = copyFixture("HMI.xml");
  }
  // The fixture with every occurrence of one text replaced.
  fs::path variant(const std::string& from, const std::string& to) {
    std::string text = readBytes(hmi);
    // Guards the tables below: if the fixture no longer held the text, the variant would equal the
    // original and its case would test nothing.
    EXPECT_NE(text.find(from), std::string::npos) << from;
    // The search goes on behind the inserted text. That is needed when the replacement contains
    // the text searched for, as when "<medium>" becomes a DOCTYPE followed by "<medium>"; starting
    // again at the same place would never end. For a similar reason the text to find must not be
    // empty: an empty one matches everywhere and, with an empty replacement, never advances.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return writeTestFile("variant.xml", text);
  }

  MediaPlugin& media = plugin();
  fs::path hmi;
};

TEST_F(HmiFile, ReadsTheBasicRecord) {
  hmiData* data = nullptr;
  ASSERT_EQ(media.ReadHmiFile(hmi.c_str(), &data), 0u);
  EXPECT_STREQ(data->pFormatVersion, "2.00");
  EXPECT_EQ(field(data->mediumCategory), 14);
  ASSERT_EQ(field(data->inputBinIdCount), 3u);
  EXPECT_STREQ(data->ppInputBinIds[2], "cutsheet");
  EXPECT_STREQ(data->pDefaultInputBinId, "roll1");
  EXPECT_EQ(field(data->printColorModes), 3);
  ASSERT_EQ(field(data->printColorModeCount), 2u);
  const printColorMode& color = data->pPrintColorModes[0];
  EXPECT_EQ(field(color.type), 1);
  EXPECT_EQ(field(color.borderless), 3);
  // The fixture's second colour-mode element is the one with type "all", and it reads as 0xFFFF,
  // all 16 bits set.
  EXPECT_EQ(field(data->pPrintColorModes[1].type), 0xFFFF);
  ASSERT_EQ(field(color.borderlessCount), 1u);
  const borderlessPrint& off = color.pBorderless[0];
  EXPECT_EQ(field(off.purposes), 3);
  ASSERT_EQ(field(off.purposeCount), 2u);
  const printPurpose& photo = off.pPurposes[0];
  // The quality numbers become bits: the list "1,3" gives 1 for number 1 and 4 for number 3, so
  // the mask is 5.
  EXPECT_EQ(field(photo.qualities), 1 | 4);
  ASSERT_EQ(field(photo.qualityCount), 2u);
  EXPECT_EQ(field(photo.pQualities[0].type), 1);
  EXPECT_EQ(field(photo.pQualities[0].resolutions), 3);
  EXPECT_EQ(field(photo.pQualities[0].defaultResolution), 2);
  EXPECT_STREQ(photo.pQualities[0].pOutputIcc, "Glossy_Speed.icc");
  const printPurpose& proof = off.pPurposes[1];
  EXPECT_EQ(field(proof.type), 2) << "a purpose without qualities keeps its type";
  EXPECT_EQ(field(proof.qualityCount), 0u);
  // With no qualities the array pointer is null as well, in step with the count of 0.
  EXPECT_EQ(field(proof.pQualities), nullptr);
  EXPECT_EQ(media.ReleaseHmiData(data), 0u);
}

// Each row changes one text of the fixture and lists the result, the category and two counts. 270
// is 256 + 14, so its low 8 bits are 14. "a,,b" gives three bins, the middle one empty, and an
// empty list still gives one. A missing format version is no error: the call returns 0 with a
// zeroed record, so a result of 0 does not promise any content.
TEST_F(HmiFile, BasicReaderTableOfDocuments) {
  struct Case {
    const char* what;
    std::string from, to;
    unsigned result;
    uint8_t category;
    uint32_t bins;
    uint32_t modes;
  };
  const Case cases[] = {
      {"category 270 keeps its low 8 bits", "<medium_category>14<", "<medium_category>270<", 0, 14, 3, 2},
      {"category 1a", "<medium_category>14<", "<medium_category>1a<", 8, 0, 0, 0},
      {"no format version: an all-zero record", "<format_version>2.00</format_version>", "", 0, 0, 0, 0},
      {"no colour-mode list: no colour modes",
       "<availableprintcolormode default=\"color\">color,monochrome</availableprintcolormode>", "", 0, 14, 3,
       0},
      {"a, two commas and b", "roll1,roll2,cutsheet<", "a,,b<", 0, 14, 3, 2},
      {"an empty bin list is one empty id", "roll1,roll2,cutsheet<", "<", 0, 14, 1, 2},
      {"a colour mode without type stays zero", "<printcolormode type=\"color\">", "<printcolormode>", 0, 14,
       3, 2},
      {"entity declarations are refused", "<medium>", "<!DOCTYPE medium [<!ENTITY e \"x\">]><medium>", 8, 0,
       0, 0},
  };
  for (const Case& c : cases) {
    const fs::path file = variant(c.from, c.to);
    hmiData* data = nullptr;
    ASSERT_EQ(media.ReadHmiFile(file.c_str(), &data), c.result) << c.what;
    // A refused document hands out no record, so there is nothing to release.
    if (c.result != 0) {
      EXPECT_EQ(field(data), nullptr) << c.what;
      continue;
    }
    EXPECT_EQ(field(data->mediumCategory), c.category) << c.what;
    EXPECT_EQ(field(data->inputBinIdCount), c.bins) << c.what;
    EXPECT_EQ(field(data->printColorModeCount), c.modes) << c.what;
    // The extra checks are picked by the wording of the case. Changing that text in the table
    // without changing it here drops the check without any failure.
    if (std::string(c.what) == "a, two commas and b") {
      EXPECT_STREQ(data->ppInputBinIds[1], "");
    }
    if (std::string(c.what).starts_with("a colour mode without type")) {
      // The element without a type keeps its place as a zeroed entry, so the count stays 2 and the
      // next element is still entry 1.
      EXPECT_EQ(field(data->pPrintColorModes[0].borderlessCount), 0u);
      EXPECT_EQ(field(data->pPrintColorModes[1].type), 0xFFFF) << "the reading went on";
    }
    media.ReleaseHmiData(data);
  }
  EXPECT_EQ(media.ReadHmiFile(nullptr, nullptr), 6u);
}

TEST_F(HmiFile, ReleaseRefusesATreeWhoseCountsDisagree) {
  auto* data = new hmiData();
  data->printColorModeCount = 2;
  // A count of 2 with a null array is refused, and the record stays with the caller: the next
  // lines correct the count and release the same record.
  EXPECT_EQ(media.ReleaseHmiData(data), 8u);
  data->printColorModeCount = 0;
  EXPECT_EQ(media.ReleaseHmiData(data), 0u);
  EXPECT_EQ(media.ReleaseHmiData(nullptr), 6u);
}

TEST_F(HmiFile, WritingMonochromeClonesTheAllTemplate) {
  hmiData* data = nullptr;
  ASSERT_EQ(media.ReadHmiFile(hmi.c_str(), &data), 0u);
  printColorMode* original = data->pPrintColorModes;
  const uint32_t originalCount = data->printColorModeCount;
  // Both entries are shallow copies of the colour entry and share its borderless tree; only the
  // type of the second differs, 2 for monochrome. The array lives on the stack, so the record may
  // only borrow it for the write.
  printColorMode modes[2] = {original[0], original[0]};
  modes[1].type = 2;
  data->pPrintColorModes = modes;
  data->printColorModeCount = 2;
  // A single digit, to show that the category is written with two: 7 becomes "07".
  data->mediumCategory = 7;
  ASSERT_EQ(media.WriteHmiFile(hmi.c_str(), data), 0u);
  // The record gets its own array and count back before the release, which would otherwise be
  // handed the stack array and reach the shared tree twice.
  data->pPrintColorModes = original;
  data->printColorModeCount = originalCount;
  media.ReleaseHmiData(data);

  const std::string text = readBytes(hmi);
  EXPECT_NE(text.find("<medium_category>07</medium_category>"), std::string::npos);
  const size_t mono = text.find("<printcolormode type=\"monochrome\">");
  ASSERT_NE(mono, std::string::npos) << text;
  EXPECT_LT(text.find("<printcolormode type=\"color\">"), mono) << "rebuilt in entry order";
  // Cuts out the monochrome element alone, so that a "from-all" elsewhere in the file cannot
  // satisfy the check.
  const size_t end = text.find("</printcolormode>", mono);
  EXPECT_NE(text.substr(mono, end - mono).find("from-all"), std::string::npos)
      << "cloned from the all template";
  EXPECT_EQ(text.find("type=\"all\""), std::string::npos) << "the templates went";

  // Reads the written file back: the second mode is now type 2 where the fixture had 0xFFFF, and
  // its first purpose still has both qualities.
  ASSERT_EQ(media.ReadHmiFile(hmi.c_str(), &data), 0u);
  ASSERT_EQ(field(data->printColorModeCount), 2u);
  EXPECT_EQ(field(data->pPrintColorModes[1].type), 2);
  EXPECT_EQ(field(data->pPrintColorModes[1].pBorderless[0].pPurposes[0].qualityCount), 2u);
  media.ReleaseHmiData(data);
}

// The record is always read from the intact fixture and then written to a second file. A case
// spoils either that file, through from and to, or the record, through change; the first case
// needs both, as it takes away the "all" template and asks for a monochrome entry.
TEST_F(HmiFile, WritesThatCannotCompleteLeaveTheFileByteIdentical) {
  struct Case {
    const char* what;
    std::string from, to;  // the file
    // 0 leaves the record as read, 1 gives it a single monochrome entry, 2 sets the bin count to
    // 0, and 3 puts a null after the first bin id.
    int change;            // what the record gets
    unsigned result;
  };
  const Case cases[] = {
      {"only a color template for a monochrome entry", "<printcolormode type=\"all\">",
       "<printcolormode type=\"color\">", 1, 1},
      {"no input bin ids", "", "", 2, 1},
      {"a null input bin id", "", "", 3, 1},
      {"root element not medium", "medium>", "media>", 0, 8},
      {"a quality without its ICC element", "<output_icc><![CDATA[Glossy_Fine.icc]]></output_icc>", "", 0, 1},
  };
  for (const Case& c : cases) {
    hmiData* data = nullptr;
    ASSERT_EQ(media.ReadHmiFile(hmi.c_str(), &data), 0u);
    // Rows without a replacement use a plain copy, because variant cannot take an empty text to
    // find.
    const fs::path file =
        c.from.empty() ? writeTestFile("variant.xml", readBytes(hmi)) : variant(c.from, c.to);
    const std::string before = readBytes(file);
    printColorMode* original = data->pPrintColorModes;
    printColorMode modes[1] = {original[0]};
    char** bins = data->ppInputBinIds;
    const uint32_t binCount = data->inputBinIdCount;
    char* nullBins[2] = {bins[0], nullptr};
    if (c.change == 1) {
      modes[0].type = 2;
      data->pPrintColorModes = modes;
      data->printColorModeCount = 1;
    } else if (c.change == 2) {
      data->inputBinIdCount = 0;
    } else if (c.change == 3) {
      data->ppInputBinIds = nullBins;
      data->inputBinIdCount = 2;
    }
    EXPECT_EQ(media.WriteHmiFile(file.c_str(), data), c.result) << c.what;
    EXPECT_EQ(readBytes(file), before) << c.what;
    // Whatever the case changed is put back, since the release checks the counts against the
    // arrays and the borrowed ones are locals. The 2 is the number of colour modes in the fixture.
    data->pPrintColorModes = original;
    data->printColorModeCount = 2;
    data->ppInputBinIds = bins;
    data->inputBinIdCount = binCount;
    media.ReleaseHmiData(data);
  }
}

TEST_F(HmiFile, TheDefaultResolutionPathStaysInsideTheQualityElement) {
  // "/@default" from a quality element is that element's own "default" attribute (the fixture's
  // second quality has one); the list's default, which the reader takes, is left alone.
  hmiData* data = nullptr;
  ASSERT_EQ(media.ReadHmiFile(hmi.c_str(), &data), 0u);
  printQuality& fine = data->pPrintColorModes[0].pBorderless[0].pPurposes[0].pQualities[1];
  ASSERT_EQ(field(fine.defaultResolution), 4);
  // 2 is the value for 600 and 4 the one for 1200. After the write the element's attribute says
  // 600 while the list's default still says 1200, so reading the file again would give 4, not the
  // 2 set here.
  fine.defaultResolution = 2;
  ASSERT_EQ(media.WriteHmiFile(hmi.c_str(), data), 0u);
  media.ReleaseHmiData(data);
  const std::string text = readBytes(hmi);
  EXPECT_NE(text.find("<printquality_rgb type=\"3\" default=\"600\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<availableresolution default=\"1200\">1200,600</availableresolution>"),
            std::string::npos)
      << "names in the map's key order";
}

// Blanks around the number are accepted; a negative number and a null text are refused with
// different codes, 1 and 6.
TEST_F(HmiFile, MediumCategoryConversion) {
  unsigned char category = 0;
  EXPECT_EQ(media.ConvertHmiMediumCategory(" 12 ", &category), 0u);
  EXPECT_EQ(category, 12);
  EXPECT_EQ(media.ConvertHmiMediumCategory("-1", &category), 1u);
  EXPECT_EQ(media.ConvertHmiMediumCategory(nullptr, &category), 6u);
}

// Unlike the basic record, this one keeps the medium category as text. The operation flags are
// read as hexadecimal: "1F" gives 0x1F, and the "10" of a quality gives 0x10.
TEST_F(HmiFile, ReadsTheExtendedRecord) {
  tagHMI_DATA_EX* data = nullptr;
  ASSERT_EQ(media.ReadHmiFileEx(hmi.c_str(), &data), 0u);
  EXPECT_EQ(field(data->version), 2u);
  EXPECT_EQ(field(data->operationFlag), 0x1Fu);
  EXPECT_STREQ(data->pMediumCategory, "14");
  EXPECT_EQ(field(data->printAreaFirst), 10u);
  EXPECT_EQ(field(data->printAreaSecond), 20u);
  EXPECT_EQ(field(data->printAreaThird), 30u);
  EXPECT_EQ(field(data->printAreaFourth), 40u);
  // Pins the layout of the record: printAreaSecond has to stay 96 bytes from the start, so a field
  // added or resized before it fails here.
  EXPECT_EQ(reinterpret_cast<const char*>(data) + 96, reinterpret_cast<const char*>(&data->printAreaSecond));
  EXPECT_EQ(field(data->unsupportedPaperSizes.count), 2u);
  EXPECT_STREQ(data->unsupportedPaperSizes.pDefault, "A4");
  EXPECT_EQ(field(data->recommendedPaperSizes25mm.count), 0u) << "unconstrained";
  ASSERT_EQ(field(data->blackInkTypes.count), 2u);
  // Compares addresses, not texts: the default points into the list and is no copy of its own.
  // "mbk" in the document finds the entry "MBk".
  EXPECT_EQ(field(data->blackInkTypes.pDefault), data->blackInkTypes.ppStrings[1])
      << "default matched ignoring case";
  EXPECT_EQ(field(data->defaultPrintColorMode), 1);
  ASSERT_EQ(field(data->printColorModeCount), 2u);
  const tagPRINT_PURPOSE_EX& photo = data->pPrintColorModes[0].pEntries[0].pEntries[0];
  EXPECT_EQ(field(photo.operationFlag), 2u);
  EXPECT_EQ(field(photo.cartridges.count), 1u);
  EXPECT_EQ(field(photo.appPostcardMedia.count), 0u);
  EXPECT_EQ(field(photo.rgb.qualities), 5);
  EXPECT_EQ(field(photo.rgb.defaultQuality), 4);
  ASSERT_EQ(field(photo.rgb.count), 2u);
  EXPECT_EQ(field(photo.index.count), 0u);
  const tagPRINT_QUALITY_EX& speed = photo.rgb.pEntries[0];
  EXPECT_EQ(field(speed.operationFlag), 0x10u);
  EXPECT_EQ(field(speed.bit), 3);
  EXPECT_EQ(field(speed.clearCoats), 0);
  // The id and the position text share one buffer, each ended by a NUL: 2 + 1 + 4 + 1 = 8 bytes
  // for "F1" and "left". The explicit lengths are needed because a plain C string comparison would
  // stop after "F1".
  EXPECT_EQ(std::string(speed.pAppFilterId, 8), std::string("F1\0left\0\0", 8));
  const tagPRINT_QUALITY_EX& fine = photo.rgb.pEntries[1];
  EXPECT_EQ(field(fine.clearCoats), 3);
  EXPECT_EQ(field(fine.defaultClearCoat), 2);
  EXPECT_EQ(field(fine.clearCoatCount), 2u);
  // A quality without a filter still has a buffer, with both texts empty and the closing NUL, so a
  // reader can step through it in the same way.
  EXPECT_EQ(std::string(fine.pAppFilterId, 3), std::string("\0\0\0", 3));
  EXPECT_EQ(media.ReleaseHmiDataEx(data), 0u);
  // Null is accepted here with 0, while ReleaseHmiData answers null with 6.
  EXPECT_EQ(media.ReleaseHmiDataEx(nullptr), 0u);
}

// Leaving out the black ink types is allowed, but leaving out the unsupported paper sizes or a
// quality's operation flag refuses the whole file. So does a quality list that names fewer
// qualities than there are elements: with "1" listed, the element of type 3 is one too many.
TEST_F(HmiFile, ExtendedReaderTableOfDocuments) {
  struct Case {
    const char* what;
    std::string from, to;
    unsigned result;
  };
  const Case cases[] = {
      {"print area unconstrained, capital U", "<printarea>10,20,30,40<", "<printarea>Unconstrained<", 0},
      {"three print-area numbers", "<printarea>10,20,30,40<", "<printarea>10,20,30<", 8},
      {"no black ink types", "<bk_ink_type default=\"mbk\">PBk,MBk</bk_ink_type>", "", 0},
      {"no unsupported paper sizes", "<unsupported_papersize default=\"A4\">A3,A4</unsupported_papersize>",
       "", 8},
      {"input bins unconstrained is one field", "roll1,roll2,cutsheet<", "unconstrained<", 0},
      {"a default found nowhere", "default=\"roll1\"", "default=\"w\"", 0},
      {"more qualities than listed", "default=\"3\">1,3<", "default=\"3\">1<", 8},
      {"operation flag not hexadecimal", "<operationflag>1F<", "<operationflag>1G<", 8},
      {"a quality without operation flag", "<operationflag>10</operationflag>", "", 8},
  };
  for (const Case& c : cases) {
    tagHMI_DATA_EX* data = nullptr;
    EXPECT_EQ(media.ReadHmiFileEx(variant(c.from, c.to).c_str(), &data), c.result) << c.what;
    if (c.result != 0) {
      EXPECT_EQ(field(data), nullptr) << c.what;
      continue;
    }
    ASSERT_NE(field(data), nullptr) << c.what;
    if (std::string(c.what).starts_with("print area")) {
      // "Unconstrained" is accepted in place of the four numbers, whatever its capitals, and
      // leaves the area at 0.
      EXPECT_EQ(field(data->printAreaFirst), 0u);
    }
    if (std::string(c.what).starts_with("no black")) {
      EXPECT_EQ(field(data->blackInkTypes.ppStrings), nullptr);
    }
    if (std::string(c.what).starts_with("input bins")) {
      // For input bins the word has no special meaning: it is taken as the one id in the list.
      ASSERT_EQ(field(data->inputBinIds.count), 1u);
      EXPECT_STREQ(data->inputBinIds.ppStrings[0], "unconstrained");
    }
    if (std::string(c.what).starts_with("a default found")) {
      // A default that matches no entry leaves the pointer null and does not fail the read, so
      // callers have to check it.
      EXPECT_EQ(field(data->inputBinIds.pDefault), nullptr);
    }
    media.ReleaseHmiDataEx(data);
  }
}

// Each setting has to name one offered choice. Number 3 is the default quality of the first row
// and comes back as its bit, 4. Asking for colour and monochrome at once (3) gives 10, as does a
// purpose that is not there; a default that is present but empty gives 11. In the last row 0x10001
// is cut to its low 16 bits, which is 1 again.
TEST_F(HmiFile, DefaultPrintQualityFollowsTheTree) {
  struct Case {
    const char* what;
    unsigned color, borderless, purpose;
    unsigned result, quality;
  };
  const Case cases[] = {
      {"color, OFF, photo: default 3", 1, 1, 1, 0, 4},
      {"color and monochrome together are not offered", 3, 1, 1, 10, 0},
      {"monochrome continues in the all element, whose default is empty", 2, 1, 1, 11, 0},
      {"a purpose that is not offered", 1, 1, 4, 10, 0},
      {"only the low 16 bits count", 0x10001, 1, 1, 0, 4},
  };
  for (const Case& c : cases) {
    // Starts at 0 for each row, and the rows that fail expect 0, so a failing call must not leave
    // a quality behind.
    unsigned quality = 0;
    EXPECT_EQ(media.ReadDefaultPrintQuality(hmi.c_str(), c.color, c.borderless, c.purpose, &quality),
              c.result)
        << c.what;
    EXPECT_EQ(quality, c.quality) << c.what;
  }
  unsigned quality = 0;
  const std::string missing = (velmora::test::currentTestRoot() / "none.xml").string();
  // A file that does not exist has its own code, apart from the 10 and 11 for settings that lead
  // nowhere.
  EXPECT_EQ(media.ReadDefaultPrintQuality(missing.c_str(), 1, 1, 1, &quality), 3001u);
  EXPECT_EQ(media.ReadDefaultPrintQuality(hmi.c_str(), 1, 1, 1, nullptr), 6u);
}

}  // namespace
}  // namespace velmora::pipsmedia::test
