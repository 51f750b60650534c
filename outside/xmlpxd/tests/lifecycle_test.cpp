// Handle life cycle: wrappers outlive documents and removals without touching freed memory
// (run under AddressSanitizer, which also reports leaks at exit).

#include <gtest/gtest.h>

#include "test_helpers.h"

namespace velmora::xmlpxd::test {

TEST(XmlpxdLifecycle, NodeHandlesOutliveTheirDocument) {
  void* doc = parseText("<r><a k=\"v\">1</a><b>2</b></r>");
  ASSERT_NE(doc, nullptr);
  unsigned err = 99;
  void* root = api().GetDocumentElement(doc, &err);
  void* a1 = nullptr;
  void* a2 = nullptr;
  uint64_t n = 0;
  // One node, two independent handles.
  ASSERT_EQ(api().SelectNodes(doc, "/r/a", &a1, 1, &n), XPD_OK);
  ASSERT_EQ(api().SelectNodesInElement(root, "a", &a2, 1, &n), XPD_OK);
  ASSERT_TRUE(a1 && a2 && a1 != a2);
  void* attr = nullptr;
  ASSERT_EQ(api().SelectNodes(doc, "/r/a/@k", &attr, 1, &n), XPD_OK);

  EXPECT_EQ(api().DeleteDoc(doc), 1);
  // Still readable, and freed one by one afterwards.
  EXPECT_EQ(valueOf(a1), "1");
  EXPECT_EQ(attrValueOf(attr), "v");
  EXPECT_EQ(api().DeleteNode(a1), 1);
  EXPECT_EQ(valueOf(a2), "1");
  EXPECT_EQ(api().DeleteNode(a2), 1);
  EXPECT_EQ(api().DeleteNode(attr), 1);
  EXPECT_EQ(api().DeleteNode(root), 1);
  EXPECT_EQ(api().DeleteNode(nullptr), 0);
  EXPECT_EQ(api().DeleteDoc(nullptr), 0);
}

TEST(XmlpxdLifecycle, RemovedAndDetachedNodesStayValidUntilTheDocumentGoes) {
  void* doc = parseText("<r><a k=\"v\"><c>deep</c></a><b/></r>");
  unsigned err = 99;
  uint64_t n = 0;
  void* a = nullptr;
  void* c = nullptr;
  void* attr = nullptr;
  void* b = nullptr;
  ASSERT_EQ(api().SelectNodes(doc, "/r/a", &a, 1, &n), XPD_OK);
  ASSERT_EQ(api().SelectNodes(doc, "//c", &c, 1, &n), XPD_OK);
  ASSERT_EQ(api().SelectNodes(doc, "/r/a/@k", &attr, 1, &n), XPD_OK);
  ASSERT_EQ(api().SelectNodes(doc, "/r/b", &b, 1, &n), XPD_OK);

  EXPECT_EQ(api().RemoveAttribute(a, "k"), XPD_OK);
  EXPECT_EQ(attrValueOf(attr), "v");
  EXPECT_EQ(api().RemoveElement(a), XPD_OK);
  EXPECT_EQ(api().RemoveElement(a), XPD_OK);  // already out: nothing to do
  EXPECT_EQ(valueOf(c), "deep");
  // A clone that is never appended, and one appended into a removed subtree.
  void* lost = api().CloneElement(b, 1, &err);
  void* kept = api().CloneElement(b, 1, &err);
  void* appended = api().AppendChild(c, kept, &err);
  ASSERT_NE(appended, nullptr);
  // Put back, then removed again: parked once, freed once.
  void* back = api().AppendChild(b, a, &err);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(api().RemoveElement(a), XPD_OK);

  EXPECT_EQ(api().DeleteDoc(doc), 1);
  EXPECT_EQ(valueOf(c), "deep");
  for (void* h : {a, c, attr, b, lost, kept, appended, back}) EXPECT_EQ(api().DeleteNode(h), 1);
}

TEST(XmlpxdLifecycle, SelectionsAfterEditsNeverSeeFreedText) {
  void* doc = parseText("<r>old<a/>text</r>");
  unsigned err = 99;
  void* root = api().GetDocumentElement(doc, &err);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(api().SetElementValue(root, i % 2 ? "x]]>y" : "plain", i % 2), XPD_OK);
    EXPECT_EQ(textOf(root), i % 2 ? "x]]>y" : "plain");
  }
  EXPECT_EQ(api().DeleteNode(root), 1);
  EXPECT_EQ(api().DeleteDoc(doc), 1);
}

}  // namespace velmora::xmlpxd::test
