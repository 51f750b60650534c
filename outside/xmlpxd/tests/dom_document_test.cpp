// Document entry points: round trips, values and texts, node lists, new documents, handle kinds.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "test_env.h"
#include "test_helpers.h"

namespace velmora::xmlpxd::test {

namespace {

// Builds a document with two namespaces, a default-namespace element, CDATA and attributes.
void* buildSample() {
  // A start value that none of the checks expects, so a call that forgets to set err is noticed.
  unsigned err = 99;
  void* doc = api().CreateNewDoc("cmd", "1.0", "UTF-8", &err);
  EXPECT_EQ(err, XPD_OK);
  Handles h;
  void* root = rootOf(h, doc);
  void* contents = h.keep(api().CreateElement(root, "qolt:contents", "urn:qolt", &err));
  EXPECT_EQ(err, XPD_OK);
  // "qolt" resolves from the parent's scope; "vzq" is declared on the new element.
  void* item = h.keep(api().CreateElementWithValue(contents, "qolt:item", "a<b&c", nullptr, 0, &err));
  EXPECT_EQ(err, XPD_OK);
  void* vendor = h.keep(api().CreateElementWithValue(contents, "vzq:ink", "cyan", "urn:vzq", 0, &err));
  EXPECT_EQ(err, XPD_OK);
  // The last argument before err asks for CDATA. The text holds the CDATA end mark on purpose,
  // which one section cannot contain.
  void* note = h.keep(api().CreateElementWithValue(contents, "qolt:note", "x]]>y", nullptr, 1, &err));
  EXPECT_EQ(err, XPD_OK);
  // An unprefixed name with a URI should become a default declaration on the element itself.
  void* plain = h.keep(api().CreateElementWithValue(root, "media", "m1", "urn:default", 0, &err));
  EXPECT_EQ(err, XPD_OK);
  EXPECT_EQ(api().SetAttribute(item, "type", "1"), XPD_OK);
  EXPECT_EQ(api().SetAttribute(item, "qolt:flag", "yes & \"no\""), XPD_OK);
  EXPECT_EQ(api().SetAttribute(vendor, "level", "3"), XPD_OK);
  EXPECT_TRUE(note && plain);
  return doc;
}

}  // namespace

TEST(XmlpxdDocument, BuildSaveLoadAndReadBack) {
  const fs::path file = tmpPath("sample.xml");
  {
    // The block ends this Doc before the file is read, so the checks below rest on what was saved.
    Doc doc(buildSample());
    ASSERT_TRUE(doc);
    ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  }
  const std::string saved = readFile(file);
  // The end mark is split over two sections: the first holds x]] and the second holds >y, so
  // neither contains the full mark.
  EXPECT_NE(saved.find("<![CDATA[x]]]]><![CDATA[>y]]>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("xmlns:vzq=\"urn:vzq\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<media xmlns=\"urn:default\">m1</media>"), std::string::npos) << saved;
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  unsigned err = 99;
  Doc doc(api().CreateDocByFile(file.c_str(), &err));
  ASSERT_EQ(err, XPD_OK);
  Handles h;
  EXPECT_EQ(firstValue(doc.get(), "/cmd/qolt:contents/qolt:item"), "a<b&c");
  EXPECT_EQ(firstValue(doc.get(), "//qolt:item/@qolt:flag"), "yes & \"no\"");
  // vzq is declared on the ink element, below the root, so a walk up from the root would not find
  // it; the declarations collected from the whole document do.
  EXPECT_EQ(firstValue(doc.get(), "//vzq:ink[@level='3']"), "cyan");
  auto notes = selectAll(h, doc.get(), "//qolt:note");
  ASSERT_EQ(notes.size(), 1u);
  // The split made for saving must not show: x]] and >y read back as one value.
  EXPECT_EQ(valueOf(notes[0]), "x]]>y");
  EXPECT_EQ(api().NodeHasCData(notes[0]), 1);

  // Saved again, CDATA stays CDATA.
  const fs::path again = tmpPath("again.xml");
  ASSERT_EQ(api().Save(doc.get(), again.c_str()), XPD_OK);
  EXPECT_NE(readFile(again).find("<![CDATA["), std::string::npos);
}

TEST(XmlpxdDocument, ValueIsOwnTextAndTextIsWholeElement) {
  Doc doc(parseText("<a>one<b>two</b><![CDATA[three]]><!--c--></a>"));
  ASSERT_TRUE(doc);
  Handles h;
  void* root = rootOf(h, doc.get());
  // The value joins the element's direct text and CDATA, one + three, and passes over b and the
  // comment. The text also goes down into b, which adds two in its place.
  EXPECT_EQ(valueOf(root), "onethree");
  EXPECT_EQ(textOf(root), "onetwothree");
  EXPECT_EQ(api().NodeHasCData(root), 1);
  auto b = selectAll(h, root, "b", true);
  ASSERT_EQ(b.size(), 1u);
  // The CDATA section belongs to the parent, and the check looks at direct children.
  EXPECT_EQ(api().NodeHasCData(b[0]), 0);
  EXPECT_EQ(valueOf(b[0]), "two");
}

TEST(XmlpxdDocument, TextFetchersNeverWritePastTheGivenSize) {
  Doc doc(parseText("<a x=\"\">hello</a>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  unsigned err = 99;
  // Without a buffer the call just measures. The 5 leaves out the terminator, so a caller has to
  // allocate 6.
  EXPECT_EQ(api().GetElementValue(root, nullptr, 0, &err), 5u);
  EXPECT_EQ(err, XPD_OK);

  char buf[8];
  // The filler shows which bytes a call has touched.
  std::memset(buf, '#', sizeof buf);
  // Size 3 leaves room for two characters and the terminator. The return value is still the full
  // 5, so the caller learns the size to retry with.
  EXPECT_EQ(api().GetElementValue(root, buf, 3, &err), 5u);
  EXPECT_EQ(err, XPD_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(buf, "he");
  // The first byte past the given size must still be filler.
  EXPECT_EQ(buf[3], '#');

  // The smallest size that fits: five characters and the terminator.
  EXPECT_EQ(api().GetElementValue(root, buf, 6, &err), 5u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_STREQ(buf, "hello");

  // An empty attribute value: length 0 and an empty text.
  uint64_t n = api().GetAttributes(root, nullptr, 0, nullptr, &err);
  ASSERT_EQ(n, 1u);
  void* attr = nullptr;
  uint64_t written = 0;
  api().GetAttributes(root, &attr, 1, &written, &err);
  h.keep(attr);
  ASSERT_EQ(written, 1u);
  // Length 0 is a real result here, not a failure.
  EXPECT_EQ(api().GetAttributeValue(attr, nullptr, 0, &err), 0u);
  EXPECT_EQ(attrValueOf(attr), "");
  EXPECT_EQ(twoCall(api().GetAttributeName, attr), "x");

  // An element without text, into a buffer: an empty text, terminated (no bytes copied from it).
  Doc empty(parseText("<a><c/></a>"));
  auto c = selectAll(h, rootOf(h, empty.get()), "c", true);
  ASSERT_EQ(c.size(), 1u);
  // Refilled so that old contents cannot pass for the terminator this call has to write.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(api().GetElementValue(c[0], buf, sizeof buf, &err), 0u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_STREQ(buf, "");
}

TEST(XmlpxdDocument, ListsCountThenFillUpToCapacity) {
  Doc doc(parseText("<r a=\"1\" b=\"2\"><i n=\"1\"/>t<i n=\"2\"><i n=\"3\"/></i><j/></r>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  unsigned err = 99;
  uint64_t written = 9;
  // Counts i, i and j; the text t and the nested i are not child elements. written starts at 9 to
  // show that a count-only call resets it to 0.
  EXPECT_EQ(api().GetAllChildElements(root, nullptr, 0, &written, &err), 3u);
  EXPECT_EQ(written, 0u);
  void* two[2] = {nullptr, nullptr};
  // A short array is not an error, unlike a short text buffer: the total 3 comes back, written
  // says 2 and err stays XPD_OK.
  EXPECT_EQ(api().GetAllChildElements(root, two, 2, &written, &err), 3u);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(err, XPD_OK);
  h.keep(two[0]);
  h.keep(two[1]);
  EXPECT_EQ(nameOf(two[1]), "i");

  // Descendants by name, in document order, the node itself excluded.
  EXPECT_EQ(api().GetElementsByElementName(root, "i", nullptr, 0, nullptr, &err), 3u);
  // The start node r does not count as its own descendant, but from the document handle below it
  // does count.
  EXPECT_EQ(api().GetElementsByElementName(root, "r", nullptr, 0, nullptr, &err), 0u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_EQ(api().GetElementsByElementName(doc.get(), "r", nullptr, 0, nullptr, &err), 1u);

  // An element without children.
  auto j = selectAll(h, root, "j", true);
  ASSERT_EQ(j.size(), 1u);
  // An empty list is a success with 0, whereas the navigation steps further down report a missing
  // node as XPD_E_NOT_FOUND.
  EXPECT_EQ(api().GetAllChildElements(j[0], nullptr, 0, &written, &err), 0u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_EQ(api().GetAttributes(j[0], nullptr, 0, &written, &err), 0u);

  // Navigation steps over text.
  void* first = h.keep(api().GetFirstChild(root, &err));
  void* next = h.keep(api().GetNextSibling(first, &err));
  // The text t lies between the two i elements, so reaching an i shows that the step skips it.
  EXPECT_EQ(twoCall(api().GetElementName, next), "i");
  void* parent = h.keep(api().GetParentNode(next, &err));
  EXPECT_EQ(nameOf(parent), "r");
  // Above the root there is the document, which does not count as a parent element.
  EXPECT_EQ(api().GetParentNode(root, &err), nullptr);
  EXPECT_EQ(err, XPD_E_NOT_FOUND);
  EXPECT_EQ(api().GetNextSibling(j[0], &err), nullptr);
  EXPECT_EQ(err, XPD_E_NOT_FOUND);
}

TEST(XmlpxdDocument, NewDocumentArgumentsAreChecked) {
  unsigned err = 99;
  // Each row gives the arguments and the code they must lead to. The rows with markup inside
  // version or encoding would break out of the XML declaration if they were written as given.
  struct Case {
    const char* root;
    const char* version;
    const char* encoding;
    unsigned code;
  } cases[] = {
      {"settings", "1.0", "UTF-8", XPD_OK},
      {"settings", nullptr, nullptr, XPD_OK},
      {"settings", "1.0\"?><evil", "UTF-8", XPD_E_INVALID_ARG},
      {"settings", "1.0", "UTF-8\"?><evil", XPD_E_INVALID_ARG},
      {"settings", "1.0", "no-such-charset", XPD_E_INVALID_ARG},
      {"settings", "1.0", "ISO-8859-2", XPD_OK},
      {"settings", "1.0", "HTML", XPD_E_INVALID_ARG},         // written, never read back
      {"settings", "1.0", "UTF-7", XPD_E_INVALID_ARG},        // converts both ways, file never parses
      {"settings", "1.0", "ISO-8.859-2", XPD_E_INVALID_ARG},  // garbles what it cannot hold
      {"p:settings", "1.0", "UTF-8", XPD_E_INVALID_ARG},
      {nullptr, "1.0", "UTF-8", XPD_E_INVALID_ARG},
  };
  for (const auto& c : cases) {
    Doc doc(api().CreateNewDoc(c.root, c.version, c.encoding, &err));
    EXPECT_EQ(err, c.code) << (c.version ? c.version : "") << " " << (c.encoding ? c.encoding : "");
    // A document must come back exactly when the code is XPD_OK, so a refused case cannot also
    // hand one out.
    EXPECT_EQ(static_cast<bool>(doc), c.code == XPD_OK);
  }
}

// A live handle of the wrong kind gives XPD_E_WRONG_NODE, while a null handle gives
// XPD_E_INVALID_ARG.
TEST(XmlpxdDocument, WrongHandleKindsAreRefused) {
  Doc doc(parseText("<r a=\"1\"/>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  void* attr = selectAll(h, doc.get(), "/r/@a")[0];
  unsigned err = 99;
  EXPECT_EQ(api().GetDocumentElement(root, &err), nullptr);
  EXPECT_EQ(err, XPD_E_WRONG_NODE);
  // 0 is also the length of an empty value, so err is what tells the refusal apart.
  EXPECT_EQ(api().GetAttributeValue(root, nullptr, 0, &err), 0u);
  EXPECT_EQ(err, XPD_E_WRONG_NODE);
  EXPECT_EQ(api().CreateElement(attr, "x", nullptr, &err), nullptr);
  EXPECT_EQ(err, XPD_E_WRONG_NODE);
  EXPECT_EQ(api().SetElementValue(doc.get(), "x", 0), XPD_E_WRONG_NODE);
  EXPECT_EQ(api().GetElementValue(nullptr, nullptr, 0, &err), 0u);
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SelectNodes(nullptr, "/r", nullptr, 0, nullptr), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().DeleteNode(doc.get()), 0);  // a document is not a node handle
  // Both deletes report 0 for a handle of the wrong kind, and the reads below show that the
  // document is still usable.
  EXPECT_EQ(api().DeleteDoc(root), 0);
  // An attribute handle reads as its value through the element readers too.
  EXPECT_EQ(valueOf(attr), "1");
  // The new value is read back through a fresh selection, which shows that the write reached the
  // document and not just this handle.
  EXPECT_EQ(api().PutAttributeValue(attr, "2"), XPD_OK);
  EXPECT_EQ(firstValue(doc.get(), "/r/@a"), "2");
}

}  // namespace velmora::xmlpxd::test
