// XPath access over the XML parser plug-in, the MIT map and parameter table, and the HMI value maps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hmi_param.h"
#include "media_file_parser.h"
#include "mit_map_parser.h"
#include "mit_param.h"
#include "pipsMedia/media_test_support.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

namespace velmora::pipsmedia::test {
namespace {

// Tests XPath reading and changing of XML documents, the loading of MIT maps into item templates,
// the mask bits of parameter names and the conversion of HMI word lists to bit sets and back. The
// fixture binds the parser plug-in and parses a small document afresh for each of its tests, so
// changes made in one never reach the next. The map tests use only the fixture's plug-in binding
// and read their maps from files. The last two tests need no XML at all and run through tables of
// inputs and expected results.
class XmlAccess : public testing::Test {
 protected:
  // The plug-in has to be bound before anything can be parsed. A failed assertion here keeps the
  // test body from running with a null document.
  void SetUp() override {
    ASSERT_TRUE(xml.Initialize());
    const std::string text =
        "<root><item language=\"EN\" Type=\"a\">one</item><item language=\"jp\">two</item><item>three</item>"
        "<bare/></root>";
    unsigned err = 0;
    doc = xml.XdCreateDocByBin(text.data(), text.size(), 0, &err);
    ASSERT_NE(doc, nullptr);
  }
  // Runs before the fixture's members are destroyed, so the plug-in binding still exists when the
  // document is deleted.
  void TearDown() override { xml.XdDeleteDoc(doc); }

  CXmlpxdWrapper xml;  // binds the parser plug-in beside the test executable
  // Takes the address of xml and is therefore declared after it.
  CMediaFileParser parser{&xml};
  void* doc = nullptr;
};

// The results used here are 0 for success, 4 for nothing found and 2 for a bad argument. On 4 the
// caller's string keeps its old content.
TEST_F(XmlAccess, SelectionsReadTheFirstNodeAndReportAbsence) {
  std::string value = "untouched";
  EXPECT_EQ(parser.GetElementValueByXPath(doc, "/root/item", value), 0u);
  EXPECT_EQ(value, "one");
  // XPath counts from 1, so item[2] is the second item, the one with "jp".
  EXPECT_EQ(parser.GetAttributeValueByXPath(doc, "/root/item[2]/@language", value), 0u);
  EXPECT_EQ(value, "jp");
  value = "untouched";
  EXPECT_EQ(parser.GetElementValueByXPath(doc, "/root/none", value), 4u);
  EXPECT_EQ(parser.SetElementValueByXPath(doc, "/root/none", "x", 0), 4u);
  EXPECT_EQ(value, "untouched");
  EXPECT_EQ(parser.GetElementValueByXPath(nullptr, "/root", value), 2u);
  EXPECT_EQ(parser.GetElementValueByXPath(doc, "/root[", value), XPD_E_XPATH) << "the plug-in's code";

  void** nodes = nullptr;
  unsigned long count = 0;
  // The node array belongs to the caller until ReleaseNodes takes it back and sets the pointer to
  // null.
  ASSERT_EQ(parser.GetNodes(doc, "//item", nodes, count), 0u);
  EXPECT_EQ(count, 3u);
  char* text = nullptr;
  // Both the attribute's name and its value match without regard to case: LANGUAGE and en find
  // language="EN".
  EXPECT_EQ(parser.GetElementValueInElements(nodes, count, "LANGUAGE", "en", &text), 0u);
  EXPECT_STREQ(text, "one");
  // The text comes from new[], and the caller has to delete it.
  delete[] text;
  EXPECT_EQ(parser.GetElementValueInElements(nodes, count, "language", "fr", &text), 4u);
  EXPECT_EQ(parser.GetElementValueInElements(nodes, 0, "language", "en", &text), 4u);
  std::string relative;
  EXPECT_EQ(parser.GetAttributeValueInElementByXPath(nodes[0], "/@Type", relative), 0u)
      << "a leading / stays inside the element";
  EXPECT_EQ(relative, "a");
  EXPECT_EQ(parser.ReleaseNodes(nodes, count), 0u);
  EXPECT_EQ(nodes, nullptr);
  // A null array is fine with count 0, so releasing twice does no harm if the count is reset; with
  // count 2 it is a bad argument.
  EXPECT_EQ(parser.ReleaseNodes(nodes, 0), 0u);
  EXPECT_EQ(parser.ReleaseNodes(nodes, 2), 2u);
}

TEST_F(XmlAccess, AttributesByNameIgnoreCase) {
  void** nodes = nullptr;
  unsigned long count = 0;
  // Selects the three items and then bare, in document order, which makes nodes[3] the element
  // without attributes.
  ASSERT_EQ(parser.GetNodes(doc, "/root/*", nodes, count), 0u);
  std::string value;
  EXPECT_EQ(parser.GetAttributeValue(nodes[0], "TYPE", value), 0u);
  EXPECT_EQ(value, "a");
  EXPECT_EQ(parser.GetAttributeValue(nodes[0], "missing", value), 4u);
  EXPECT_EQ(parser.GetAttributeValue(nodes[3], "type", value), 4u) << "no attributes at all";
  parser.ReleaseNodes(nodes, count);
}

TEST_F(XmlAccess, ChangesReachEverySelectedNode) {
  // The predicate picks the first two items. The check reads the second, since a change to the
  // first alone would otherwise go unnoticed.
  EXPECT_EQ(parser.SetElementValueByXPath(doc, "//item[@language]", "set", 1), 0u);
  std::string value;
  EXPECT_EQ(parser.GetElementValueByXPath(doc, "/root/item[2]", value), 0u);
  EXPECT_EQ(value, "set");
  EXPECT_EQ(parser.SetAttributeValueByXPath(doc, "//item/@language", "xx"), 0u);
  EXPECT_EQ(parser.GetAttributeValueByXPath(doc, "/root/item[2]/@language", value), 0u);
  EXPECT_EQ(value, "xx");

  void** nodes = nullptr;
  unsigned long count = 0;
  ASSERT_EQ(parser.GetNodes(doc, "/root/bare", nodes, count), 0u);
  EXPECT_EQ(parser.RemoveAllChildElements(nodes[0]), 0u) << "no children";
  // The array is released before the next selection reuses the same pointer.
  parser.ReleaseNodes(nodes, count);
  ASSERT_EQ(parser.GetNodes(doc, "/root", nodes, count), 0u);
  EXPECT_EQ(parser.RemoveAllChildElements(nodes[0]), 0u);
  parser.ReleaseNodes(nodes, count);
  // With the root's children gone, a search of the whole document finds no item.
  EXPECT_EQ(parser.GetElementValueByXPath(doc, "//item", value), 4u);
}

// ---- MIT map ----

std::string mapWith(const std::string& params) { return "<mit>" + params + "</mit>"; }

std::string param(const std::string& attributes) { return "<param " + attributes + "/>"; }

// A valid item written as loosely as the parser allows: capitals in the element type and blanks
// around the size. Cases that add a broken item to it can fail only through the broken one.
const std::string kGood = param(
    "id=\"A\" type=\"integer\" element_signed=\"unsigned\" element_type=\"LONG LONG\" size=\" 8 \" "
    "offset=\"0\"");

TEST_F(XmlAccess, MitMapItemsFollowTheMapOrder) {
  const fs::path file = copyFixture("mit_map.xml");
  std::vector<tagItemTemplate> templates;
  ASSERT_EQ(CMitMapParser(&xml).GetDataFromFile(file.c_str(), templates), 0);
  // The list has one template for each param, in the order of the map, so the positions checked
  // below depend on the fixture's order.
  ASSERT_EQ(templates.size(), 15u);
  EXPECT_EQ(templates[0].id, "MIT_MEDIA_GUID_GUID");
  EXPECT_EQ(templates[0].type, DATA_ITEM_STRING);
  EXPECT_EQ(templates[0].encoding, "UTF-8");
  EXPECT_EQ(templates[5].element_signed, ELEMENT_SIGNED);
  EXPECT_EQ(templates[14].offset, 138u);
  EXPECT_TRUE(templates[14].encoding.empty());

  const fs::path good = writeTestFile("good.xml", mapWith(kGood));
  ASSERT_EQ(CMitMapParser(&xml).GetDataFromFile(good.c_str(), templates), 0);
  // The second read replaces the 15 templates of the first and does not append to them.
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0].element_type, ELEMENT_LONGLONG) << "words ignore case, blanks around numbers";
  EXPECT_EQ(templates[0].size, 8u);
}

TEST_F(XmlAccess, MitMapRefusesBrokenItemsAndLeavesTheListAlone) {
  // Leaves out size and offset, so that each case can add its own broken or absent value.
  const std::string base = "id=\"A\" type=\"integer\" element_signed=\"unsigned\" element_type=\"char\" ";
  struct Case {
    const char* what;
    std::string document;
    int expected;
  };
  // Two results are told apart: 3001 when the document is refused as a whole (not well formed,
  // declaring an entity, or too large), and 8 when it parses but its content is no usable map.
  // 4294967296 is 2^32, the first size that 32 bits cannot hold.
  const Case cases[] = {
      {"size 0", mapWith(param(base + "size=\"0\" offset=\"0\"")), 8},
      {"size past 32 bits", mapWith(param(base + "size=\"4294967296\" offset=\"0\"")), 8},
      {"size not a number", mapWith(param(base + "size=\"4x\" offset=\"0\"")), 8},
      {"last item without offset", mapWith(kGood + param(base + "size=\"1\"")), 8},
      {"unknown type",
       mapWith(param("id=\"A\" type=\"float\" element_signed=\"unsigned\" element_type=\"char\" "
                     "size=\"1\" offset=\"0\"")),
       8},
      {"empty id",
       mapWith(param("id=\"\" type=\"integer\" element_signed=\"signed\" element_type=\"char\" "
                     "size=\"1\" offset=\"0\"")),
       8},
      {"string with empty encoding",
       mapWith(param("id=\"S\" type=\"string\" element_signed=\"unsigned\" element_type=\"char\" size=\"4\" "
                     "offset=\"0\" encoding=\"\"")),
       8},
      {"string without encoding",
       mapWith(param("id=\"S\" type=\"string\" element_signed=\"unsigned\" element_type=\"char\" size=\"4\" "
                     "offset=\"0\"")),
       8},
      {"another document element", "<map>" + kGood + "</map>", 8},
      {"no param", mapWith(""), 8},
      {"not XML", "<mit><param", 3001},
      {"entity declaration", "<!DOCTYPE mit [<!ENTITY e \"x\">]><mit>" + kGood + "</mit>", 3001},
      // A printer's map describes a few hundred items at most: a larger one is not read into memory.
      {"more items than a map holds",
       [] {
         // 4097 items are one more than a map may hold. Each is valid by itself, so none is
         // refused for its own attributes.
         std::string items;
         for (int i = 0; i < 4097; ++i) items += kGood;
         return mapWith(items);
       }(),
       8},
      {"larger than a map is", mapWith("<!--" + std::string(1u << 20, 'x') + "-->" + kGood), 3001},
  };
  for (const Case& c : cases) {
    // The list starts with one entry that must survive: a caller never sees a half-filled list
    // after a failure.
    std::vector<tagItemTemplate> templates{
        tagItemTemplate("KEEP", DATA_ITEM_INTEGER, 1, ELEMENT_SIGNED, ELEMENT_CHAR, 0, "")};
    const fs::path file = writeTestFile("map.xml", c.document);
    EXPECT_EQ(CMitMapParser(&xml).GetDataFromFile(file.c_str(), templates), c.expected) << c.what;
    ASSERT_EQ(templates.size(), 1u) << c.what;
    EXPECT_EQ(templates[0].id, "KEEP") << c.what;
  }
  std::vector<tagItemTemplate> templates;
  // A null path and a parser without a plug-in wrapper both give 6, apart from the codes for bad
  // documents.
  EXPECT_EQ(CMitMapParser(&xml).GetDataFromFile(nullptr, templates), 6);
  EXPECT_EQ(CMitMapParser(nullptr).GetDataFromFile("x", templates), 6);
  EXPECT_EQ(CMitMapParser(&xml).GetElementType(nullptr), -1);
}

TEST(MitParam, NamesGiveTheirMaskBits) {
  struct Case {
    const char* name;
    uint64_t bit;
  };
  // Names match without regard to case, and two different names may share a bit, as the two with
  // bit 33 do. An unknown or null name gives 0, which selects nothing. The casts matter because
  // shifting a plain int by 33 is undefined.
  const Case cases[] = {{"mit_media_length", 1},
                        {"MIT_PROCESS_DRY_PAGE", uint64_t{1} << 33},
                        {"MIT_PROCESS_PRINT_MODE_PAGEDELEY", uint64_t{1} << 33},
                        {"MIT_MECHA_BF_DEF_LF_A_SMALLER_CUT", uint64_t{1} << 34},
                        {"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US", uint64_t{1} << 59},
                        {"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_EU", uint64_t{1} << 58},
                        {"MIT_MECHA_CUTMIN_ABNORMAL_DEF", uint64_t{1} << 20},
                        {"MIT_UNKNOWN", 0},
                        {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(CMitParam::GetParamID(c.name), c.bit) << (c.name ? c.name : "null");
  // The row constants are indexes into the table, so moving or inserting rows must keep them
  // pointing at these names.
  EXPECT_STREQ(CMitParam::ms_mitParamTable[kMitLineFeedFirstRow].name, "MIT_MECHA_DEF_LF_MIDDLE_ROLL");
  EXPECT_STREQ(CMitParam::ms_mitParamTable[CMitParam::kWord0Rows].name, "MIT_MEDIA_LENGTH");
}

// ---- HMI value maps ----

TEST(HmiParam, TextsAndBitSetsConvertBothWays) {
  const CPrintColorModeParam color;
  const CBorderlessPrintParam borderless;
  const CPrintPurposeParam purpose;
  const CResolutionParam resolution;
  const CClearCoat clearCoat;
  const CBlackInkParam blackInk;
  struct ToBits {
    // Held as a reference to the base class, so one loop can drive every kind of map.
    const CHmiParam& map;
    const char* text;
    unsigned short bits;
    unsigned count;
  };
  // The count tells how many words were recognised, repeats included: "color,color" gives bits 1
  // but count 2, and foo adds nothing. It is needed because PBk has the value 0, which the bits
  // alone cannot tell from an empty list. Unlike attribute names, these words are case-sensitive,
  // so "Color" is not found.
  const ToBits toBits[] = {{color, "color,monochrome", 3, 2},
                           {color, "monochrome,all", 0xFFFF, 2},
                           {color, "Color", 0, 0},
                           {color, "", 0, 0},
                           {resolution, "300,600,foo", 3, 2},
                           {blackInk, "PBk", 0, 1},
                           {color, "color,color", 1, 2}};
  for (const ToBits& c : toBits) {
    // Starting from 99 shows that both outputs are set even when no word is recognised; the call
    // returns true in that case too.
    unsigned short bits = 99;
    unsigned count = 99;
    EXPECT_TRUE(c.map.ConvertStringToInt(c.text, bits, &count));
    EXPECT_EQ(bits, c.bits) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
  }
  struct ToText {
    const CHmiParam& map;
    unsigned short bits;
    const char* text;
  };
  // Words come out in text order, not bit order or by number: 7 gives "1200,300,600" because "1"
  // sorts before "3". 0xFFFF becomes the single word all, and a bit without a word, such as 0x10
  // for color, adds nothing.
  const ToText toText[] = {{borderless, 3, "OFF,ON"},
                           {borderless, 0xFFFF, "all"},
                           {borderless, 0, ""},
                           {purpose, 15, "cad,fluorescence,photo,proof"},
                           {resolution, 7, "1200,300,600"},
                           {color, 0x10, ""},
                           {blackInk, 1, "MBk"},
                           {clearCoat, 4, ""},
                           {clearCoat, 0xFFFF, "all"}};
  for (const ToText& c : toText) {
    // The old text must be replaced, even where the result is empty.
    std::string text = "stale";
    EXPECT_TRUE(c.map.ConvertIntToString(c.bits, text));
    EXPECT_EQ(text, c.text) << c.bits;
  }
}

}  // namespace
}  // namespace velmora::pipsmedia::test
