// The MIT exports of the plug-in: items selected by mask, forms, stand-ins, panel names, word 1,
// the feed-adjustment block and writing back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "pipsMedia/media_test_support.h"

namespace velmora::pipsmedia::test {
namespace {

// Drives the MIT exports with a fixture pair of map and binary file, and with small pairs built on
// the spot. A two-word mask runs through all of it: the caller sets the bits it wants, and the
// call hands back the bits it could serve. A call can therefore return 0 and still have skipped an
// item, so the tests check the mask next to the result. The fixture holds one record at a time and
// releases it before the next read or at the end of the test.
constexpr unsigned long kBit(unsigned n) { return 1ul << n; }
constexpr unsigned long kAllWord0 = ~0ul;

class MitFile : public testing::Test {
 protected:
  void SetUp() override {
    // If this fails the test body is skipped but TearDown still runs; the record is null by then,
    // so nothing is released.
    ASSERT_TRUE(media.complete) << media.missing;
    map = copyFixture("mit_map.xml");
    mit = copyFixture("MIT.bin");
  }
  void TearDown() override {
    if (record) media.ReleaseMitData(record);
  }
  int read(const fs::path& mitPath, const fs::path& mapPath, unsigned long word0, unsigned long word1 = 0) {
    if (record) media.ReleaseMitData(record);
    // Cleared before the call so that a failed read leaves null here, and neither TearDown nor the
    // next read releases the old record a second time.
    record = nullptr;
    // The mask is both input and output, so it is set anew for each read; otherwise the bits
    // reported last time would become the next request.
    mask[0] = word0;
    mask[1] = word1;
    return media.ReadMitFile(mitPath.c_str(), mapPath.c_str(), &record, mask);
  }

  MediaPlugin& media = plugin();
  fs::path map, mit;
  mitData* record = nullptr;
  unsigned long mask[2] = {};
};

TEST_F(MitFile, ReadsTheFixtureInItsForms) {
  // Asks for all bits in both words, so whatever is reported back depends on what the map and the
  // file hold.
  ASSERT_EQ(read(mit, map, kAllWord0, ~0ul), 0);
  EXPECT_STREQ(record->pGuid, "0F3A6C2E-1B7D-4E59-A8C1-5D2E9B7F4A10");
  EXPECT_STREQ(record->pParentGuid, "") << "missing texts are empty, never null";
  EXPECT_STREQ(record->pUseDbk, "MBk");
  EXPECT_EQ(field(record->customYn), 1);
  EXPECT_EQ(field(record->thickness), 250);
  EXPECT_EQ(field(record->weight), 180);
  // The bytes FE FF are 0xFFFE in little-endian order. Widened to 32 bits without a sign that is
  // 65534; kept in 16 bits, as in slantLevel below, it is 65534 - 65536 = -2.
  EXPECT_EQ(field(record->dryBand), 65534) << "two bytes FE FF as a signed 32-bit value";
  EXPECT_EQ(field(record->slantLevel), -2) << "two bytes FE FF as a signed 16-bit value";
  EXPECT_EQ(field(record->dutyPrintUser), -5);
  EXPECT_EQ(field(record->calibrationYear), 2026);
  EXPECT_EQ(field(record->pageDelay), 30) << "from the stand-in MIT_PROCESS_DRY_PAGE";
  EXPECT_EQ(field(record->mediaLength), 50000u);
  EXPECT_EQ(field(record->escapeFlag), -1);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(field(record->feedAdjust[i]), i + 1);
  // The fixture fills 24 bytes of the block; the byte after them must be zero.
  EXPECT_EQ(field(record->feedAdjust[24]), 0);
  ASSERT_EQ(field(record->panelNames.count), 2u);
  EXPECT_STREQ(record->panelNames.names[0].language, "EN");
  EXPECT_STREQ(record->panelNames.names[0].name, "Glossy Photo");
  EXPECT_STREQ(record->panelNames.names[1].language, "JP");
  EXPECT_STREQ(record->panelNames.names[1].name, "\xE5\x85\x89\xE6\xB2\xA2\xE7\xB4\x99");
  EXPECT_EQ(field(record->panelNames.format_version), nullptr);

  // Bit 63 is in the set because it switches on the second word, whose own bits are checked
  // separately.
  const unsigned long expected0 = kBit(0) | kBit(1) | kBit(4) | kBit(30) | kBit(32) | kBit(33) | kBit(34) |
                                  kBit(35) | kBit(36) | kBit(39) | kBit(46) | kBit(49) | kBit(63);
  EXPECT_EQ(mask[0], expected0) << "only the bits of items that were read";
  EXPECT_EQ(mask[1], kBit(0) | kBit(5));
}

TEST_F(MitFile, MaskSelectsAndReportsOnlyWhatWasAsked) {
  ASSERT_EQ(read(mit, map, kBit(35) | kBit(20) | kBit(3)), 0);
  EXPECT_EQ(mask[0], kBit(35)) << "a missing item and a bit without an item stay clear";
  EXPECT_EQ(field(record->thickness), 250);
  EXPECT_EQ(field(record->weight), 0) << "not asked";
  EXPECT_STREQ(record->pGuid, "");
  EXPECT_EQ(field(record->panelNames.count), 0u);

  mask[1] = 0x1234;
  // With bit 63 set and an empty second word the call succeeds, and bit 63 is still reported.
  ASSERT_EQ(read(mit, map, kBit(63), 0), 0);
  EXPECT_EQ(mask[0], kBit(63));
  EXPECT_EQ(mask[1], 0u);
  mask[1] = 0x1234;
  // Without bit 63 the second word is ignored even though it asks for everything.
  ASSERT_EQ(read(mit, map, kBit(35), ~0ul), 0);
  EXPECT_EQ(field(record->mediaLength), 0u) << "word 1 only with bit 63";

  EXPECT_EQ(read(mit, map, 0, ~0ul), 6) << "word 1 cannot be asked alone";
  EXPECT_EQ(media.ReadMitFile(nullptr, map.c_str(), &record, mask), 6);
  EXPECT_EQ(media.ReleaseMitData(nullptr), 6);
}

TEST_F(MitFile, FailuresGiveTheirCodesAndClearTheMaskOnlyForTheFile) {
  // The last field tells two kinds of failure apart: the mask keeps the request when the file
  // cannot be opened or the map is unusable, and is emptied when the items cannot be read from the
  // file.
  struct Case {
    const char* what;
    fs::path mitPath;
    fs::path mapPath;
    int expected;
    unsigned long maskAfter;
  };
  const fs::path noFile = velmora::test::currentTestRoot() / "none.bin";
  const fs::path badMap = writeTestFile("bad_map.xml", "<mit/>");
  const fs::path notXml = writeTestFile("not_xml.xml", "<mit");
  // The first 100 bytes open normally, but the map still places items beyond them. The code is
  // 3002 as for a file that is absent, and only the mask differs.
  const fs::path shortMit = writeTestFile("short.bin", readBytes(mit).substr(0, 100));
  const fs::path fifo = velmora::test::currentTestRoot() / "fifo.bin";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Reset by alarm(0) after the loop, so that later tests in the same process are not ended by it.
  alarm(20);  // a wait on the FIFO ends the run instead of hanging it
  const Case cases[] = {
      {"no MIT file", noFile, map, 3002, kAllWord0},
      {"a FIFO at the MIT path", fifo, map, 3002, kAllWord0},
      {"map without items", mit, badMap, 8, kAllWord0},
      {"map not XML", mit, notXml, 3001, kAllWord0},
      {"items past the file", shortMit, map, 3002, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.mitPath, c.mapPath, kAllWord0), c.expected) << c.what;
    EXPECT_EQ(field(record), nullptr) << c.what;
    EXPECT_EQ(mask[0], c.maskAfter) << c.what;
  }
  alarm(0);
}

TEST_F(MitFile, PanelNameLanguagesMustFitTheirField) {
  const std::string prefix = "MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_";
  struct Case {
    const char* what;
    std::string id;
    int expected;
  };
  // The language is whatever follows the prefix in the id. Seven characters and a terminator take
  // eight bytes, so "ABCDEFG" passes and "ABCDEFGH" does not.
  const Case cases[] = {{"seven characters", prefix + "ABCDEFG", 0},
                        {"eight characters", prefix + "ABCDEFGH", 1},
                        {"no language", prefix, 1}};
  for (const Case& c : cases) {
    const MitFiles files = writeMit("panel", {{c.id, "string", "char", 8, "name", "UTF-8"},
                                              {"MIT_MEDIA_THICKNESS", "integer", "short", 2, le(7, 2)}});
    EXPECT_EQ(read(files.mit, files.map, kBit(4) | kBit(35)), c.expected) << c.what;
    // A bad language fails the whole read: the bit of the valid thickness item is cleared as well,
    // not just that of the panel names.
    EXPECT_EQ(mask[0], c.expected == 0 ? kBit(4) | kBit(35) : 0ul) << c.what;
  }
  const MitFiles none = writeMit("none", {{"MIT_MEDIA_THICKNESS", "integer", "short", 2, le(7, 2)}});
  ASSERT_EQ(read(none.mit, none.map, kBit(4)), 0);
  EXPECT_EQ(mask[0], kBit(4)) << "no panel names is an empty list";
  EXPECT_EQ(field(record->panelNames.count), 0u);
}

// The 20 line-feed items, each `size` bytes holding the value `i + 1`.
std::vector<MitItem> lineFeedItems(uint32_t size, uint32_t lastSize) {
  const char* names[] = {"MIT_MECHA_DEF_LF_MIDDLE_ROLL",          "MIT_MECHA_DEF_LF_SMALL_ROLL",
                         "MIT_MECHA_DEF_LF_SMALLER_ROLL",         "MIT_MECHA_DEF_LF_LOWPASS_LARGE_CUT",
                         "MIT_MECHA_DEF_LF_LOWPASS_MIDDLE_CUT",   "MIT_MECHA_DEF_LF_LOWPASS_SMALL_CUT",
                         "MIT_MECHA_DEF_LF_LOWPASS_SMALLER_CUT",  "MIT_MECHA_DEF_LF_STANDARD_LARGE_CUT",
                         "MIT_MECHA_DEF_LF_STANDARD_MIDDLE_CUT",  "MIT_MECHA_DEF_LF_STANDARD_SMALL_CUT",
                         "MIT_MECHA_DEF_LF_STANDARD_SMALLER_CUT", "MIT_MECHA_DEF_LF_HIGHPASS_LARGE_CUT",
                         "MIT_MECHA_DEF_LF_HIGHPASS_MIDDLE_CUT",  "MIT_MECHA_DEF_LF_HIGHPASS_SMALL_CUT",
                         "MIT_MECHA_DEF_LF_HIGHPASS_SMALLER_CUT", "MIT_MECHA_BF_DEF_LF_ROLL",
                         "MIT_MECHA_BF_DEF_LF_A_LARGE_CUT",       "MIT_MECHA_BF_DEF_LF_A_MIDDLE_CUT",
                         "MIT_MECHA_BF_DEF_LF_A_SMALL_CUT",       "MIT_MECHA_BF_DEF_LF_A_SMALLER_CUT"};
  std::vector<MitItem> items;
  for (size_t i = 0; i < 20; ++i) {
    // The last item alone gets its own size, so that a single odd item can follow 19 good ones.
    const uint32_t itemSize = i == 19 ? lastSize : size;
    // le() takes a 64-bit value, so its width stops at 8. For a 9-byte item the ninth byte is the
    // zero padding that writeMit adds.
    items.push_back({names[i], "integer", "long", itemSize, le(i + 1, itemSize < 8 ? itemSize : 8)});
  }
  return items;
}

TEST_F(MitFile, FeedAdjustmentComesFromTheBlockThePayloadOrTheLineFeedItems) {
  // An empty block in a row means that just the mask bit is checked, since zero bytes are
  // compared.
  struct Case {
    const char* what;
    std::vector<MitItem> items;
    std::string tail;
    bool read;
    std::string block;  // the block's first bytes
  };
  // Both lists hold the block item beside a full set of line-feed items, so the expected bytes
  // show which source won: "ABCDEF" for the block item, 1 and 2 as four-byte numbers for the
  // line-feed items.
  std::vector<MitItem> withAll = lineFeedItems(4, 4);
  withAll.push_back({"MIT_ENGINE_FEEDADJ_ALL", "integer", "char", 6, "ABCDEF"});
  std::vector<MitItem> oversizedAll = lineFeedItems(4, 4);
  // One byte more than the 360 that the block holds.
  oversizedAll.push_back({"MIT_ENGINE_FEEDADJ_ALL", "integer", "char", 361, "ABC"});
  std::string lf;
  // Twenty values of two bytes each, 40 bytes in all, packed without gaps: 01 00 02 00 and so on.
  for (int i = 0; i < 20; ++i) lf += le(i + 1, 2);
  // For the payload rows the item MIT_MECHA_DEF_LF holds a length, and the payload itself is the
  // tail behind the items. In the row with the 9-byte item the first 19 items are valid, yet the
  // block must stay zero, so nothing is left half copied.
  const Case cases[] = {
      {"the block item", withAll, "", true, "ABCDEF"},
      {"a block item over 360 bytes falls to the line-feed items", oversizedAll, "", true,
       le(1, 4) + le(2, 4)},
      {"the line-feed items packed by their size", lineFeedItems(2, 2), "", true, lf},
      // Items of at most 8 bytes never sum over the block; a larger one is refused before copying.
      {"a line-feed item over 8 bytes", lineFeedItems(4, 9), "", false, std::string(8, '\0')},
      {"the payload over 360 bytes",
       {{"MIT_MECHA_DEF_LF", "integer", "long", 4, le(361, 4)}},
       std::string(361, 'x'),
       false,
       std::string(4, '\0')},
      {"the payload past the file",
       {{"MIT_MECHA_DEF_LF", "integer", "long", 4, le(100, 4)}},
       "abc",
       false,
       ""},
  };
  for (const Case& c : cases) {
    const MitFiles files = writeMit("feed", c.items, c.tail);
    // The read succeeds even when the feed adjustment cannot be had; the cleared bit 34 is the
    // sole sign of it.
    ASSERT_EQ(read(files.mit, files.map, kBit(34)), 0) << c.what;
    EXPECT_EQ((mask[0] & kBit(34)) != 0, c.read) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->feedAdjust), c.block.size()), c.block)
        << c.what;
  }
}

TEST_F(MitFile, WritingBackUnchangedIsByteIdenticalAndChangesReadBack) {
  const std::string original = readBytes(mit);
  ASSERT_EQ(read(mit, map, kAllWord0, ~0ul), 0);
  // A separate mask for writing, because the call changes it and the one from the read is needed
  // for the comparison.
  unsigned long writeMask[2] = {kAllWord0, ~0ul};
  ASSERT_EQ(media.WriteMitFile(mit.c_str(), map.c_str(), record, writeMask), 0);
  EXPECT_EQ(readBytes(mit), original);
  EXPECT_EQ(writeMask[0], mask[0]) << "written: what the map has";
  EXPECT_EQ(writeMask[1], mask[1]);

  record->thickness = 321;
  record->pageDelay = 45;
  record->dryBand = -3;
  record->mediaLength = 7;
  record->feedAdjust[0] = 0xAA;
  // Overwritten in place, which works because "Matte" is shorter than the "Glossy Photo" it
  // replaces.
  std::strcpy(record->panelNames.names[0].name, "Matte");
  // The text is replaced with strdup because the record owns it and the plug-in releases it
  // together with the record.
  free(record->pGuid);
  record->pGuid = strdup("NEW-GUID");
  // Bit 36, the weight, is left out on purpose; the last check of this test relies on it.
  writeMask[0] = kBit(0) | kBit(4) | kBit(33) | kBit(34) | kBit(35) | kBit(46) | kBit(63);
  writeMask[1] = kBit(0);
  ASSERT_EQ(media.WriteMitFile(mit.c_str(), map.c_str(), record, writeMask), 0);
  EXPECT_EQ(writeMask[0], kBit(0) | kBit(4) | kBit(33) | kBit(34) | kBit(35) | kBit(46) | kBit(63));
  EXPECT_EQ(readBytes(mit).size(), original.size()) << "written back at the same length";

  // Reads from disk into a new record, so the checks below see the stored bytes and not the values
  // set in memory.
  ASSERT_EQ(read(mit, map, kAllWord0, ~0ul), 0);
  EXPECT_EQ(field(record->thickness), 321);
  EXPECT_EQ(field(record->pageDelay), 45) << "through the stand-in";
  EXPECT_EQ(field(record->dryBand), 65533) << "the low two bytes of -3, read back unsigned-first";
  EXPECT_EQ(field(record->mediaLength), 7u);
  EXPECT_EQ(field(record->feedAdjust[0]), 0xAA);
  EXPECT_EQ(field(record->feedAdjust[1]), 2);
  EXPECT_STREQ(record->pGuid, "NEW-GUID");
  EXPECT_STREQ(record->panelNames.names[0].name, "Matte");
  EXPECT_EQ(field(record->weight), 180) << "not asked, not written";
}

TEST_F(MitFile, WritesThatDoNotFitLeaveTheirBitClear) {
  // Gives a complete record to start from, in which two texts are then spoiled: one too long for
  // its item and one null.
  ASSERT_EQ(read(mit, map, kAllWord0, ~0ul), 0);
  free(record->pUseDbk);
  record->pUseDbk = strdup("far too long for eight bytes");
  // Kept aside so that the text can be put back before the record is released; otherwise it would
  // leak.
  char* guid = record->pGuid;
  record->pGuid = nullptr;
  unsigned long writeMask[2] = {kBit(0) | kBit(30) | kBit(36), 0};
  EXPECT_EQ(media.WriteMitFile(mit.c_str(), map.c_str(), record, writeMask), 0);
  // The weight is written although two other items are refused, and the call still returns 0. A
  // caller has to compare the masks to notice the loss.
  EXPECT_EQ(writeMask[0], kBit(36));
  record->pGuid = guid;

  // A block item over 360 bytes is refused on writing: the block would be read past its end.
  std::vector<MitItem> items{{"MIT_ENGINE_FEEDADJ_ALL", "integer", "char", 400, "x"}};
  const MitFiles files = writeMit("big", items);
  const std::string before = readBytes(files.mit);
  writeMask[0] = kBit(34);
  EXPECT_EQ(media.WriteMitFile(files.mit.c_str(), files.map.c_str(), record, writeMask), 0);
  EXPECT_EQ(writeMask[0], 0u);
  // A refused item leaves the file's bytes untouched, the old contents of that item included.
  EXPECT_EQ(readBytes(files.mit), before);
}

}  // namespace
}  // namespace velmora::pipsmedia::test
