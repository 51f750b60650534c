// The HMN exports: the three readers, the two editors and the language table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pipsMedia/media_test_support.h"

namespace velmora::pipsmedia::test {
namespace {

// Each test edits or reads its own copy of the HMN.xml fixture, while media refers to the plugin
// object that plugin() hands out.
class HmnFile : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so an incomplete plugin is
    // reported by what it misses instead of being called.
    ASSERT_TRUE(media.complete) << media.missing;
    hmn = copyFixture("HMN.xml");
  }

  // The names of all three readers, as "CODE=name" lines in their order.
  struct Names {
    std::string one, two, all;
    // The results start at -1 so that a value no reader has set cannot pass for the 0 of success.
    int results[3] = {-1, -1, -1};
  };
  // Runs the three readers over one file and flattens their different records into text that can
  // be compared. Names are copied into strings before the matching release function takes the
  // record back. A reader that leaves its pointer null contributes an empty string, which later
  // counts as no entries.
  Names readAll(const fs::path& path) {
    Names names;
    hmnData* one = nullptr;
    names.results[0] = media.ReadHmnFile(path.c_str(), &one);
    if (one) {
      // This record has a slot per known language instead of a list, so the names are fetched flag
      // by flag. The lines come out in table order, whatever the order in the document, and a code
      // outside the table cannot appear.
      for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) {
        char* name = nullptr;
        if (media.GetMediaName(one, static_cast<unsigned>((*media.hmnLanguageTable)[row].flag), &name) &&
            name) {
          names.one += std::string((*media.hmnLanguageTable)[row].code) + "=" + name + "\n";
        }
      }
      media.ReleaseHmnData(one);
    }
    hmnData2* two = nullptr;
    names.results[1] = media.ReadHmnFile2(path.c_str(), &two);
    if (two) {
      for (uint64_t i = 0; i < two->count; ++i) {
        names.two += std::string(two->entries[i].language) + "=" + two->entries[i].name + "\n";
      }
      media.ReleaseHmnData2(two);
    }
    sMediaNames* all = nullptr;
    names.results[2] = media.pmdReadMediaNames(path.c_str(), &all);
    if (all) {
      for (uint64_t i = 0; i < all->count; ++i) {
        names.all += std::string(all->names[i].language) + "=" + all->names[i].name + "\n";
      }
      media.pmdReleaseMediaNames(all);
    }
    return names;
  }

  MediaPlugin& media = plugin();
  fs::path hmn;
};

TEST_F(HmnFile, ShortNamesWinInAllThreeReaders) {
  const Names names = readAll(hmn);
  EXPECT_EQ(names.results[0], 0);
  EXPECT_EQ(names.results[1], 0);
  EXPECT_EQ(names.results[2], 0);
  // The name is six characters of three UTF-8 bytes, spelled as escapes so that the expectation
  // does not depend on the encoding of the source.
  const std::string jp = "JP=\xE5\x85\x89\xE6\xB2\xA2\xE5\x86\x99\xE7\x9C\x9F\xE7\x94\xA8\xE7\xB4\x99\n";
  EXPECT_EQ(names.one, jp + "EN=Glossy\nFR=Papier photo brillant\n") << "an unknown code has no slot";
  EXPECT_EQ(names.two, jp + "EN=Glossy\nFR=Papier photo brillant\nXX=Unknown language\n");
  EXPECT_EQ(names.all, names.two);

  hmnData2* two = nullptr;
  ASSERT_EQ(media.ReadHmnFile2(hmn.c_str(), &two), 0);
  EXPECT_STREQ(two->format_version, "1.10");
  media.ReleaseHmnData2(two);
  hmnData* one = nullptr;
  ASSERT_EQ(media.ReadHmnFile(hmn.c_str(), &one), 0);
  EXPECT_STREQ(one->format_version, "1.10");
  // The pointer starts as a non-null dummy, so the null check below proves that a failed lookup
  // overwrites it. The flag 0x3 joins the bits of JP (1) and EN (2) and therefore equals no single
  // row.
  char* name = reinterpret_cast<char*>(1);
  EXPECT_FALSE(media.GetMediaName(one, 0x3, &name));
  EXPECT_EQ(name, nullptr);
  media.ReleaseHmnData(one);
}

TEST_F(HmnFile, ReadersTableOfDocuments) {
  auto item = [](const std::string& code, const std::string& name) {
    return "<medianame_item language=\"" + code + "\">" + name + "</medianame_item>";
  };
  std::string many;
  // The codes run from L0 to L32, one item more than ReadHmnFile2 returns: it stops at 32 and
  // still reports 0, while pmdReadMediaNames lists all 33.
  for (int i = 0; i < 33; ++i) many += item("L" + std::to_string(i), "n" + std::to_string(i));
  struct Case {
    const char* what;
    std::string body;
    int results[3];
    size_t entries[2];  // ReadHmnFile2, pmdReadMediaNames
  };
  // The readers differ on purpose here. Without items the first two return 8, but
  // pmdReadMediaNames succeeds with an empty list. An eight-character code fails both list
  // readers, while ReadHmnFile, which has no list of codes to fill, still returns 0.
  const Case cases[] = {
      {"no short names", item("EN", "Plain"), {0, 0, 0}, {1, 1}},
      {"no items", "<format_version>1</format_version>", {8, 8, 0}, {0, 0}},
      {"33 items", many, {0, 0, 0}, {32, 33}},
      {"two JP items", item("JP", "first") + item("JP", "second"), {0, 0, 0}, {2, 2}},
      {"an eight-character code", item("ABCDEFGH", "x"), {0, 8, 8}, {0, 0}},
      {"a last item without language or name",
       item("EN", "Kept") + "<medianame_item>no code</medianame_item>" + item("FR", ""),
       {0, 0, 0},
       {3, 3}},
      {"not XML", "<medianame_item", {8, 8, 8}, {0, 0}},
      {"entity declaration", "", {8, 8, 8}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::string document = "<medianame>" + c.body + "</medianame>";
    // The declaration has to stand before the root element, so this document cannot come from the
    // body column and is built separately.
    if (std::string(c.what) == "entity declaration") {
      document = "<!DOCTYPE m [<!ENTITY e \"x\">]><medianame>" + item("EN", "&e;") + "</medianame>";
    }
    const fs::path file = writeTestFile("case.xml", document);
    const Names names = readAll(file);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(names.results[r], c.results[r]) << c.what << " reader " << r;
    // readAll ends each entry with a newline and no name in the table contains one, so counting
    // newlines counts entries.
    auto lines = [](const std::string& text) {
      return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    EXPECT_EQ(lines(names.two), c.entries[0]) << c.what;
    EXPECT_EQ(lines(names.all), c.entries[1]) << c.what;
    // Both JP items reach the list readers, hence the counts of 2, but they share one slot in the
    // hmnData record.
    if (std::string(c.what) == "two JP items") {
      EXPECT_EQ(names.one, "JP=second\n") << "the later one replaces the earlier";
    }
    if (std::string(c.what) == "a last item without language or name") {
      EXPECT_EQ(names.all, "EN=Kept\n=no code\nFR=\n") << "an empty last item keeps the others";
    }
  }
}

TEST_F(HmnFile, WriteHmnFileRewritesAskedLanguagesAndDropsTheirStaleShortNames) {
  hmnData* data = nullptr;
  ASSERT_EQ(media.ReadHmnFile(hmn.c_str(), &data), 0);
  // The record owns its names as new[] arrays: the old one is freed here and the replacement is
  // left for ReleaseHmnData. "New <EN>" needs nine bytes with its terminator.
  delete[] data->name_en;
  data->name_en = new char[10];
  std::strcpy(data->name_en, "New <EN>");
  delete[] data->name_fr;
  data->name_fr = nullptr;
  unsigned int flags = 0x2 | 0x4 | 0x8;  // EN, FR (no name in the record), DE (no item in the file)
  ASSERT_EQ(media.WriteHmnFile(hmn.c_str(), data, &flags), 0);
  // The flags go in as the languages asked for and come back as those written: 0xE in, 0x2 out.
  // Languages that could not be written do not fail the call as long as one was.
  EXPECT_EQ(flags, 0x2u);
  media.ReleaseHmnData(data);

  const Names names = readAll(hmn);
  EXPECT_NE(names.all.find("EN=New <EN>\n"), std::string::npos) << names.all;
  EXPECT_NE(names.all.find("FR=Papier photo brillant\n"), std::string::npos);
  // The angle brackets are stored raw inside a CDATA section, not as escaped entities.
  EXPECT_NE(readBytes(hmn).find("<![CDATA[New <EN>]]>"), std::string::npos);
  EXPECT_EQ(readBytes(hmn).find("medianame_item_short"), std::string::npos)
      << "the rewritten item's own short name went with the old name";

  const fs::path empty =
      writeTestFile("empty.xml", "<medianame><format_version>1</format_version></medianame>");
  const std::string before = readBytes(empty);
  // The zeroed record has no EN name and the document has no item, so nothing can be written: the
  // call returns 3003 and the file stays byte for byte the same.
  hmnData record{};
  flags = 0x2;
  EXPECT_EQ(media.WriteHmnFile(empty.c_str(), &record, &flags), 3003);
  EXPECT_EQ(readBytes(empty), before);
  EXPECT_EQ(media.WriteHmnFile(nullptr, &record, &flags), 6);
}

TEST_F(HmnFile, ModifyMediaNamesCutsShortNamesOnACharacterBoundary) {
  // 33 three-byte characters plus one: 100 bytes.
  std::string longName = "a";
  for (int i = 0; i < 33; ++i) longName += "\xE5\x85\x89";
  ASSERT_EQ(longName.size(), 100u);
  MEDIA_NAME_ELEMENT entries[2] = {};
  // The lower-case code still has to find the EN item, as the name read back below shows.
  std::strcpy(entries[0].language, "en");
  entries[0].name = longName.data();
  std::strcpy(entries[1].language, "JP");
  entries[1].name = const_cast<char*>("Matte");
  sMediaNames names{};
  names.count = 2;
  names.names = entries;
  ASSERT_EQ(media.pmdModifyMediaNames(hmn.c_str(), &names), 0);

  sMediaNames* read = nullptr;
  ASSERT_EQ(media.pmdReadMediaNames(hmn.c_str(), &read), 0);
  // Still four entries: the call changed existing items and added none. They are read in document
  // order, so JP comes first although it was passed second.
  ASSERT_EQ(field(read->count), 4u);
  EXPECT_STREQ(read->names[0].name, "Matte");
  const std::string shortName = read->names[1].name;
  // One byte plus 26 characters of three bytes makes 79; a 27th character would end at byte 82.
  EXPECT_EQ(shortName, longName.substr(0, 79)) << "79 bytes: the 80th would split a character";
  media.pmdReleaseMediaNames(read);
  EXPECT_NE(readBytes(hmn).find("<![CDATA[" + longName + "]]>"), std::string::npos) << "the full name whole";
}

TEST_F(HmnFile, ModifyMediaNamesNeverTreatsTheCodeAsAnExpression) {
  const std::string before = readBytes(hmn);
  MEDIA_NAME_ELEMENT entry{};
  // Pasted into an XPath predicate, the quote and bracket would close it and the rest would select
  // every element. Compared as plain text the code matches no item, so the result is 3003 and the
  // file is unchanged.
  std::strcpy(entry.language, "x']|//*");
  entry.name = const_cast<char*>("Injected");
  sMediaNames names{};
  names.count = 1;
  names.names = &entry;
  EXPECT_EQ(media.pmdModifyMediaNames(hmn.c_str(), &names), 3003);
  EXPECT_EQ(readBytes(hmn), before);
  EXPECT_EQ(media.pmdModifyMediaNames(hmn.c_str(), nullptr), 6);
}

TEST_F(HmnFile, LanguageTable) {
  EXPECT_EQ(media.GetLanguageID("jp"), 1u);
  EXPECT_EQ(media.GetLanguageID("ID"), 0x200000u);
  EXPECT_EQ(media.GetLanguageID("XX"), 0u);
  EXPECT_EQ(media.GetLanguageID(nullptr), 0u);
  uint64_t flags = 0;
  for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) {
    EXPECT_EQ(field((*media.hmnLanguageTable)[row].flag), uint64_t{1} << row);
    flags |= (*media.hmnLanguageTable)[row].flag;
  }
  // The flags are single bits, one per row, and 0x3FFFFF is the low 22 bits. A row added to the
  // table changes this value and needs an offset below.
  EXPECT_EQ(flags, 0x3FFFFFu);
  // Each flag reaches its own slot of the record.
  hmnData data{};
  char* slots = reinterpret_cast<char*>(&data);
  // Byte offsets of the name pointers in hmnData, listed by table row. They do not rise with the
  // row: row 3 lies at 40 and row 4 at 32. Together they cover 8 to 176 in steps of 8, so a moved
  // field or a swapped slot fails here.
  const size_t offsets[] = {8,  16,  24,  40, 32,  48,  176, 88,  72,  64,  56,
                            80, 104, 112, 96, 120, 168, 136, 128, 144, 152, 160};
  for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) {
    char marker = static_cast<char>('A' + row);
    // Only the address matters. The marker is a single character without a terminator and must not
    // be read as a string.
    char* pointer = &marker;
    std::memcpy(slots + offsets[row], &pointer, sizeof pointer);
    char* name = nullptr;
    ASSERT_TRUE(media.GetMediaName(&data, static_cast<unsigned>((*media.hmnLanguageTable)[row].flag), &name));
    EXPECT_EQ(name, &marker) << (*media.hmnLanguageTable)[row].code;
    char* none = nullptr;
    // Clearing the slot leaves one filled slot per pass, so a lookup that reads a wrong slot gets
    // null, not an earlier row's marker.
    std::memcpy(slots + offsets[row], &none, sizeof none);
  }
}

}  // namespace
}  // namespace velmora::pipsmedia::test
