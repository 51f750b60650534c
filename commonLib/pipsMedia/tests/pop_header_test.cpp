// POP header exports of the staged plug-in, beside the XML parser plug-in: reading with missing
// and empty items, releasing, and writing back in place.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pipsMedia/media_test_support.h"
#include "test_env.h"
#include "velmora/media_pop_header.h"
#include "velmora/qolt_transport.h"

namespace velmora::pipsmedia::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::currentTestRoot;
using velmora::test::readFile;
using velmora::test::writeFile;

// Builds POP header documents as text, passes them to the plug-in's read, release and write
// exports, and checks both the codes and the records. The constants describe one complete
// document, and tests spoil it by replacing a single piece, so a changed result points to that
// piece. Codes 10 and 11 come with a record that must still be released, while the other failures
// hand out nothing. Writing is checked in the saved text and by reading the file back.
const std::string kPapers =
    "<qolt:papertype_info_list>"
    "<qolt:papertype_info id=\"P001\"><qolt:visible>on</qolt:visible><qolt:checksum>1A2B</qolt:checksum>"
    "</qolt:papertype_info>"
    "<qolt:papertype_info ID=\"P002\"><qolt:visible>Off</qolt:visible><qolt:checksum>FFFF</qolt:checksum>"
    "</qolt:papertype_info>"
    "<qolt:papertype_info id=\"P003\"><qolt:visible>1</qolt:visible><qolt:checksum>0</qolt:checksum>"
    "</qolt:papertype_info>"
    "</qolt:papertype_info_list>";

// A POP header document; items replace the four single items when given.
std::string document(const std::string& items, const std::string& papers = kPapers) {
  // The items and the paper types are siblings under one param_set. The namespace address is a
  // macro that is joined to the neighbouring literals by the preprocessor's rules for strings.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qolt:pop xmlns:qolt=\"" QOLT_NS_COMMON_URI
         "\"><qolt:param_set>" +
         items + papers + "</qolt:param_set></qolt:pop>\n";
}

// The product id is hexadecimal and the medium count decimal. The time is negative to show that
// its sign survives.
const std::string kItems =
    "<qolt:db_format_ver>1.20</qolt:db_format_ver><qolt:product_id>00AB</qolt:product_id>"
    "<qolt:max_medium_num>300</qolt:max_medium_num><qolt:pop-db-time>-1700000000</qolt:pop-db-time>";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Changes the first match only. If the text is not found, replace() throws std::out_of_range, so
  // a row whose target has gone from the constants fails instead of quietly testing the unchanged
  // document.
  text.replace(text.find(from), from.size(), to);
  return text;
}

class PopHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    MediaPlugin& media = plugin();
    // Fatal, so a test body never runs with one of the three pointers still null.
    ASSERT_TRUE(media.complete) << media.missing;
    read = media.ReadPopHeaderFile;
    release = media.ReleasePopHeaderData;
    write = media.WritePopHeaderFile;
  }

  // Reads content from a file; the record (null when none was handed out) and the result.
  popHeader* readText(const std::string& content, int* result) {
    // Overwrites the same file on each call, which lets a loop of cases share one path.
    writeFile(file, content);
    popHeader* header = nullptr;
    *result = read(file.c_str(), &header);
    return header;
  }

  fs::path root = currentTestRoot();
  fs::path file = root / "pop_header.xml";
  PFN_ReadPopHeaderFile read = nullptr;
  PFN_ReleasePopHeaderData release = nullptr;
  PFN_WritePopHeaderFile write = nullptr;
};

TEST_F(PopHeader, ReadsEveryItem) {
  int result = -1;
  popHeader* h = readText(document(kItems), &result);
  ASSERT_EQ(result, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->db_format_ver, "1.20");
  // 00AB is read as hexadecimal: 10 * 16 + 11 = 171.
  EXPECT_EQ(h->product_id, 171u);
  EXPECT_EQ(h->max_medium_num, 300u);
  EXPECT_EQ(h->pop_db_time, -1700000000);
  ASSERT_EQ(h->papertype_num, 3u);
  EXPECT_STREQ(h->papertype_info[0].id, "P001");
  EXPECT_EQ(h->papertype_info[0].visible, 1);          // "on"
  EXPECT_EQ(+h->papertype_info[0].checksum, 0x1A2Bu);  // packed: compared by value
  EXPECT_STREQ(h->papertype_info[1].id, "P002");       // attribute name compared ignoring case
  EXPECT_EQ(h->papertype_info[1].visible, 0);          // "Off"
  // In these three entries just "on" gives 1; the text "1" does not count as visible.
  EXPECT_EQ(h->papertype_info[2].visible, 0);          // "1"
  EXPECT_EQ(release(h), 0);
}

TEST_F(PopHeader, MissingAndEmptyItemsAreNotedFailuresHandOutNothing) {
  // Codes 10 for a missing item and 11 for an empty one are notes on a usable record. Code 1
  // stands for content that cannot be read, and then there is no record.
  struct Case {
    const char* label;
    std::string content;
    int result;
  };
  const Case cases[] = {
      {"pop-db-time missing",
       document(replaced(kItems, "<qolt:pop-db-time>-1700000000</qolt:pop-db-time>", "")), 10},
      {"max_medium_num empty", document(replaced(kItems, ">300<", "><")), 11},
      {"missing outranks empty",
       document(replaced(replaced(kItems, ">300<", "><"), "<qolt:product_id>00AB</qolt:product_id>", "")),
       10},
      {"entry without id", document(kItems, replaced(kPapers, " id=\"P001\"", "")), 10},
      {"entry without visible", document(kItems, replaced(kPapers, "<qolt:visible>on</qolt:visible>", "")),
       10},
      {"empty checksum", document(kItems, replaced(kPapers, ">FFFF<", "><")), 11},
      {"no paper types", document(kItems, ""), 10},
      {"checksum not hexadecimal", document(kItems, replaced(kPapers, ">FFFF<", ">XYZ<")), 1},
      {"product id not hexadecimal", document(replaced(kItems, ">00AB<", ">0x0G<")), 1},
      {"time not a number", document(replaced(kItems, ">-1700000000<", ">soon<")), 1},
      {"not a document", "<qolt:pop", 1},
      {"entity declaration", "<!DOCTYPE x [<!ENTITY e \"e\">]>" + document(kItems), 1},
  };
  for (const Case& c : cases) {
    int result = -1;
    popHeader* h = readText(c.content, &result);
    EXPECT_EQ(result, c.result) << c.label;
    // Ties the record to the code: it must exist for 0, 10 and 11 and be null for anything else.
    EXPECT_EQ(h != nullptr, c.result == 0 || c.result == 10 || c.result == 11) << c.label;
    if (h) {
      EXPECT_EQ(release(h), 0) << c.label;
    }
  }

  // The table checked the codes; from here on the records behind them are examined field by field.
  int result = -1;
  popHeader* h =
      readText(document(replaced(kItems, "<qolt:pop-db-time>-1700000000</qolt:pop-db-time>", "")), &result);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->pop_db_time, 0);
  EXPECT_EQ(h->max_medium_num, 300u) << "every other field is filled";
  release(h);
  h = readText(document(kItems, replaced(kPapers, " id=\"P001\"", "")), &result);
  ASSERT_NE(h, nullptr);
  // A missing id becomes an empty text and not null, so callers can use it without a check.
  EXPECT_STREQ(h->papertype_info[0].id, "");
  EXPECT_EQ(+h->papertype_info[0].checksum, 0x1A2Bu);  // packed: compared by value
  EXPECT_STREQ(h->papertype_info[1].id, "P002") << "later entries keep their own values";
  release(h);
  h = readText(document(kItems, ""), &result);
  ASSERT_NE(h, nullptr);
  // Without a list the array is null and the count 0, a pair that release accepts.
  EXPECT_EQ(h->papertype_info, nullptr);
  EXPECT_EQ(h->papertype_num, 0u);
  release(h);

  EXPECT_EQ(read(nullptr, &h), 6);
  EXPECT_EQ(read(file.c_str(), nullptr), 6);
  EXPECT_EQ(release(nullptr), 6);
  // Two entries are claimed with a null array. The struct lives on the stack, so release has to
  // spot the contradiction before it frees anything.
  popHeader disagreeing{};
  disagreeing.papertype_num = 2;
  EXPECT_EQ(release(&disagreeing), 8) << "nothing is freed";
}

// A header far larger than any real one is refused before it is parsed, one listing more paper
// types than a header holds likewise (8, the log says why); nothing is handed out either way.
TEST_F(PopHeader, HeadersPastTheirBoundsAreRefused) {
  const std::string paper =
      "<qolt:papertype_info id=\"P001\"><qolt:visible>on</qolt:visible><qolt:checksum>1A2B</qolt:checksum>"
      "</qolt:papertype_info>";
  // The same entry is repeated under one id, so the row with 4096 entries also shows that
  // duplicate ids are accepted.
  const auto papers = [&](int count) {
    std::string list = "<qolt:papertype_info_list>";
    for (int i = 0; i < count; ++i) list += paper;
    return list + "</qolt:papertype_info_list>";
  };
  // The limit on paper types lies between 4096, which is read, and 4097, which is refused. The
  // last row puts 4 << 20 = 4194304 characters into an XML comment, so the document is well formed
  // and its size alone is the reason for the refusal.
  const struct {
    const char* what;
    std::string text;
    int expected;
  } cases[] = {
      {"as many paper types as a header holds", document(kItems, papers(4096)), 0},
      {"more paper types than a header holds", document(kItems, papers(4097)), 8},
      {"larger than a header is", document(kItems + "<!--" + std::string(4u << 20, 'x') + "-->"), 8},
  };
  for (const auto& c : cases) {
    int result = -1;
    popHeader* header = readText(c.text, &result);
    EXPECT_EQ(result, c.expected) << c.what;
    if (c.expected != 0) {
      EXPECT_EQ(header, nullptr) << c.what;
    }
    if (header) release(header);
  }
}

TEST_F(PopHeader, WritesBackInPlace) {
  // Starts with the product id as the lone single item, so the write has to create the other
  // three; the read below returns 0 only if they are all there.
  writeFile(file, document("<qolt:product_id>1</qolt:product_id>"));
  // The texts are literals and the arrays are local, so this header is only ever written and never
  // passed to release.
  paperData papers[2] = {{const_cast<char*>("NEW1"), 1, 0}, {const_cast<char*>("NEW2"), 0, 0xBEEF}};
  popHeader h{const_cast<char*>("2.00"), 74565, 12, 1234567890123LL, papers, 2};
  ASSERT_EQ(write(file.c_str(), &h), 0);
  const std::string saved = readFile(file);
  // 74565 is 0x12345 and is written with all five digits. Shorter values are padded to four, as
  // 171 becomes 00AB further down.
  EXPECT_NE(saved.find(">12345<"), std::string::npos) << saved;
  EXPECT_NE(saved.find(">0000<"), std::string::npos) << "checksum 0";
  EXPECT_NE(saved.find(">BEEF<"), std::string::npos);
  EXPECT_EQ(saved.find("P001"), std::string::npos) << "old paper types are replaced";

  popHeader* back = nullptr;
  ASSERT_EQ(read(file.c_str(), &back), 0);
  EXPECT_STREQ(back->db_format_ver, "2.00");
  EXPECT_EQ(back->product_id, 74565u);
  EXPECT_EQ(back->max_medium_num, 12u);
  // The value is too large for 32 bits, so it would come back changed if any step narrowed it.
  EXPECT_EQ(back->pop_db_time, 1234567890123LL);
  ASSERT_EQ(back->papertype_num, 2u);
  EXPECT_STREQ(back->papertype_info[0].id, "NEW1");
  EXPECT_EQ(back->papertype_info[0].visible, 1);
  EXPECT_EQ(+back->papertype_info[1].checksum, 0xBEEFu);
  release(back);

  h.product_id = 171;
  ASSERT_EQ(write(file.c_str(), &h), 0);
  EXPECT_NE(readFile(file).find(">00AB<"), std::string::npos);

  // Without a paper-type list, one is made under "qolt:param_set".
  writeFile(file, document(kItems, ""));
  ASSERT_EQ(write(file.c_str(), &h), 0);
  // The result 0 matters here: a list that was still absent would give 10.
  ASSERT_EQ(read(file.c_str(), &back), 0);
  EXPECT_EQ(back->papertype_num, 2u);
  release(back);

  // Not exactly one param_set: 8, and the file is left as it was.
  const std::string none = "<?xml version=\"1.0\"?><qolt:pop xmlns:qolt=\"" QOLT_NS_COMMON_URI "\"/>";
  const std::string two = replaced(document(kItems), "</qolt:pop>", "<qolt:param_set/></qolt:pop>");
  for (const std::string& content : {none, two}) {
    writeFile(file, content);
    EXPECT_EQ(write(file.c_str(), &h), 8);
    // Compared byte for byte, so a rewrite with the same meaning but another layout would also be
    // noticed.
    EXPECT_EQ(readFile(file), content);
  }
  EXPECT_EQ(write((root / "missing.xml").c_str(), &h), 1);
  EXPECT_EQ(write(nullptr, &h), 6);
  EXPECT_EQ(write(file.c_str(), nullptr), 6);
  // The count is still 2 from above, so this is refused as a bad argument before the file matters.
  h.papertype_info = nullptr;  // a count without its array
  EXPECT_EQ(write(file.c_str(), &h), 6);
}

// A count of 0 writes an empty paper-type list, with or without an array beside it.
TEST_F(PopHeader, NoPaperTypesWriteAnEmptyList) {
  paperData papers[1] = {{const_cast<char*>("OLD1"), 1, 0}};
  // The cast gives both elements the type paperData*, which the braced list needs to deduce its
  // own type. The second pass has a filled array beside a count of 0, and the count must win.
  for (paperData* array : {static_cast<paperData*>(nullptr), papers}) {
    writeFile(file, document(kItems));
    popHeader h{const_cast<char*>("2.00"), 1, 12, 1, array, 0};
    ASSERT_EQ(write(file.c_str(), &h), 0) << (array ? "with an array" : "without");
    popHeader* back = nullptr;
    // An empty list reads back as if the paper types were missing, but the record is handed out
    // all the same and needs its release.
    ASSERT_EQ(read(file.c_str(), &back), PIPS_ERR_NOT_FOUND);
    EXPECT_EQ(back->papertype_num, 0u);
    EXPECT_EQ(back->papertype_info, nullptr);
    release(back);
  }
}

}  // namespace
}  // namespace velmora::pipsmedia::test
