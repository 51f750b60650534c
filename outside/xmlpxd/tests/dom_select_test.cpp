// XPath selections of the document entry points: counting and filling, element-relative
// expressions, namespaces.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "test_env.h"
#include "test_helpers.h"

namespace velmora::xmlpxd::test {

TEST(XmlpxdSelect, CountsFillsAndReportsErrors) {
  Doc doc(parseText("<r><i>1</i><i>2</i><i>3</i>text</r>"));
  uint64_t count = 9;
  EXPECT_EQ(api().SelectNodes(doc.get(), "/r/i", nullptr, 0, &count), XPD_OK);
  EXPECT_EQ(count, 3u);
  // Nothing selected: success with count 0.
  EXPECT_EQ(api().SelectNodes(doc.get(), "/r/none", nullptr, 0, &count), XPD_OK);
  EXPECT_EQ(count, 0u);
  // Fill up to the capacity, in document order.
  void* two[2] = {nullptr, nullptr};
  EXPECT_EQ(api().SelectNodes(doc.get(), "//i", two, 2, &count), XPD_OK);
  EXPECT_EQ(count, 2u);
  Handles h;
  h.keep(two[0]);
  h.keep(two[1]);
  EXPECT_EQ(valueOf(two[0]), "1");
  EXPECT_EQ(valueOf(two[1]), "2");

  struct Case {
    const char* xpath;
    unsigned code;
    uint64_t count;
  } cases[] = {
      {"/r/i[", XPD_E_XPATH, 0},         // invalid
      {"count(//i)", XPD_E_XPATH, 0},    // not a node-set
      {"//text()", XPD_OK, 0},           // text nodes are not handed out
      {"/", XPD_OK, 0},                  // neither is the document node
      {"undeclared:i", XPD_E_XPATH, 0},  // unknown prefix
      {"r/i", XPD_OK, 3},                // relative to the document node
  };
  for (const auto& c : cases) {
    count = 99;
    EXPECT_EQ(api().SelectNodes(doc.get(), c.xpath, nullptr, 0, &count), c.code) << c.xpath;
    EXPECT_EQ(count, c.count) << c.xpath;
  }
}

TEST(XmlpxdSelect, ElementRelativeExpressions) {
  Doc doc(parseText("<r><m l=\"EN\"><s>short</s><d default=\"x\"/></m><s>top</s></r>"));
  Handles h;
  auto m = selectAll(h, doc.get(), "/r/m");
  ASSERT_EQ(m.size(), 1u);
  // A leading single "/" is relative to the element; "//" stays document-wide.
  auto s = selectAll(h, m[0], "/s", true);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(valueOf(s[0]), "short");
  auto attr = selectAll(h, m[0], "/d/@default", true);
  ASSERT_EQ(attr.size(), 1u);
  EXPECT_EQ(attrValueOf(attr[0]), "x");
  EXPECT_EQ(selectAll(h, m[0], "//s", true).size(), 2u);
  EXPECT_EQ(selectAll(h, m[0], "@l", true).size(), 1u);
  // SelectNodes from a node handle uses it as the context node.
  EXPECT_EQ(selectAll(h, m[0], "s").size(), 1u);
}

TEST(XmlpxdSelect, NamespacesOfTheWholeDocumentAndTheDefaultNamespace) {
  Doc doc(
      parseText("<root xmlns=\"urn:d\" xmlns:p=\"urn:p1\">"
                "  <item>plain</item>"
                "  <p:a>p1</p:a>"
                "  <deep xmlns:q=\"urn:q\"><q:b>q</q:b><inner xmlns:p=\"urn:p2\"><p:a>p2</p:a></inner></deep>"
                "  <alias xmlns:dd=\"urn:d\"/>"
                "</root>"));
  ASSERT_TRUE(doc);
  Handles h;
  // A prefix declared deep inside is usable from the top.
  EXPECT_EQ(firstValue(doc.get(), "//q:b"), "q");
  // The first declaration of a prefix wins document-wide ...
  EXPECT_EQ(selectAll(h, doc.get(), "//p:a").size(), 1u);
  EXPECT_EQ(firstValue(doc.get(), "//p:a"), "p1");
  // ... but the one in scope at the context node wins there.
  auto inner = selectAll(h, doc.get(), "//*[local-name()='inner']");
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(firstValue(inner[0], "p:a"), "p2");
  // Default namespace: unprefixed names select elements in no namespace only.
  EXPECT_EQ(selectAll(h, doc.get(), "/root/item").size(), 0u);
  EXPECT_EQ(firstValue(doc.get(), "/*[local-name()='root']/*[local-name()='item']"), "plain");
  EXPECT_EQ(firstValue(doc.get(), "/dd:root/dd:item"), "plain");
  // Names are reported as written.
  auto items = selectAll(h, doc.get(), "//dd:item");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(nameOf(items[0]), "item");
  unsigned err = 99;
  EXPECT_EQ(api().GetElementsByElementName(doc.get(), "p:a", nullptr, 0, nullptr, &err), 2u);
}

}  // namespace velmora::xmlpxd::test
